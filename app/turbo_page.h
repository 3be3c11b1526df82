#pragma once
#include <QWidget>

struct InputState;
class QSpinBox;
class QTreeWidget;

// The "Turbo" page of the Controls dialog: each button of the romset with its turbo control,
// which while held presses and releases the button at the page's rate (presses a second). A
// double click captures the control as on the first page (Escape keeps the old one); Clear
// takes it away, Defaults all of them.
class TurboPage : public QWidget {
public:
    TurboPage(InputState* state, const bool* quitRequested, QWidget* parent);
    QTreeWidget* List() const { return list; }
    QSpinBox* Rate() const { return rate; }
    // The entry of a row, or -1.
    int EntryOf(int row) const;
    void DoubleClickRow(int row);
    void ClearRow(int row);
    void RestoreDefaults();
    bool Capturing() const { return capturing; }

private:
    void ShowRow(int row);

    InputState* state;
    const bool* quitRequested;
    QTreeWidget* list;
    QSpinBox* rate;
    bool capturing = false;
};
