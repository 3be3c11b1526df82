#pragma once
#include <cstdint>

#include "app/debug_tool_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class Debugger;

// The processor's debugger: the disassembly around the PC with its breakpoints (double click
// a line, or Breakpoint, to set or clear one), the registers and flags (editable while
// stopped), pause, continue, step, step over, step out and run to the line selected; the
// watchpoints, and the breaks on interrupt entry and on TRAP. Widgets have object names
// ("pause", "step", "disassembly", ...) for the tests. Closing the window lets a held board run on.
class DebuggerWindow : public DebugToolWindow {
public:
    static constexpr int LINES = 40;
    DebuggerWindow(BoardSource source, QWidget* parent);
    // The disassembly from address on (it then stays there until the next stop).
    void ShowAddress(uint32_t address);
    // The disassembly's line of an address, or -1.
    int LineOf(uint32_t address) const;

protected:
    void Update(BoardMachine* board) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* status;
    QPushButton* pause;
    QPushButton* resume;
    QPushButton* step;
    QPushButton* stepOver;
    QPushButton* stepOut;
    QPushButton* runTo;
    QPushButton* breakpoint;
    QTableWidget* disassembly;
    QTableWidget* registers;
    QCheckBox* flags[7];
    QCheckBox* breakOnInterrupt;
    QCheckBox* breakOnTrap;
    QListWidget* watchList;
    QLineEdit* watchFirst;
    QLineEdit* watchLast;
    QCheckBox* watchReads;
    QCheckBox* watchWrites;
    QLineEdit* goTo;

    uint32_t firstLine = 0;  // the address of the disassembly's first line
    bool follow = true;      // the disassembly follows the PC
    bool filling = false;    // the widgets are being filled, not edited
    // What the widgets show when the board stands still.
    const BoardMachine* shownBoard = nullptr;
    uint64_t shownStops = ~0ull;

    Debugger* TheDebugger() const;
    void Act(void (*action)(Debugger&));
    void ToggleBreakpoint(int line);
    void FillDisassembly(BoardMachine& board);
    void FillRegisters(BoardMachine& board);
    void FillWatchpoints(const Debugger& debugger);
    void RegisterEdited(int row);
    void FlagToggled(int index, bool on);
    void AddWatchpoint();
    void RemoveWatchpoint();
};
