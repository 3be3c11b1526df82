/*
 * Shows and steers the debugger of the running board. The Make methods build the widgets once and
 * connect their signals; Update then carries the board's state into them through the Fill methods,
 * while edits go the other way, through the handlers, to the debugger or the processor. Filling
 * fires the same Qt signals as a user's edit, so `filling` is set meanwhile and the handlers that
 * could write back check it. A stopped board is drawn once per stop, so handlers that change
 * something redraw the affected parts themselves.
 */
#include "app/debugger_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "cpu/disassembler.h"
#include "debug/debugger.h"
#include "debug/machine_debugger.h"

namespace {

// Lines shown before the PC when the disassembly follows it.
constexpr int CONTEXT_LINES = 12;

// The registers table's rows: row n is word n of the state block.
constexpr int REGISTER_ROWS = 12;

struct FlagBit {
    const char* name;
    uint32_t mask;
};
// The position in this table is also the index into `flags` and the index FlagToggled gets, so the
// check boxes and the masks must keep one order. The loops over it count to 7.
constexpr FlagBit FLAG_BITS[7] = {{"V", SR_V}, {"N", SR_N},     {"Z", SR_Z}, {"CY", SR_CY},
                                  {"E", SR_E}, {"VEC", SR_VEC}, {"I", SR_I}};

// The parent owns the button. The object name is what findChild can look it up by.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* Field(const char* name, const QString& hint, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    return field;
}

// A hit count as typed: empty is 0 (from the first hit on).
uint32_t HitCount(const QLineEdit* field) { return field->text().trimmed().toUInt(); }

// "0x00000412 main_loop+0x4", the label left out when there is none near.
QString Named(const Debugger& debugger, uint32_t address) {
    const std::string label = debugger.Symbols().Describe(address);
    return label.empty() ? HexWord(address) : HexWord(address) + " " + QString::fromStdString(label);
}

// Each frame's instructions as a bar, the frame's most (716,288) at the top, the newest at the
// right.
class FrameGraph : public QWidget {
public:
    explicit FrameGraph(QWidget* parent) : QWidget(parent) {
        setObjectName("frameGraph");
        setMinimumHeight(90);
    }
    // Oldest first. FillProfile replaces the contents and then calls update(), as a change here
    // does not repaint by itself.
    std::vector<uint32_t> counts;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(24, 24, 32));
        const int w = width(), h = height();
        // One pixel column a frame, so a narrow widget shows just the newest ones.
        const size_t n = std::min<size_t>(counts.size(), size_t(w));
        for (size_t i = 0; i < n; ++i) {
            // Skips the oldest counts that do not fit: with 300 counts and a width of 200, the
            // first bar is counts[100]. With 50 counts the first bar stands at x 150, so the
            // newest still touches the right edge.
            const uint32_t count = counts[counts.size() - n + i];
            // Multiplied in 64 bits: 716,288 times a height of 3,000 no longer fits a signed
            // 32-bit int. A frame of 358,144 instructions in a graph 90 high gives a bar of 45.
            const int bar = int(int64_t(count) * h / INSTRUCTIONS_PER_FRAME);
            painter.fillRect(int(w - n + i), h - bar, 1, bar,
                             count >= INSTRUCTIONS_PER_FRAME ? Qt::red : Qt::green);
        }
    }
};

// One line of the watchpoint list, such as "0x02000010-0x02000018  writes  from hit 3  (hit 5)". A
// hit count of 0 or 1 both mean from the first hit on and are left out, as are an empty condition
// and a count of no hits yet.
QString WatchpointText(const Watchpoint& w, uint32_t hits) {
    QString text = QString("%1-%2  %3")
                       .arg(HexWord(w.first), HexWord(w.last),
                            w.reads && w.writes ? "reads, writes"
                            : w.reads           ? "reads"
                                                : "writes");
    if (!w.condition.empty()) text += "  if " + QString::fromStdString(w.condition);
    if (w.hitCount > 1) text += QString("  from hit %1").arg(w.hitCount);
    if (hits) text += QString("  (hit %1)").arg(hits);
    if (!w.enabled) text += "  off";
    return text;
}

}  // namespace

// `steps` may be empty; Update then keeps Step Back and Reverse Continue disabled.
DebuggerWindow::DebuggerWindow(BoardSource source, QWidget* parent, BackSteps steps)
    : DebugToolWindow(std::move(source), "Debugger", parent), backSteps(std::move(steps)) {
    status = new QLabel(this);
    status->setObjectName("status");
    status->setWordWrap(true);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(MakeBreakpoints(), "Breakpoints");
    tabs->addTab(MakeWatchpoints(), "Watchpoints");
    tabs->addTab(MakeCallStack(), "Call Stack");
    tabs->addTab(MakeProfiler(), "Profiler");
    auto* right = MakeRegisters();
    right->addWidget(tabs);

    auto* panes = new QHBoxLayout;
    panes->addLayout(MakeDisassembly(), 3);
    panes->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeButtons());
    layout->addWidget(status);
    layout->addLayout(panes);
    // Must come after MakeButtons, since the shortcuts take the button pointers as they are at
    // that moment.
    MakeShortcuts();
    resize(940, 680);
}

// Which of these buttons can be pressed is decided in Update, from whether a board runs and
// whether it is stopped. Load Symbols is left out of that and stays enabled.
QBoxLayout* DebuggerWindow::MakeButtons() {
    pause = Button("Pause", "pause", this);
    resume = Button("Continue", "continue", this);
    step = Button("Step", "step", this);
    stepOver = Button("Step Over", "stepOver", this);
    stepOut = Button("Step Out", "stepOut", this);
    runTo = Button("Run to Line", "runTo", this);
    breakpoint = Button("Breakpoint", "breakpoint", this);
    stepBack = Button("Step Back", "stepBack", this);
    reverseContinue = Button("Reverse Continue", "reverseContinue", this);
    QPushButton* symbols = Button("Load Symbols...", "loadSymbols", this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {pause, resume, step, stepOver, stepOut, runTo, breakpoint, stepBack, reverseContinue})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(symbols);

    connect(pause, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.Pause(); }); });
    connect(resume, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.Continue(); }); });
    connect(step, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.Step(); }); });
    connect(stepOver, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.StepOver(); }); });
    connect(stepOut, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.StepOut(); }); });
    // Not through Act, which takes a plain function pointer: this action needs the window's
    // `selected`, and a lambda that captures cannot become one.
    connect(runTo, &QPushButton::clicked, this, [this] {
        if (Debugger* d = TheDebugger(); d && hasSelection) d->RunTo(selected);
        Refresh();
    });
    // LineOf gives -1 when the selected address is not among the lines shown, and ToggleBreakpoint
    // ignores that, so no breakpoint changes out of sight.
    connect(breakpoint, &QPushButton::clicked, this, [this] { ToggleBreakpoint(LineOf(selected)); });
    connect(symbols, &QPushButton::clicked, this, [this] { AskForSymbols(); });
    connect(stepBack, &QPushButton::clicked, this, [this] { GoBack(false); });
    connect(reverseContinue, &QPushButton::clicked, this, [this] { GoBack(true); });
    return buttons;
}

QBoxLayout* DebuggerWindow::MakeDisassembly() {
    // The number of rows is fixed. Moving through memory changes `firstLine` and fills the same
    // rows again.
    disassembly = new QTableWidget(LINES, 5, this);
    disassembly->setObjectName("disassembly");
    disassembly->setHorizontalHeaderLabels({"", "address", "opcode", "instruction", "label"});
    disassembly->verticalHeader()->hide();
    disassembly->setSelectionBehavior(QAbstractItemView::SelectRows);
    disassembly->setSelectionMode(QAbstractItemView::SingleSelection);
    disassembly->setEditTriggers(QAbstractItemView::NoEditTriggers);
    disassembly->setFont(MonoFont());
    disassembly->horizontalHeader()->setStretchLastSection(true);
    disassembly->setColumnWidth(0, 24);
    disassembly->setColumnWidth(3, 220);
    goTo = Field("goTo", "address, register or label", this);
    auto* goToLine = new QHBoxLayout;
    goToLine->addWidget(new QLabel("Go to:", this));
    goToLine->addWidget(goTo);
    auto* left = new QVBoxLayout;
    left->addWidget(disassembly);
    left->addLayout(goToLine);

    connect(disassembly, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ToggleBreakpoint(row); });
    // Fires for the selectRow in FillDisassembly too, hence the check of `filling`. The row is -1
    // when there is no current cell.
    connect(disassembly, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (filling || row < 0) return;
        // Kept as an address, not a row, so the selection survives a move of the view. With
        // firstLine 0x400, row 3 is 0x406, as an instruction takes two bytes.
        selected = firstLine + 2u * uint32_t(row);
        hasSelection = true;
    });
    connect(goTo, &QLineEdit::returnPressed, this, [this] { GoTo(); });
    return left;
}

QBoxLayout* DebuggerWindow::MakeRegisters() {
    registers = new QTableWidget(REGISTER_ROWS, 1, this);
    registers->setObjectName("registers");
    registers->setHorizontalHeaderLabels({"value"});
    QStringList names;
    // Row n must stay word n: FillRegisters reads and RegisterEdited writes cpu.Word(n) by the row
    // number alone.
    for (int n = 0; n < REGISTER_ROWS; ++n) names << se3208::kWordNames[n];
    registers->setVerticalHeaderLabels(names);
    registers->setFont(MonoFont());
    registers->horizontalHeader()->setStretchLastSection(true);
    auto* flagBox = new QGroupBox("Flags", this);
    auto* flagLine = new QHBoxLayout(flagBox);
    for (int i = 0; i < 7; ++i) {
        flags[i] = new QCheckBox(FLAG_BITS[i].name, flagBox);
        flags[i]->setObjectName(QString("flag") + FLAG_BITS[i].name);
        flagLine->addWidget(flags[i]);
        // toggled also fires when FillRegisters calls setChecked with a new state; FlagToggled
        // tells the two apart by `filling`.
        connect(flags[i], &QCheckBox::toggled, this, [this, i](bool on) { FlagToggled(i, on); });
    }
    breakOnInterrupt = new QCheckBox("Break on interrupt entry", this);
    breakOnInterrupt->setObjectName("breakOnInterrupt");
    breakOnTrap = new QCheckBox("Break on TRAP", this);
    breakOnTrap->setObjectName("breakOnTrap");

    auto* right = new QVBoxLayout;
    right->addWidget(registers);
    right->addWidget(flagBox);
    right->addWidget(breakOnInterrupt);
    right->addWidget(breakOnTrap);

    // itemChanged comes for items set by the program as well. Without the check, each fill would
    // be taken for an edit and written back to the processor.
    connect(registers, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling) RegisterEdited(item->row());
    });
    connect(breakOnInterrupt, &QCheckBox::toggled, this, [this](bool on) {
        // The conditional gives null during a fill, so showing the debugger's setting does not set
        // it again.
        if (Debugger* d = filling ? nullptr : TheDebugger()) d->SetBreakOnInterrupt(on);
    });
    connect(breakOnTrap, &QCheckBox::toggled, this, [this](bool on) {
        if (Debugger* d = filling ? nullptr : TheDebugger()) d->SetBreakOnTrap(on);
    });
    return right;
}

QWidget* DebuggerWindow::MakeBreakpoints() {
    auto* page = new QWidget(this);
    breakpointList = new QTableWidget(0, 5, page);
    breakpointList->setObjectName("breakpoints");
    breakpointList->setHorizontalHeaderLabels({"on", "address", "condition", "from hit", "hits"});
    breakpointList->verticalHeader()->hide();
    breakpointList->setSelectionBehavior(QAbstractItemView::SelectRows);
    breakpointList->setSelectionMode(QAbstractItemView::SingleSelection);
    breakpointList->setFont(MonoFont());
    breakpointList->horizontalHeader()->setStretchLastSection(true);
    breakpointList->setColumnWidth(0, 32);
    breakAddress = Field("breakAddress", "address or label", page);
    breakCondition = Field("breakCondition", "condition, e.g. r1 == 0x10", page);
    breakHitCount = Field("breakHitCount", "from hit", page);
    QPushButton* add = Button("Add", "addBreakpoint", page);
    QPushButton* remove = Button("Remove", "removeBreakpoint", page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(breakpointList, 0, 0, 1, 4);
    grid->addWidget(breakAddress, 1, 0);
    grid->addWidget(breakCondition, 1, 1, 1, 2);
    grid->addWidget(breakHitCount, 1, 3);
    grid->addWidget(add, 2, 2);
    grid->addWidget(remove, 2, 3);

    connect(add, &QPushButton::clicked, this, [this] { AddBreakpoint(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveBreakpoint(); });
    // Column 0 holds the check box, the one part of a row that can be changed in place.
    connect(breakpointList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling && item->column() == 0) BreakpointToggled(item->row());
    });
    // Column 1 carries the plain address as item data, since its text may have a label behind the
    // number.
    connect(breakpointList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = breakpointList->item(row, 1))
            ShowAddress(item->data(Qt::UserRole).toUInt());
    });
    return page;
}

QWidget* DebuggerWindow::MakeWatchpoints() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    watchList = new QListWidget(page);
    watchList->setObjectName("watchpoints");
    watchFirst = Field("watchFirst", "first address or label", page);
    watchLast = Field("watchLast", "last (empty: first)", page);
    watchCondition = Field("watchCondition", "condition, e.g. [0x02000018] != 0", page);
    watchHitCount = Field("watchHitCount", "from hit", page);
    watchReads = new QCheckBox("reads", page);
    watchWrites = new QCheckBox("writes", page);
    // Set before anything is typed, so a new watchpoint catches writes unless the user chooses
    // otherwise.
    watchWrites->setChecked(true);
    QPushButton* add = Button("Add", "addWatchpoint", page);
    QPushButton* remove = Button("Remove", "removeWatchpoint", page);
    grid->addWidget(watchList, 0, 0, 1, 4);
    grid->addWidget(watchFirst, 1, 0, 1, 2);
    grid->addWidget(watchLast, 1, 2, 1, 2);
    grid->addWidget(watchCondition, 2, 0, 1, 3);
    grid->addWidget(watchHitCount, 2, 3);
    grid->addWidget(watchReads, 3, 0);
    grid->addWidget(watchWrites, 3, 1);
    grid->addWidget(add, 3, 2);
    grid->addWidget(remove, 3, 3);

    connect(add, &QPushButton::clicked, this, [this] { AddWatchpoint(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveWatchpoint(); });
    return page;
}

QWidget* DebuggerWindow::MakeCallStack() {
    callStack = new QListWidget(this);
    callStack->setObjectName("callStack");
    callStack->setFont(MonoFont());
    // Each entry carries the address to jump to, put there by FillCallStack: the PC, the place of
    // a call, or the return address of an interrupt.
    connect(callStack, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ShowAddress(item->data(Qt::UserRole).toUInt()); });
    return callStack;
}

QWidget* DebuggerWindow::MakeProfiler() {
    auto* page = new QWidget(this);
    profile = new QCheckBox("Profile (the processor runs looked at, about a tenth as fast)", page);
    profile->setObjectName("profile");
    // FillProfile casts this widget back to FrameGraph with a static_cast, so it must be no other
    // type.
    frameGraph = new FrameGraph(page);
    profileSummary = new QLabel(page);
    profileSummary->setObjectName("profileSummary");
    profileSummary->setWordWrap(true);
    routines = new QTableWidget(0, 2, page);
    routines->setObjectName("routines");
    routines->setHorizontalHeaderLabels({"routine", "share"});
    routines->verticalHeader()->hide();
    routines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    routines->horizontalHeader()->setStretchLastSection(true);
    routines->setColumnWidth(0, 200);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(profile);
    layout->addWidget(frameGraph);
    layout->addWidget(profileSummary);
    layout->addWidget(routines);
    connect(profile, &QCheckBox::toggled, this, [this](bool on) {
        if (Debugger* d = filling ? nullptr : TheDebugger()) d->SetProfiling(on);
    });
    return page;
}

// The usual keys while the window has the focus.
void DebuggerWindow::MakeShortcuts() {
    // The table holds the buttons themselves, so a key does just what a click does. F5 continues;
    // pausing has no key.
    const std::pair<QKeySequence, QPushButton*> keys[] = {
        {QKeySequence(Qt::Key_F5), resume},     {QKeySequence(Qt::Key_F10), stepOver},
        {QKeySequence(Qt::Key_F11), step},      {QKeySequence(Qt::SHIFT | Qt::Key_F11), stepOut},
        {QKeySequence(Qt::Key_F9), breakpoint},
    };
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(key, this);
        // The key works wherever the focus is within this window, text fields and tables included.
        shortcut->setContext(Qt::WindowShortcut);
        // Captured by name: clang 14 cannot capture a structured binding.
        connect(shortcut, &QShortcut::activated, button, [target = button] {
            if (target->isEnabled()) target->click();
        });
    }
}

// Made on first use: a debugger with nothing set costs the board nothing.
Debugger* DebuggerWindow::TheDebugger() const {
    // The board is asked for on each call, as the source may by now give another one or none.
    // Callers must expect null.
    BoardMachine* board = Board();
    return board ? MachineDebugger(*board) : nullptr;
}

// Runs one debugger command and refreshes at once, so the buttons and the status line need not
// wait for the next tick. With no board the command is skipped.
void DebuggerWindow::Act(void (*action)(Debugger&)) {
    if (Debugger* d = TheDebugger()) action(*d);
    Refresh();
}

// A message of the window's own in the status line, until the next stop or step.
void DebuggerWindow::Say(const QString& text) { status->setText(text); }

// Tries the text as an address first, then as an expression of the debugger's, whose 64-bit value
// is cut to 32 bits. If both fail, the reason goes to the status line. `address` may be used only
// when the result is true; without a board it is false with no message.
bool DebuggerWindow::ReadAddress(const QString& text, uint32_t& address) {
    BoardMachine* board = Board();
    Debugger* d = TheDebugger();
    if (!board || !d) return false;
    if (ParseAddress(text, &board->cpu, address)) return true;
    int64_t value = 0;
    std::string error;
    if (d->Evaluate(text.trimmed().toStdString(), value, error)) {
        address = uint32_t(value);
        return true;
    }
    Say(QString("'%1': %2").arg(text.trimmed(), QString::fromStdString(error)));
    return false;
}

void DebuggerWindow::GoTo() {
    uint32_t address;
    // Lines start at even addresses, so an odd one is rounded down: 0x413 shows 0x412.
    if (ReadAddress(goTo->text(), address)) ShowAddress(address & ~1u);
}

// Puts the address on the top line and selects it. Following the PC ends here, or the next update
// of a running board could scroll away again; the next new stop turns it back on. The lines are
// filled directly because Update leaves a held board as shown.
void DebuggerWindow::ShowAddress(uint32_t address) {
    firstLine = address;
    follow = false;
    selected = address;
    hasSelection = true;
    if (BoardMachine* board = Board()) FillDisassembly(*board);
    disassembly->scrollToTop();
}

// The row that shows an address, or -1. With firstLine 0x400, address 0x40A is row 5, while 0x401
// lies between two lines. An address before the first line wraps in the unsigned subtraction:
// 0x3FE gives the offset 0xFFFFFFFE, far beyond LINES, so one comparison covers both ends.
int DebuggerWindow::LineOf(uint32_t address) const {
    const uint32_t offset = address - firstLine;
    return (offset & 1) == 0 && offset / 2 < uint32_t(LINES) ? int(offset / 2) : -1;
}

// Takes a row, not an address; -1 from LineOf does nothing. The dot in the disassembly and the
// list on the tab show the same breakpoints, so both are filled again.
void DebuggerWindow::ToggleBreakpoint(int line) {
    Debugger* d = TheDebugger();
    BoardMachine* board = Board();
    if (!d || !board || line < 0) return;
    const uint32_t address = firstLine + 2u * uint32_t(line);
    d->SetBreakpoint(address, !d->HasBreakpoint(address));
    FillDisassembly(*board);
    FillBreakpoints(*d);
}

void DebuggerWindow::AddBreakpoint() {
    Debugger* d = TheDebugger();
    Breakpoint b;
    if (!d || !ReadAddress(breakAddress->text(), b.address)) return;
    b.address &= ~1u;
    b.condition = breakCondition->text().trimmed().toStdString();
    // Text that is not a number reads as 0, the same as an empty field: from the first hit on.
    b.hitCount = HitCount(breakHitCount);
    std::string error;
    // A condition that is refused leaves the fields as typed, so it can be corrected and added
    // again.
    if (!d->SetBreakpoint(b, error)) return Say("Condition: " + QString::fromStdString(error));
    FillBreakpoints(*d);
    if (BoardMachine* board = Board()) FillDisassembly(*board);
}

void DebuggerWindow::RemoveBreakpoint() {
    Debugger* d = TheDebugger();
    // With no current row this asks for row -1 and gets null, which the next line catches.
    QTableWidgetItem* item = breakpointList->item(breakpointList->currentRow(), 1);
    if (!d || !item) return;
    d->SetBreakpoint(item->data(Qt::UserRole).toUInt(), false);
    FillBreakpoints(*d);
    if (BoardMachine* board = Board()) FillDisassembly(*board);
}

// Changes whether the breakpoint is enabled but keeps it set. The list already shows the new tick,
// so just the dot in the disassembly has to be drawn again.
void DebuggerWindow::BreakpointToggled(int row) {
    Debugger* d = TheDebugger();
    QTableWidgetItem* on = breakpointList->item(row, 0);
    QTableWidgetItem* address = breakpointList->item(row, 1);
    if (!d || !on || !address) return;
    d->EnableBreakpoint(address->data(Qt::UserRole).toUInt(), on->checkState() == Qt::Checked);
    if (BoardMachine* board = Board()) FillDisassembly(*board);
}

void DebuggerWindow::ClearBoard() {
    status->setText("No romset running");
    // Makes this a one-time job, as Update clears while a board is still noted as shown, and makes
    // the next board count as a new one.
    shownBoard = nullptr;
    filling = true;
    disassembly->clearContents();
    registers->clearContents();
    breakpointList->setRowCount(0);
    watchList->clear();
    callStack->clear();
    routines->setRowCount(0);
    filling = false;
}

// Brings the whole window in line with the board, in three cases: no board, a held board already
// drawn, or one that runs or has just stopped. The buttons are set first, before the early
// returns, so they are right in each case.
void DebuggerWindow::Update(BoardMachine* board) {
    Debugger* d = board ? MachineDebugger(*board) : nullptr;
    const bool stopped = d && d->Stopped();
    pause->setEnabled(d && !stopped);
    for (QPushButton* b : {resume, step, stepOver, stepOut, runTo}) b->setEnabled(stopped);
    // Going back needs both a stopped board and a caller that supplied the function for it.
    for (QPushButton* b : {stepBack, reverseContinue}) b->setEnabled(stopped && backSteps);
    breakpoint->setEnabled(d != nullptr);
    if (!d) {
        // Nothing of a board unloaded stays on show.
        if (shownBoard) ClearBoard();
        status->setText("No romset running");
        return;
    }
    // A held board stands still: what is shown stays, edits included, until the next stop.
    if (stopped && board == shownBoard && d->StopCount() == shownStops) return;
    // Compared by count, so a stop is seen as new even if the board went on and stopped again
    // between two ticks.
    const bool newStop = stopped && d->StopCount() != shownStops;
    if (newStop) {
        follow = true;
        selected = board->cpu.PC;
        hasSelection = true;
    }
    shownBoard = board;
    // While the board runs, a value no real count reaches is kept, so the next stop differs from
    // it and is drawn.
    shownStops = stopped ? d->StopCount() : ~0ull;
    status->setText(stopped ? QString::fromStdString(StopText(*d)) : QString("Running"));
    const uint32_t pc = board->cpu.PC;
    // Moves the view when the PC is off it or near an edge, not on each step, so the lines stand
    // still while stepping. PC 0x500 gives a first line of 0x4E8, with the PC on row 12. For a PC
    // below 24 the subtraction wraps, and LineOf wraps back to the same row 12.
    if (follow && (LineOf(pc) < 4 || LineOf(pc) > LINES - 8)) firstLine = pc - 2u * CONTEXT_LINES;
    FillDisassembly(*board);
    // The table can have more rows than the pane has room for, so it must scroll as well. This
    // comes after the fill, which replaces the items.
    if (follow && LineOf(pc) >= 0) disassembly->scrollToItem(disassembly->item(LineOf(pc), 1));
    FillRegisters(*board);
    FillBreakpoints(*d);
    FillWatchpoints(*d);
    FillCallStack(*d, pc);
    FillProfile(*d);
}

// Each line after EXT prefixes shows the operand the processor uses; the PC's line is shaded
// and the line selected (by its address) stays selected.
void DebuggerWindow::FillDisassembly(BoardMachine& board) {
    Debugger& d = *MachineDebugger(board);
    // A plain flag, not a count: each Fill method that sets it clears it at its end. One called
    // inside another would drop the guard too early.
    filling = true;
    const int current = LineOf(board.cpu.PC);
    se3208::Prefixes prefixes;
    for (int line = 0; line < LINES; ++line) {
        const uint32_t address = firstLine + 2u * uint32_t(line);
        // The low byte comes first: bytes 0x34 0x12 make the opcode 0x1234.
        const uint16_t opcode = uint16_t(d.Peek8(address) | d.Peek8(address + 1) << 8);
        const auto mark = d.Breakpoints().find(address);
        // A filled dot is an enabled breakpoint, a hollow one a breakpoint that is set but off.
        const QString dot = mark == d.Breakpoints().end() ? "" : mark->second.enabled ? "\u25CF" : "\u25CB";
        const std::string* label = d.Symbols().LabelAt(address);
        disassembly->setItem(line, 0, Cell(dot));
        disassembly->setItem(line, 1, Cell(HexWord(address)));
        disassembly->setItem(line, 2, Cell(QString("%1").arg(opcode, 4, 16, QChar('0'))));
        disassembly->setItem(
            line, 3,
            Cell(QString::fromStdString(se3208::DisassembleOne(opcode, address, prefixes, &d.Symbols()))));
        disassembly->setItem(line, 4, Cell(label ? QString::fromStdString(*label) + ":" : QString()));
        const QColor shade = line == current ? QColor(255, 236, 150) : QColor(Qt::transparent);
        for (int column = 0; column < 5; ++column) disassembly->item(line, column)->setBackground(shade);
        // Only after the line is shown, as a prefix acts on what follows it, not on itself.
        prefixes = prefixes.After(opcode);
    }
    // A selected address outside the view clears the highlight but stays in `selected`, so it is
    // highlighted again once it comes back into view.
    const int chosen = hasSelection ? LineOf(selected) : -1;
    if (chosen >= 0)
        disassembly->selectRow(chosen);
    else
        disassembly->clearSelection();
    filling = false;
}

// Cells and flags can be edited only while the board is stopped. RegisterEdited and FlagToggled
// check this again, since the board may have gone on since the last fill.
void DebuggerWindow::FillRegisters(BoardMachine& board) {
    const bool editable = MachineDebugger(board)->Stopped();
    filling = true;
    for (int row = 0; row < REGISTER_ROWS; ++row)
        registers->setItem(row, 0, Cell(HexWord(board.cpu.Word(row)), editable));
    for (int i = 0; i < 7; ++i) {
        flags[i]->setChecked(board.cpu.SR & FLAG_BITS[i].mask);
        flags[i]->setEnabled(editable);
    }
    // These two settings belong to the debugger, so they are read back from it and a different
    // board shows its own.
    breakOnInterrupt->setChecked(MachineDebugger(board)->BreakOnInterrupt());
    breakOnTrap->setChecked(MachineDebugger(board)->BreakOnTrap());
    filling = false;
}

// Builds the rows anew from the debugger's breakpoints. The selection is kept by row number, not
// by address: after row 1 of three is removed, the one that was row 2 is selected.
void DebuggerWindow::FillBreakpoints(const Debugger& debugger) {
    filling = true;
    const int selectedRow = breakpointList->currentRow();
    breakpointList->setRowCount(int(debugger.Breakpoints().size()));
    int row = 0;
    for (const auto& [address, b] : debugger.Breakpoints()) {
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        on->setCheckState(b.enabled ? Qt::Checked : Qt::Unchecked);
        breakpointList->setItem(row, 0, on);
        // The address goes in as data too; removing, toggling and jumping read it from there.
        QTableWidgetItem* where = Cell(Named(debugger, address));
        where->setData(Qt::UserRole, address);
        breakpointList->setItem(row, 1, where);
        breakpointList->setItem(row, 2, Cell(QString::fromStdString(b.condition)));
        breakpointList->setItem(row, 3, Cell(b.hitCount > 1 ? QString::number(b.hitCount) : QString()));
        breakpointList->setItem(row, 4, Cell(QString::number(b.hits)));
        ++row;
    }
    if (selectedRow < row) breakpointList->selectRow(selectedRow);
    filling = false;
}

// Row n is entry n of the debugger's list, which RemoveWatchpoint relies on. `filling` is not
// needed, as no change signal of this list is connected.
void DebuggerWindow::FillWatchpoints(const Debugger& debugger) {
    const int selectedRow = watchList->currentRow();
    watchList->clear();
    const std::vector<Watchpoint>& list = debugger.Watchpoints();
    // The list of hits may be shorter than the list of watchpoints; an entry without one counts as
    // 0.
    for (size_t i = 0; i < list.size(); ++i)
        watchList->addItem(
            WatchpointText(list[i], i < debugger.WatchpointHits().size() ? debugger.WatchpointHits()[i] : 0));
    if (selectedRow < watchList->count()) watchList->setCurrentRow(selectedRow);
}

// Innermost first: where the processor is, then each call and interrupt entry it came through.
void DebuggerWindow::FillCallStack(const Debugger& debugger, uint32_t pc) {
    callStack->clear();
    auto add = [this](const QString& text, uint32_t address) {
        // Given the list as its parent, the item adds itself at the end, so the order of the calls
        // to `add` is the order shown.
        auto* item = new QListWidgetItem(text, callStack);
        item->setData(Qt::UserRole, address);
    };
    add(Named(debugger, pc), pc);
    const std::vector<CallFrame>& frames = debugger.CallStack();
    // The newest frame is last in the vector, so it is walked backwards.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        const QString into = QString::fromStdString(debugger.Symbols().Describe(it->target));
        const QString target = into.isEmpty() ? HexWord(it->target) : into;
        // An interrupt has no call instruction to point at, so its entry shows and jumps to the
        // return address, the place it broke into. A call shows and jumps to the address of the
        // call itself. The vector is in hex: 18 appears as 0x12.
        if (it->interrupt)
            add(QString("%1  interrupt 0x%2 -> %3")
                    .arg(Named(debugger, it->returnAddress))
                    .arg(it->vector, 0, 16)
                    .arg(target),
                it->returnAddress);
        else
            add(QString("%1  call %2, returns to %3")
                    .arg(Named(debugger, it->callPc), target, HexWord(it->returnAddress)),
                it->callPc);
    }
    if (debugger.CallStackPartial()) add("(calls made while nothing was set are not known)", pc);
}

void DebuggerWindow::FillProfile(const Debugger& debugger) {
    constexpr int ROUTINES = 20;
    const Profile& p = debugger.TheProfile();
    filling = true;
    // Guarded, or showing the debugger's state would call SetProfiling through the check box.
    profile->setChecked(debugger.Profiling());
    filling = false;
    static_cast<FrameGraph*>(frameGraph)
        ->counts.assign(p.frameInstructions.begin(), p.frameInstructions.end());
    frameGraph->update();
    if (p.frameInstructions.empty()) {
        profileSummary->setText(debugger.Profiling() ? "Profiling: no frame has ended yet" : "Not profiling");
    } else {
        // A 32-bit sum would overflow after 5,996 full frames of 716,288 instructions.
        uint64_t sum = 0;
        for (uint32_t n : p.frameInstructions) sum += n;
        const uint32_t last = p.frameInstructions.back();
        const double mean = double(sum) / double(p.frameInstructions.size());
        // A last frame of 358,144 instructions reads as 50.0 %. In QString::arg a % with no number
        // behind it stays as text, so the percent signs need no escape.
        profileSummary->setText(
            QString("Last frame: %1 of %2 instructions (%3 %), the rest waited; over the last "
                    "%4 frames %5 % on the average")
                .arg(last)
                .arg(INSTRUCTIONS_PER_FRAME)
                .arg(100.0 * last / INSTRUCTIONS_PER_FRAME, 0, 'f', 1)
                .arg(p.frameInstructions.size())
                .arg(100.0 * mean / INSTRUCTIONS_PER_FRAME, 0, 'f', 1));
    }
    const auto shares = RoutinesBySamples(p, debugger.Symbols());
    // At most the first 20 entries, in the order RoutinesBySamples gives them.
    const int rows = std::min(int(shares.size()), ROUTINES);
    routines->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        routines->setItem(row, 0, Cell(QString::fromStdString(shares[size_t(row)].first)));
        // The share is of all samples, not of the rows shown: 30 samples out of 120 give 25.0 %,
        // and the rows need not add up to 100.
        routines->setItem(
            row, 1,
            Cell(QString("%1 %").arg(100.0 * double(shares[size_t(row)].second) / double(p.sampleCount), 0,
                                     'f', 1)));
    }
}

// Writes a typed value into the processor's word of that row, on a stopped board only. Text that
// cannot be read changes nothing, and the fill below then puts the old value back in the cell.
void DebuggerWindow::RegisterEdited(int row) {
    BoardMachine* board = Board();
    if (!board || row < 0 || row >= REGISTER_ROWS || !MachineDebugger(*board)->Stopped()) return;
    uint32_t value;
    if (ParseAddress(registers->item(row, 0)->text(), nullptr, value)) board->cpu.Word(row) = value;
    // The PC may have moved, SR's flags with it.
    if (LineOf(board->cpu.PC) < 0) firstLine = board->cpu.PC - 2u * CONTEXT_LINES;
    // Run in either case: it also shows a typed number in the usual form and sets the flag boxes
    // from an edited SR.
    FillRegisters(*board);
    FillDisassembly(*board);
}

// Changes one bit of SR and leaves the others alone. The registers are filled again so that the SR
// row shows the new value.
void DebuggerWindow::FlagToggled(int index, bool on) {
    BoardMachine* board = Board();
    if (filling || !board || !MachineDebugger(*board)->Stopped()) return;
    if (on)
        board->cpu.SR |= FLAG_BITS[index].mask;
    else
        board->cpu.SR &= ~FLAG_BITS[index].mask;
    FillRegisters(*board);
}

void DebuggerWindow::AddWatchpoint() {
    Debugger* d = TheDebugger();
    Watchpoint w;
    if (!d || !ReadAddress(watchFirst->text(), w.first)) return;
    // An empty last address watches the first one alone.
    if (watchLast->text().trimmed().isEmpty())
        w.last = w.first;
    else if (!ReadAddress(watchLast->text(), w.last))
        return;
    // The two may be typed in either order: 0x20 to 0x10 becomes 0x10 to 0x20. Unlike a
    // breakpoint's address, they are not rounded to even, so a single odd byte can be watched.
    if (w.last < w.first) std::swap(w.first, w.last);
    w.reads = watchReads->isChecked();
    w.writes = watchWrites->isChecked();
    w.condition = watchCondition->text().trimmed().toStdString();
    w.hitCount = HitCount(watchHitCount);
    // The debugger takes the whole list at once, so a copy is extended and handed over, with the
    // new entry last.
    std::vector<Watchpoint> list = d->Watchpoints();
    list.push_back(w);
    std::string error;
    if (!d->SetWatchpoints(list, error)) return Say("Condition: " + QString::fromStdString(error));
    FillWatchpoints(*d);
}

void DebuggerWindow::RemoveWatchpoint() {
    Debugger* d = TheDebugger();
    const int row = watchList->currentRow();
    // The row is used as an index into the debugger's list, so it is checked against that list's
    // present size, not against what is on show.
    if (!d || row < 0 || row >= int(d->Watchpoints().size())) return;
    std::vector<Watchpoint> list = d->Watchpoints();
    list.erase(list.begin() + row);
    d->SetWatchpoints(list);
    FillWatchpoints(*d);
}

// `toHit` chooses Reverse Continue, false a single Step Back. On failure the reason given goes to
// the status line and there is no refresh, which could write over it.
void DebuggerWindow::GoBack(bool toHit) {
    std::string why;
    if (!backSteps || !backSteps(toHit, why))
        return Say(
            QString("%1: %2").arg(toHit ? "Reverse Continue" : "Step Back", QString::fromStdString(why)));
    Refresh();
}

void DebuggerWindow::AskForSymbols() {
    const QString path =
        QFileDialog::getOpenFileName(this, "Load Symbols", QString(), "Symbols (*.sym);;All files (*)");
    // The path is empty when the dialog was cancelled.
    if (!path.isEmpty()) LoadSymbols(path);
}

// Reads into a table of its own and hands it over only when that worked, so after a failure the
// symbols loaded before stay in use. False also when no board runs, then with no message.
bool DebuggerWindow::LoadSymbols(const QString& path) {
    Debugger* d = TheDebugger();
    if (!d) return false;
    std::string error;
    SymbolTable table;
    if (table.ReadFile(path.toStdString(), error) != SymbolTable::FileResult::Read) {
        // A failure that comes without a text is reported as a missing file.
        if (error.empty()) error = "no such file";
        Say(QString("Symbols of %1: %2").arg(path, QString::fromStdString(error)));
        return false;
    }
    d->SetSymbols(std::move(table));
    // Counted from the debugger, as the local table was moved from.
    Say(QString("%1 symbols from %2").arg(d->Symbols().Size()).arg(path));
    // Labels appear in both the disassembly and the breakpoint list, and a held board would not be
    // redrawn by Update.
    if (BoardMachine* board = Board()) FillDisassembly(*board);
    FillBreakpoints(*d);
    return true;
}

// Lets a held board run on: once the window is closed, its Continue button is out of reach and the
// board would stay stopped.
void DebuggerWindow::closeEvent(QCloseEvent* event) {
    if (Debugger* d = TheDebugger()) d->Continue();
    DebugToolWindow::closeEvent(event);
}
