/*
 * Shows the running romset's port table as a list and edits it in place: a captured control, an
 * analog choice or the defaults go straight into the live entries, and closing only saves them. A
 * row's number is also its entry's index, which Entry checks before the table is touched. After a
 * digital code changes, ShowKey rewrites the row's text and MarkSharedControls recolours the whole
 * list. While CaptureControl waits for input, the capturing flag keeps closeEvent from ending the
 * dialog.
 */
#include "app/controls_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "app/analog_dialog.h"
#include "app/hotkeys_page.h"
#include "app/turbo_page.h"
#include "core/input_port_table.h"
#include "core/rom_set.h"
#include "host/input/input_devices.h"
#include "host/input/joystick_subsystem.h"
#include "session/input_mapping.h"
#include "session/input_state.h"
#include "session/turbo.h"

namespace {

constexpr int kInputColumn = 0;
constexpr int kKeyColumn = 1;

// Null without a state, without a table or for an index out of range. A caller that gets an entry
// may therefore use state without checking it again. The pointer goes into the vector and holds
// only while the table keeps its size.
InputPort* Entry(const InputState* state, int index) {
    InputPortTable* table = state ? state->portTable : nullptr;
    if (!table || index < 0 || index >= static_cast<int>(table->entries.size())) return nullptr;
    return &table->entries[static_cast<size_t>(index)];
}

}  // namespace

ControlsDialog::ControlsDialog(InputState* input, const bool* quit, QWidget* parent, PlaySettings* play)
    : QDialog(parent), state(input), quitRequested(quit) {
    setWindowTitle("Controls configuration");
    pages = new QTabWidget(this);
    auto* controls = new QWidget(pages);
    list = new QTreeWidget(controls);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels({"Input", "Key"});
    list->header()->setSectionsClickable(false);
    list->setColumnWidth(kInputColumn, 200);
    list->setColumnWidth(kKeyColumn, 170);

    const int count = state && state->portTable ? static_cast<int>(state->portTable->entries.size()) : 0;
    for (int i = 0; i < count; ++i) {
        const InputPort& entry = state->portTable->entries[static_cast<size_t>(i)];
        const bool analog = entry.flags & PORT_ANALOG;
        // Creating the item with the list as parent appends it at once, which ShowKey(i) below
        // relies on to find row i. The rows must stay in table order, since other methods use the
        // row number as the entry's index.
        auto* item = new QTreeWidgetItem(list);
        item->setData(kInputColumn, Qt::UserRole, i);
        item->setText(kInputColumn, QString::fromUtf8(entry.name ? entry.name : ""));
        ShowKey(i);
        if (analog) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The port is checked before it serves as an index; an analog entry with port 8 or
            // above shows an empty box, and ItemChanged ignores its changes.
            const bool selected = entry.port < 8 && state->analogSelected[entry.port];
            item->setCheckState(kInputColumn, selected ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
    }

    // Connected only now: the check states set above are not the user's changes.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item) DoubleClickRow(item->data(kInputColumn, Qt::UserRole).toInt());
    });
    // Qt sends itemChanged for text, colour and tooltip changes too, so ItemChanged also hears the
    // dialog's own updates of the Key column and has to filter them out by column.
    connect(list, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { ItemChanged(item, column); });

    auto* text = new QLabel(
        "Double click to configure the control. Check the box next to a control to enable\n"
        "analog input, then double click to select the joy/axis to map to the analog port",
        controls);
    notice = new QLabel(controls);
    notice->setWordWrap(true);
    auto* page = new QVBoxLayout(controls);
    page->addWidget(list);
    page->addWidget(text);
    page->addWidget(notice);
    pages->addTab(controls, "Controls");
    MarkSharedControls();

    auto* defaults = new QPushButton("Defaults", this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    defaults->setAutoDefault(false);
    // On the Hotkeys page it puts back the hotkeys' defaults instead.
    connect(defaults, &QPushButton::clicked, this, [this] {
        // Both page pointers stay null when no play settings were given, and the button then
        // restores the controls.
        if (hotkeys && pages->currentWidget() == hotkeys)
            hotkeys->RestoreDefaults();
        else if (turbo && pages->currentWidget() == turbo)
            turbo->RestoreDefaults();
        else
            RestoreDefaults();
    });
    auto* close = new QPushButton("Close", this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { CloseDialog(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    resize(440, 500);

    // Without play settings the dialog has the Controls page alone, and hotkeys and turbo stay
    // null, which the other methods check for.
    if (play) {
        // The emulator's hotkeys beside the controls; their notes follow what the controls
        // were mapped to meanwhile.
        hotkeys = new HotkeysPage(*play, state, quitRequested, pages);
        pages->addTab(hotkeys, "Hotkeys");
        connect(pages, &QTabWidget::currentChanged, this, [this] { hotkeys->Refresh(); });
        // Autofire for the buttons, kept beside the mapping file.
        turbo = new TurboPage(state, quitRequested, pages);
        pages->addTab(turbo, "Turbo");
    }
}

// Compares codes across the digital entries, leaving out `row` itself: if rows 0 and 3 hold the
// same code, asking for row 0 gives the name of row 3. Code 0 means no control, so unmapped
// entries do not count as sharing one.
QStringList ControlsDialog::OthersWith(int row, uint32_t code) const {
    QStringList names;
    const InputPortTable* table = state ? state->portTable : nullptr;
    if (!table || code == 0) return names;
    for (int i = 0; i < static_cast<int>(table->entries.size()); ++i) {
        const InputPort& entry = table->entries[static_cast<size_t>(i)];
        // Analog entries pack a joystick and an axis into the same field, so an equal number there
        // would not mean the same control.
        if (i != row && !(entry.flags & PORT_ANALOG) && static_cast<uint32_t>(entry.code) == code)
            names.append(QString::fromUtf8(entry.name ? entry.name : ""));
    }
    return names;
}

// Rows whose control another row has too: in red, the others named in the tooltip.
void ControlsDialog::MarkSharedControls() {
    // Every row is gone through, because a change to one row can also add or lift the mark on
    // another.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        const InputPort* entry = Entry(state, row);
        const QStringList others = entry && !(entry->flags & PORT_ANALOG)
                                       ? OthersWith(row, static_cast<uint32_t>(entry->code))
                                       : QStringList();
        // A row that no longer shares its control gets the normal text colour and an empty tooltip
        // back.
        item->setForeground(kKeyColumn, others.isEmpty() ? list->palette().text() : QBrush(Qt::red));
        item->setToolTip(kKeyColumn, others.isEmpty() ? QString() : "Also mapped to " + others.join(", "));
    }
}

void ControlsDialog::ShowKey(int row) {
    const InputPort* entry = Entry(state, row);
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (entry && item)
        item->setText(kKeyColumn,
                      KeyText(state, static_cast<uint32_t>(entry->code), entry->flags & PORT_ANALOG));
}

void ControlsDialog::RestoreDefaults() {
    // The romset's own table, which the load copied before its mapping file.
    const InputPortTable* defaults = state && state->romSet ? state->romSet->inputPorts : nullptr;
    // With defaults found, state is known to be set, so only its table is left to check.
    if (!defaults || !state->portTable) return;
    std::vector<InputPort>& entries = state->portTable->entries;
    // A table of another make keeps its codes.
    if (defaults->entries.size() != entries.size()) return;
    // Entries are paired by index, which the size check above allows. Only the codes are copied;
    // the check boxes of the analog entries stay as they are.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].code = defaults->entries[i].code;
    for (int row = 0; row < list->topLevelItemCount(); ++row) ShowKey(row);
    MarkSharedControls();
    notice->setText("The default controls are back.");
}

// Digital codes get their name from ControlName. Analog codes are unpacked: joystick 2 with an
// inverted axis gives "Analog Joy 2 ", the axis name and " (Inv)".
QString ControlsDialog::KeyText(const InputState* state, uint32_t code, bool analog) {
    if (!analog) return QString::fromStdString(ControlName(code));
    const AnalogCode analogCode{code};
    const int joystick = analogCode.Joystick();
    // The code counts joysticks from 1, AxisName from 0, so joystick 2 is looked up as 1.
    const char* axis = AxisName(state, joystick - 1, analogCode.Axis());
    char text[128];
    std::snprintf(text, sizeof text, "Analog Joy %d %s%s", joystick, axis ? axis : "",
                  analogCode.Inverted() ? " (Inv)" : "");
    return QString::fromUtf8(text);
}

void ControlsDialog::DoubleClickRow(int row) {
    InputPort* entry = Entry(state, row);
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!entry || !item) return;
    if (entry->flags & PORT_ANALOG) {
        AnalogDialog analog(state, static_cast<uint32_t>(entry->code), this);
        analog.exec();
        // The result of exec is not looked at: whatever Code() holds once the dialog ends is
        // stored. Shared marks need no update, as analog entries take no part in them.
        entry->code = static_cast<int32_t>(analog.Code());
        ShowKey(row);
        return;
    }
    item->setText(kKeyColumn, "Press a button or key");
    // CaptureControl blocks until it has an answer, so the prompt must be painted now rather than
    // at the next pass of the event loop.
    list->viewport()->repaint();
    capturing = true;
    const uint32_t captured = CaptureControl(state, quitRequested);
    capturing = false;
    // 0 means nothing was captured: the entry keeps its code, and ShowKey below replaces the
    // prompt with the old text.
    if (captured != 0) entry->code = static_cast<int32_t>(captured);
    ShowKey(row);
    MarkSharedControls();
    // An ended capture also yields an empty list, which clears the notice left by an earlier
    // choice.
    const QStringList others = captured != 0 ? OthersWith(row, captured) : QStringList();
    notice->setText(
        others.isEmpty()
            ? QString()
            : QString("%1 is also mapped to %2.").arg(KeyText(state, captured, false), others.join(", ")));
}

void ControlsDialog::ItemChanged(QTreeWidgetItem* item, int column) {
    // Only the Input column carries the check box; changes to the Key column's text and colour end
    // here.
    if (!item || column != kInputColumn) return;
    InputPort* entry = Entry(state, item->data(kInputColumn, Qt::UserRole).toInt());
    if (!entry || !(entry->flags & PORT_ANALOG) || entry->port >= 8) return;
    state->analogSelected[entry->port] = item->checkState(kInputColumn) == Qt::Checked ? 1 : 0;
}

void ControlsDialog::CloseDialog() {
    // Write failures are not reported: the mapping stays live until the program ends.
    WriteInputMapping(state);
    if (turbo) WriteTurbo(state);
    // Ends the dialog through done, since reject is overridden to do nothing.
    done(Accepted);
}

void ControlsDialog::closeEvent(QCloseEvent* event) {
    // The dialog does not respond while a capture waits; closing then would write the file
    // before the captured control is in it.
    if (capturing || (hotkeys && hotkeys->Capturing()) || (turbo && turbo->Capturing())) {
        event->ignore();
        return;
    }
    // QDialog's own closeEvent is not called: it would go through the empty reject and leave the
    // dialog open.
    CloseDialog();
    event->accept();
}
