/*
 * Shows one row per entry of Hotkeys() and edits the matching entry of play.bindings in place.
 * Row, hotkey and binding share one index throughout, so rows must not be sorted or moved. A
 * capture, Clear and the defaults each change the bindings and then call Refresh, which rewrites
 * every row because one change can alter the notes on others.
 */
#include "app/hotkeys_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/input_port_table.h"
#include "host/input/input_devices.h"
#include "platform/key_codes.h"
#include "session/hotkeys.h"
#include "session/input_state.h"
#include "session/play_settings.h"

namespace {
constexpr int kNameColumn = 0, kKeyColumn = 1, kNoteColumn = 2;
}  // namespace

HotkeysPage::HotkeysPage(PlaySettings& settings, InputState* input, const bool* quit, QWidget* parent)
    : QWidget(parent), play(settings), state(input), quitRequested(quit) {
    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels({"Hotkey", "Key", ""});
    list->header()->setSectionsClickable(false);
    list->setColumnWidth(kNameColumn, 190);
    list->setColumnWidth(kKeyColumn, 110);
    // The rows start empty and must all exist before Refresh, which looks each one up by index and
    // writes to it without a check.
    for (size_t i = 0; i < Hotkeys().size(); ++i) new QTreeWidgetItem(list);
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { DoubleClickRow(list->indexOfTopLevelItem(item)); });
    auto* text = new QLabel(
        "Double click to choose the key or joystick button of a hotkey, with Left Ctrl or Left Alt held if "
        "wanted (Escape keeps the one it has).",
        this);
    text->setWordWrap(true);
    auto* clear = new QPushButton("Clear", this);
    // Push buttons in a QDialog are auto-default, so without this Enter could press Clear and
    // unbind the selected hotkey.
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this,
            [this] { ClearRow(list->indexOfTopLevelItem(list->currentItem())); });
    auto* line = new QHBoxLayout;
    line->addWidget(text, 1);
    line->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(line);
    Refresh();
}

void HotkeysPage::Refresh() {
    const auto hotkeys = Hotkeys();
    for (size_t i = 0; i < hotkeys.size(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(i));
        const HotkeyBinding& binding = play.bindings[i];
        item->setText(kNameColumn, hotkeys[i].name);
        item->setText(kKeyColumn, binding.None() ? "(none)" : QString::fromStdString(binding.Name()));
        // An unbound hotkey skips both checks below; otherwise all the unbound ones would be
        // reported as sharing a key.
        QStringList notes;
        // Another hotkey on the very same key: both act at once.
        for (size_t j = 0; j < hotkeys.size() && !binding.None(); ++j)
            if (j != i && play.bindings[j] == binding)
                notes << QString("Also the key of %1").arg(hotkeys[j].name);
        // Only the control is looked up, not the modifier, so Left Ctrl with a key that the game
        // uses still gets a note.
        const InputPort* control =
            binding.None() ? nullptr : GameControlOn(state ? state->portTable : nullptr, binding.control);
        if (control && hotkeys[i].givesWay)
            notes << QString("Does nothing: the key is %1's").arg(control->name);
        else if (control)
            notes << QString("Also presses %1").arg(control->name);
        item->setText(kNoteColumn, notes.join("; "));
        // The normal colour is set again when there are no notes, as a red from an earlier Refresh
        // would otherwise stay.
        item->setForeground(kKeyColumn, notes.isEmpty() ? list->palette().text() : QBrush(Qt::red));
    }
}

void HotkeysPage::RestoreDefaults() {
    const auto hotkeys = Hotkeys();
    for (size_t i = 0; i < hotkeys.size(); ++i) play.bindings[i] = hotkeys[i].defaultBinding;
    Refresh();
}

void HotkeysPage::ClearRow(int row) {
    // With no current item the Clear button passes -1, which ends here.
    if (row < 0 || row >= static_cast<int>(Hotkeys().size())) return;
    play.bindings[row] = {};
    Refresh();
}

void HotkeysPage::DoubleClickRow(int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item || row < 0 || row >= static_cast<int>(Hotkeys().size()) || !state) return;
    item->setText(kKeyColumn, "Press a key or button");
    // The capture runs before control returns to the event loop, so the prompt is painted at once;
    // a mere update request could wait until the capture is over.
    list->viewport()->repaint();
    capturing = true;
    const uint32_t captured = CaptureControl(state, quitRequested, true);
    capturing = false;
    // The modifier held with it, as the last poll of the capture saw it.
    const uint8_t modifier = KeyHeld(*state, DIK_LCONTROL) ? DIK_LCONTROL
                             : KeyHeld(*state, DIK_LMENU)  ? DIK_LMENU
                                                           : 0;
    // A capture of 0 keeps the old binding, and Refresh then replaces the prompt with its name.
    // When both modifiers are held, Left Ctrl wins over Left Alt, since a binding holds only one.
    if (captured != 0) play.bindings[row] = {ControlCode{captured}, modifier};
    Refresh();
}
