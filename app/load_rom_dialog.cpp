/*
 * Lists the romsets marked as listed, with the state of their files, and passes the chosen one to
 * the app. The choice lives in the session, not in the dialog: Clicked writes the row's short name
 * there, and DoubleClicked reads it back for RequestLoad. A double click, Enter and the Load
 * button all end in DoubleClicked, which closes the dialog before it asks for the load. The first
 * order and each header click go through SortByColumn.
 */
#include "app/load_rom_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/app.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "session/session.h"

namespace {

// The switch has no default, so a compiler can warn when a state is added to the enum; a value
// without a case gives an empty text.
QString StateText(RomLoader::RomSetState state) {
    switch (state) {
    case RomLoader::RomSetState::Ready:
        return "ready";
    case RomLoader::RomSetState::FilesMissing:
        return "files missing";
    case RomLoader::RomSetState::BadCrc:
        return "bad CRC";
    }
    return {};
}

}  // namespace

LoadRomDialog::LoadRomDialog(App* owner, QWidget* parent) : QDialog(parent), app(owner) {
    setWindowTitle("Load Rom");
    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels({"Game", "Romset", "System", "Status"});
    // Each romset as the next load would find it, in the folders it would search.
    const std::unique_ptr<RomLoader> loader = app->session->MakeRomLoader();
    for (const RomSetTableEntry& entry : RomSetTable) {
        // An entry without a name ends the table, while one without a set, or with a set that is
        // not listed, is merely skipped.
        if (!entry.name) break;
        const RomSet* set = entry.romSet;
        if (!set || !set->listed) continue;
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, set->description);
        item->setText(1, set->shortName);
        item->setText(2, set->machineDescription);
        // The files are checked once, while the dialog is built, so the status does not follow
        // later changes in the folders.
        item->setText(3, StateText(loader->CheckRomSet(set->shortName)));
    }
    SortByColumn(2);
    // Each column at least as wide as its texts and its header, and no narrower than before.
    const int least[COLUMNS] = {275, 75, 75, 90};
    int total = 0;
    for (int column = 0; column < COLUMNS; ++column) {
        list->resizeColumnToContents(column);
        const int header = list->header()->sectionSizeHint(column);
        // For the first column, texts that need 250 pixels give 266 with the margin, so the least
        // width of 275 wins unless the header needs more.
        list->setColumnWidth(column, std::max({least[column], list->columnWidth(column) + 16, header}));
        total += list->columnWidth(column);
    }
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(true);
    // The first row is made current before the signals are connected, so merely opening the dialog
    // leaves the session's romset name as it was.
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    connect(list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    // Both this signal and the next are needed: currentItemChanged follows the arrow keys, but a
    // click on the row that is already current, such as the first one at opening, emits only
    // itemClicked.
    connect(list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Clicked(item); });
    connect(list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { Clicked(item); });
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { DoubleClicked(item); });
    // The mouse events of a scrolling view go to its viewport, so a filter on the tree itself
    // would not see these double clicks.
    list->viewport()->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* load = buttons->addButton("Load", QDialogButtonBox::AcceptRole);
    load->setDefault(true);  // Enter loads the selected row
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { LoadSelected(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QStringList searched;
    for (const std::string& folder : loader->SearchedFolders()) {
        std::error_code error;
        // This form of absolute reports failure through error and not by a filesystem exception. A
        // relative folder such as ./roms is shown as a full path without the dot.
        searched << QString::fromStdString(
            std::filesystem::absolute(folder, error).lexically_normal().string());
    }
    folders = new QLabel("ROM folders searched: " + searched.join(", "), this);
    folders->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(folders);
    layout->addWidget(new QLabel("Double click or press Enter to load the selected romset", this), 0,
                      Qt::AlignHCenter);
    layout->addWidget(buttons);
    resize(std::max(465, total + 40), 460);
}

void LoadRomDialog::SortByColumn(int column) {
    // Byte-wise on unsigned characters, so upper case sorts first; never descending.
    // The texts as the romset table holds them (UTF-8), at most 255 bytes each.
    auto compare = [](const QString& a, const QString& b) {
        QByteArray x = a.toUtf8().left(255), y = b.toUtf8().left(255);
        // The one extra byte is the zero that ends a QByteArray's data, so a text sorts before a
        // longer one that starts with it: abc against abcd compares four bytes, and 0 is less than
        // d. Equal texts compare equal up to and including that zero.
        int r = std::memcmp(x.constData(), y.constData(), std::min(x.size(), y.size()) + 1);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    };
    QList<QTreeWidgetItem*> items;
    while (list->topLevelItemCount() > 0) items.append(list->takeTopLevelItem(0));
    // The sort is stable, so rows equal in both the column and the Game text keep the order they
    // had.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        int r = compare(a->text(column), b->text(column));
        if (r == 0 && column != 0) r = compare(a->text(0), b->text(0));
        return r < 0;
    });
    list->addTopLevelItems(items);
}

bool LoadRomDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A double click on a row is left to itemDoubleClicked; handling it here as well would ask
        // for the load twice.
        if (mouse->button() == Qt::LeftButton && !list->itemAt(mouse->position().toPoint())) {
            DoubleClicked(nullptr);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoadRomDialog::Clicked(QTreeWidgetItem* item) {
    // A null item leaves the session's name alone. DoubleClicked relies on this for the empty part
    // of the list, and LoadSelected when no row is current: both then load the name already kept.
    if (!item) return;
    Session* session = app->session.get();
    session->SetRomSetName(item->text(1).toLatin1().constData());
}

void LoadRomDialog::DoubleClicked(QTreeWidgetItem* item) {
    Clicked(item);
    accept();
    app->RequestLoad(app->session->RomSetName());
}

void LoadRomDialog::LoadSelected() { DoubleClicked(list->currentItem()); }
