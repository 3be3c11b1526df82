#pragma once
#include <QDialog>
#include <QStringList>
#include <cstdint>

class HotkeysPage;
class TurboPage;
struct InputState;
struct PlaySettings;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// "Controls configuration": one row per port entry of the running romset, with the control
// mapped to it, on the dialog's first page (a QTabWidget: further pages sit beside it). A
// double click captures a new key, button or direction, or, for an analog entry, runs the
// analog dialog; the check box of an analog entry marks its port as analog. A key, button or
// direction mapped to more than one control is marked on each of their rows, and said under
// the list when it was just chosen; the user decides what to do about it. Defaults puts back
// the table's default codes. Close and the window's close button write the mapping file and
// end the dialog. Escape does nothing here: it is the capture's cancel key, and a held one
// must not end the dialog too. With the play settings given, a Hotkeys page holds the
// emulator's own keys and a Turbo page the buttons' autofire controls, written beside the
// mapping file on close.
class ControlsDialog : public QDialog {
public:
    // A quit requested while a capture waits ends the capture (quitRequested may be null).
    ControlsDialog(InputState* state, const bool* quitRequested, QWidget* parent,
                   PlaySettings* play = nullptr);

    QTreeWidget* List() const { return list; }
    QTabWidget* Pages() const { return pages; }
    HotkeysPage* Hotkeys() const { return hotkeys; }
    TurboPage* Turbo() const { return turbo; }
    // The line under the list: what the last choice shares with other controls.
    QLabel* Notice() const { return notice; }
    // What a double click on row `row` does; rows outside the list are ignored.
    void DoubleClickRow(int row);
    // The "Defaults" button: every entry's code as the port table makes it.
    void RestoreDefaults();
    // The "Close" button: writes the mapping file and ends the dialog.
    void CloseDialog();
    // The names of the other digital entries mapped to `code` (none for 0).
    QStringList OthersWith(int row, uint32_t code) const;

    // The "Key" column text of an entry's code.
    static QString KeyText(const InputState* state, uint32_t code, bool analog);

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    void ItemChanged(QTreeWidgetItem* item, int column);
    void ShowKey(int row);
    void MarkSharedControls();

    InputState* state;
    const bool* quitRequested;
    QTabWidget* pages;
    QTreeWidget* list;
    QLabel* notice;
    HotkeysPage* hotkeys = nullptr;
    TurboPage* turbo = nullptr;
    bool capturing = false;
};
