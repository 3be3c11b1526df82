/*
 * Shows one row per button of the port table with the turbo control assigned to it, and edits
 * those assignments and the shared press rate directly in the InputState. Each row stores the
 * index of its port entry, and EntryOf turns a row back into that index for every row operation.
 * Changes go to state->turbo.codes first, and ShowRow then redraws the row from there, so the list
 * keeps no assignment of its own. Without a state the list stays empty, EntryOf gives -1, and the
 * row methods return before they touch the state.
 */
#include "app/turbo_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/input_port_table.h"
#include "host/input/input_devices.h"
#include "session/input_state.h"

namespace {
constexpr int kButtonColumn = 0, kTurboColumn = 1;
}  // namespace

TurboPage::TurboPage(InputState* input, const bool* quit, QWidget* parent)
    : QWidget(parent), state(input), quitRequested(quit) {
    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels({"Button", "Turbo"});
    list->header()->setSectionsClickable(false);
    list->setColumnWidth(kButtonColumn, 200);
    const InputPortTable* table = state ? state->portTable : nullptr;
    // The buttons: the digital entries named so.
    for (size_t i = 0; table && i < table->entries.size() && i < state->turbo.codes.size(); ++i) {
        const InputPort& entry = table->entries[i];
        if (entry.flags & (PORT_ANALOG | PORT_LATCH) || !entry.name ||
            !QString(entry.name).contains("Button"))
            continue;
        auto* item = new QTreeWidgetItem(list);
        // Skipped entries make rows and entries differ: if entries 0 and 1 are skipped and 2 is a
        // button, row 0 carries 2.
        item->setData(kButtonColumn, Qt::UserRole, static_cast<int>(i));
        item->setText(kButtonColumn, QString::fromUtf8(entry.name));
        // ShowRow reads the index back through EntryOf, so the item must already be in the list
        // with its data set.
        ShowRow(list->topLevelItemCount() - 1);
    }
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { DoubleClickRow(list->indexOfTopLevelItem(item)); });

    rate = new QSpinBox(this);
    rate->setRange(TurboSettings::RATE_MIN, TurboSettings::RATE_MAX);
    rate->setSuffix(" presses a second");
    // Set before the signal is connected, so that showing the stored rate does not write to the
    // state.
    rate->setValue(state ? state->turbo.rate : TurboSettings::RATE_DEFAULT);
    connect(rate, &QSpinBox::valueChanged, this, [this](int value) {
        if (state) state->turbo.rate = value;
    });
    auto* clear = new QPushButton("Clear", this);
    clear->setAutoDefault(false);
    // With no current item the index is -1, which ClearRow ignores.
    connect(clear, &QPushButton::clicked, this,
            [this] { ClearRow(list->indexOfTopLevelItem(list->currentItem())); });
    auto* text = new QLabel("Double click to choose the key or button that fires a button while held.", this);
    text->setWordWrap(true);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel("Rate:", this));
    line->addWidget(rate);
    line->addStretch();
    line->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(text);
    layout->addLayout(line);
}

int TurboPage::EntryOf(int row) const {
    QTreeWidgetItem* item = row >= 0 ? list->topLevelItem(row) : nullptr;
    return item ? item->data(kButtonColumn, Qt::UserRole).toInt() : -1;
}

void TurboPage::ShowRow(int row) {
    const int entry = EntryOf(row);
    if (entry < 0) return;
    // Code 0 means that no control is assigned.
    const uint32_t code = state->turbo.codes[static_cast<size_t>(entry)];
    list->topLevelItem(row)->setText(kTurboColumn,
                                     code ? QString::fromUtf8(ControlName(code)) : QString("(none)"));
}

void TurboPage::DoubleClickRow(int row) {
    const int entry = EntryOf(row);
    if (entry < 0) return;
    list->topLevelItem(row)->setText(kTurboColumn, "Press a button or key");
    // Paints at once instead of waiting for the event loop, so the prompt is visible before the
    // capture starts.
    list->viewport()->repaint();
    capturing = true;
    const uint32_t captured = CaptureControl(state, quitRequested);
    capturing = false;
    // A result of 0 keeps the old code; ShowRow replaces the prompt in either case.
    if (captured != 0) state->turbo.codes[static_cast<size_t>(entry)] = captured;
    ShowRow(row);
}

void TurboPage::ClearRow(int row) {
    const int entry = EntryOf(row);
    if (entry < 0) return;
    state->turbo.codes[static_cast<size_t>(entry)] = 0;
    ShowRow(row);
}

void TurboPage::RestoreDefaults() {
    if (!state) return;
    std::fill(state->turbo.codes.begin(), state->turbo.codes.end(), 0);
    // A changed value reaches the state through the valueChanged handler.
    rate->setValue(TurboSettings::RATE_DEFAULT);
    for (int row = 0; row < list->topLevelItemCount(); ++row) ShowRow(row);
}
