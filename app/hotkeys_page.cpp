#include "app/hotkeys_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/input_port_table.h"
#include "host/input/input_devices.h"
#include "platform/key_codes.h"
#include "session/input_state.h"
#include "session/play_hotkeys.h"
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
    list->setColumnWidth(kNameColumn, 150);
    list->setColumnWidth(kKeyColumn, 90);
    for (size_t i = 0; i < PlayHotkeys().size(); ++i) new QTreeWidgetItem(list);
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { DoubleClickRow(list->indexOfTopLevelItem(item)); });
    auto* text =
        new QLabel("Double click to choose the key of a hotkey (Escape keeps the one it has).", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(text);
    Refresh();
}

void HotkeysPage::Refresh() {
    const auto hotkeys = PlayHotkeys();
    for (size_t i = 0; i < hotkeys.size(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(i));
        const uint8_t key = play.*hotkeys[i].key;
        item->setText(kNameColumn, hotkeys[i].name);
        item->setText(kKeyColumn, key ? DikKeyName(key) : "(none)");
        const InputPort* control = GameControlOnKey(state ? state->portTable : nullptr, key);
        item->setText(kNoteColumn,
                      control ? QString("Does nothing: the key is %1's").arg(control->name) : QString());
    }
}

void HotkeysPage::RestoreDefaults() {
    for (const PlayHotkey& hotkey : PlayHotkeys()) play.*hotkey.key = hotkey.defaultKey;
    Refresh();
}

void HotkeysPage::DoubleClickRow(int row) {
    const auto hotkeys = PlayHotkeys();
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item || row < 0 || static_cast<size_t>(row) >= hotkeys.size() || !state) return;
    item->setText(kKeyColumn, "Press a key");
    list->viewport()->repaint();
    capturing = true;
    const uint32_t captured = CaptureControl(state, quitRequested);
    capturing = false;
    if (captured != 0 && IsKeyCode(captured))
        play.*hotkeys[static_cast<size_t>(row)].key = static_cast<uint8_t>(captured);
    Refresh();
}
