#pragma once
#include <QDialog>
#include <cstdint>

class HotkeysPage;
struct InputState;
struct PlaySettings;
class QTreeWidget;
class QTreeWidgetItem;

// "Controls configuration": one row per port entry of the running romset, with the control
// mapped to it. A double click captures a new key, button or direction, or, for an analog
// entry, runs the analog dialog; the check box of an analog entry marks its port as analog.
// Close and the window's close button write the mapping file and end the dialog. Escape does
// nothing here: it is the capture's cancel key, and a held one must not end the dialog too.
// With the play settings given, a second page holds the emulator's hotkeys.
class ControlsDialog : public QDialog {
public:
    // A quit requested while a capture waits ends the capture (quitRequested may be null).
    ControlsDialog(InputState* state, const uint8_t* quitRequested, QWidget* parent, PlaySettings* play = nullptr);

    QTreeWidget* List() const { return list; }
    HotkeysPage* Hotkeys() const { return hotkeys; }
    // What a double click on row `row` does; rows outside the list are ignored.
    void DoubleClickRow(int row);
    // The "Close" button: writes the mapping file and ends the dialog.
    void CloseDialog();

    // The "Key" column text of an entry's code.
    static QString KeyText(const InputState* state, uint32_t code, bool analog);

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    void ItemChanged(QTreeWidgetItem* item, int column);

    InputState* state;
    const uint8_t* quitRequested;
    QTreeWidget* list;
    HotkeysPage* hotkeys = nullptr;
    bool capturing = false;
};
