#pragma once
#include <QWidget>
#include <cstdint>

struct InputState;
struct PlaySettings;
class QTreeWidget;

// The "Hotkeys" page of the Controls dialog: the emulator's own keys (fast-forward, rewind,
// screenshot), each with its key. A double click captures a new key (Escape keeps the old
// one; joystick buttons and directions are not taken). A key that a game control is mapped
// to is said so: the hotkey on it does nothing.
class HotkeysPage : public QWidget {
public:
    HotkeysPage(PlaySettings& play, InputState* state, const bool* quitRequested, QWidget* parent);
    QTreeWidget* List() const { return list; }
    void DoubleClickRow(int row);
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
