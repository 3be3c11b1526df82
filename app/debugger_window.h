#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/debug_tool_window.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;
class Debugger;

// Step Back (toHit false) or Reverse Continue (true), which the session does on its rewind
// history; false with why.
using BackSteps = std::function<bool(bool toHit, std::string& why)>;

// The processor's debugger: the disassembly around the PC (with labels when symbols are
// loaded) and its breakpoints (double click a line, or Breakpoint / F9, to set or clear one),
// the registers and flags (editable while stopped), pause, continue (F5), step (F11), step over
// (F10), step out (Shift+F11) and run to the line selected; the breakpoint list (by address or
// label, with a condition and a hit count; enable, disable, remove), the watchpoints (with a
// condition and a hit count too), the call stack, and the breaks on interrupt entry and on
// TRAP; Step Back and Reverse Continue (on the rewind history); the profiler (each frame's
// instructions over the last ten seconds, and the routines that took them). Widgets have object names
// ("pause", "step", "disassembly", ...) for the tests. Closing the window lets a held board run on.
class DebuggerWindow : public DebugToolWindow {
public:
    static constexpr int LINES = 40;
    DebuggerWindow(BoardSource source, QWidget* parent, BackSteps backSteps = {});
    // The disassembly from address on, its first line selected (it stays there until the next stop).
    void ShowAddress(uint32_t address);
    // The disassembly's line of an address, or -1.
    int LineOf(uint32_t address) const;
    // Reads a symbols file (velkor-as --symbols) for the running board; false with why in the
    // status line.
    bool LoadSymbols(const QString& path);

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
    QPushButton* stepBack;
    QPushButton* reverseContinue;
    BackSteps backSteps;
    QTableWidget* disassembly;
    QTableWidget* registers;
    QCheckBox* flags[7];
    QCheckBox* breakOnInterrupt;
    QCheckBox* breakOnTrap;
    QTableWidget* breakpointList;
    QLineEdit* breakAddress;
    QLineEdit* breakCondition;
    QLineEdit* breakHitCount;
    QListWidget* watchList;
    QLineEdit* watchFirst;
    QLineEdit* watchLast;
    QLineEdit* watchCondition;
    QLineEdit* watchHitCount;
    QCheckBox* watchReads;
    QCheckBox* watchWrites;
    QListWidget* callStack;
    QCheckBox* profile;
    QWidget* frameGraph;
    QLabel* profileSummary;
    QTableWidget* routines;
    QLineEdit* goTo;

    uint32_t firstLine = 0;  // the address of the disassembly's first line
    bool follow = true;      // the disassembly follows the PC
    bool filling = false;    // the widgets are being filled, not edited
    // The line selected, by its address (so that it stays on its instruction when the lines move).
    uint32_t selected = 0;
    bool hasSelection = false;
    // What the widgets show when the board stands still.
    const BoardMachine* shownBoard = nullptr;
    uint64_t shownStops = ~0ull;

    // The pieces of the window, made by the constructor.
    QBoxLayout* MakeButtons();
    QBoxLayout* MakeDisassembly();
    QBoxLayout* MakeRegisters();
    QWidget* MakeBreakpoints();
    QWidget* MakeWatchpoints();
    QWidget* MakeCallStack();
    QWidget* MakeProfiler();
    void MakeShortcuts();

    Debugger* TheDebugger() const;
    void Act(void (*action)(Debugger&));
    void Say(const QString& text);
    // An address as typed: hex, a register, a label, or an expression of them.
    bool ReadAddress(const QString& text, uint32_t& address);
    void GoTo();
    void ToggleBreakpoint(int line);
    void AddBreakpoint();
    void RemoveBreakpoint();
    void BreakpointToggled(int row);
    void FillDisassembly(BoardMachine& board);
    void FillRegisters(BoardMachine& board);
    void FillBreakpoints(const Debugger& debugger);
    void FillWatchpoints(const Debugger& debugger);
    void FillCallStack(const Debugger& debugger, uint32_t pc);
    void FillProfile(const Debugger& debugger);
    void ClearBoard();
    void RegisterEdited(int row);
    void FlagToggled(int index, bool on);
    void AddWatchpoint();
    void RemoveWatchpoint();
    void AskForSymbols();
    void GoBack(bool toHit);
};
