#pragma once
#include <QWidget>
#include <cstdint>

struct InputState;
struct PlaySettings;
class QTreeWidget;

// The "Hotkeys" page of the Controls dialog: every hotkey of the emulator with what it is
// bound to. A double click captures a new key, joystick button or direction, with Left Ctrl
// or Left Alt when one is held (Escape keeps the old one); Clear unbinds the selected one.
// Beside each the page says what else has its control: another hotkey, or a game control
// (on which the play features' hotkeys do nothing, and the others press the control too).
class HotkeysPage : public QWidget {
public:
    HotkeysPage(PlaySettings& play, InputState* state, const bool* quitRequested, QWidget* parent);
    QTreeWidget* List() const { return list; }
    void DoubleClickRow(int row);
    // The selected hotkey bound to nothing.
    void ClearRow(int row);
    // Every hotkey on its default key.
    void RestoreDefaults();
    // The rows' texts again, as the settings and the game controls are now.
    void Refresh();
    bool Capturing() const { return capturing; }

private:
    PlaySettings& play;
    InputState* state;
    const bool* quitRequested;
    QTreeWidget* list;
    bool capturing = false;
};
