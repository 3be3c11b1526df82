#include "app/debugger_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "debug/debugger.h"
#include "cpu/disassembler.h"

namespace {

// Lines shown before the PC when the disassembly follows it.
constexpr int CONTEXT_LINES = 12;

// The registers table's rows: row n is word n of the state block.
constexpr int REGISTER_ROWS = 12;

struct FlagBit {
    const char* name;
    uint32_t mask;
};
constexpr FlagBit FLAG_BITS[7] = {{"V", SR_V}, {"N", SR_N},     {"Z", SR_Z}, {"CY", SR_CY},
                                  {"E", SR_E}, {"VEC", SR_VEC}, {"I", SR_I}};

const char* ReasonText(StopReason reason) {
    switch (reason) {
    case StopReason::None:
        return "";
    case StopReason::Pause:
        return "paused";
    case StopReason::Breakpoint:
        return "breakpoint";
    case StopReason::Step:
        return "step";
    case StopReason::RunTo:
        return "run to line";
    case StopReason::Watchpoint:
        return "watchpoint";
    case StopReason::Interrupt:
        return "interrupt entry";
    case StopReason::Trap:
        return "TRAP";
    }
    return "";
}

QString StopText(const Debugger& debugger) {
    const StopInfo& stop = debugger.LastStop();
    QString text = QString("Stopped at %1: %2").arg(HexWord(stop.pc), ReasonText(stop.reason));
    if (stop.reason == StopReason::Interrupt) text += QString(" (vector 0x%1)").arg(stop.vector, 0, 16);
    if (stop.reason == StopReason::Trap) text += QString(" %1").arg(stop.vector);
    if (stop.reason == StopReason::Watchpoint)
        text += QString(", %1-bit %2 of %3 at %4 by %5")
                    .arg(stop.hit.width * 8)
                    .arg(stop.hit.write ? "write" : "read")
                    .arg(HexWord(stop.hit.value), HexWord(stop.hit.address), HexWord(stop.accessPc));
    return text;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

DebuggerWindow::DebuggerWindow(BoardSource source, QWidget* parent)
    : DebugToolWindow(std::move(source), "Debugger", parent) {
    const QFont mono = MonoFont();

    status = new QLabel(this);
    status->setObjectName("status");
    pause = Button("Pause", "pause", this);
    resume = Button("Continue", "continue", this);
    step = Button("Step", "step", this);
    stepOver = Button("Step Over", "stepOver", this);
    stepOut = Button("Step Out", "stepOut", this);
    runTo = Button("Run to Line", "runTo", this);
    breakpoint = Button("Breakpoint", "breakpoint", this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {pause, resume, step, stepOver, stepOut, runTo, breakpoint}) buttons->addWidget(b);
    buttons->addStretch();

    disassembly = new QTableWidget(LINES, 4, this);
    disassembly->setObjectName("disassembly");
    disassembly->setHorizontalHeaderLabels({"", "address", "opcode", "instruction"});
    disassembly->verticalHeader()->hide();
    disassembly->setSelectionBehavior(QAbstractItemView::SelectRows);
    disassembly->setSelectionMode(QAbstractItemView::SingleSelection);
    disassembly->setEditTriggers(QAbstractItemView::NoEditTriggers);
    disassembly->setFont(mono);
    disassembly->horizontalHeader()->setStretchLastSection(true);
    disassembly->setColumnWidth(0, 24);
    auto* goToLabel = new QLabel("Go to:", this);
    goTo = new QLineEdit(this);
    goTo->setObjectName("goTo");
    goTo->setPlaceholderText("address or register");
    auto* goToLine = new QHBoxLayout;
    goToLine->addWidget(goToLabel);
    goToLine->addWidget(goTo);
    auto* left = new QVBoxLayout;
    left->addWidget(disassembly);
    left->addLayout(goToLine);

    registers = new QTableWidget(REGISTER_ROWS, 1, this);
    registers->setObjectName("registers");
    registers->setHorizontalHeaderLabels({"value"});
    QStringList names;
    for (int n = 0; n < REGISTER_ROWS; ++n) names << se3208::kWordNames[n];
    registers->setVerticalHeaderLabels(names);
    registers->setFont(mono);
    registers->horizontalHeader()->setStretchLastSection(true);
    auto* flagBox = new QGroupBox("Flags", this);
    auto* flagLine = new QHBoxLayout(flagBox);
    for (int i = 0; i < 7; ++i) {
        flags[i] = new QCheckBox(FLAG_BITS[i].name, flagBox);
        flags[i]->setObjectName(QString("flag") + FLAG_BITS[i].name);
        flagLine->addWidget(flags[i]);
        connect(flags[i], &QCheckBox::toggled, this, [this, i](bool on) { FlagToggled(i, on); });
    }

    breakOnInterrupt = new QCheckBox("Break on interrupt entry", this);
    breakOnInterrupt->setObjectName("breakOnInterrupt");
    breakOnTrap = new QCheckBox("Break on TRAP", this);
    breakOnTrap->setObjectName("breakOnTrap");

    auto* watchBox = new QGroupBox("Watchpoints", this);
    auto* watchGrid = new QGridLayout(watchBox);
    watchList = new QListWidget(watchBox);
    watchList->setObjectName("watchpoints");
    watchFirst = new QLineEdit(watchBox);
    watchFirst->setObjectName("watchFirst");
    watchFirst->setPlaceholderText("first address");
    watchLast = new QLineEdit(watchBox);
    watchLast->setObjectName("watchLast");
    watchLast->setPlaceholderText("last (empty: first)");
    watchReads = new QCheckBox("reads", watchBox);
    watchWrites = new QCheckBox("writes", watchBox);
    watchWrites->setChecked(true);
    QPushButton* add = Button("Add", "addWatchpoint", watchBox);
    QPushButton* remove = Button("Remove", "removeWatchpoint", watchBox);
    watchGrid->addWidget(watchList, 0, 0, 1, 4);
    watchGrid->addWidget(watchFirst, 1, 0, 1, 2);
    watchGrid->addWidget(watchLast, 1, 2, 1, 2);
    watchGrid->addWidget(watchReads, 2, 0);
    watchGrid->addWidget(watchWrites, 2, 1);
    watchGrid->addWidget(add, 2, 2);
    watchGrid->addWidget(remove, 2, 3);

    auto* right = new QVBoxLayout;
    right->addWidget(registers);
    right->addWidget(flagBox);
    right->addWidget(breakOnInterrupt);
    right->addWidget(breakOnTrap);
    right->addWidget(watchBox);

    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 3);
    panes->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(status);
    layout->addLayout(panes);
    resize(860, 640);

    connect(pause, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.Pause(); }); });
    connect(resume, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.Continue(); }); });
    connect(step, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.Step(); }); });
    connect(stepOver, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.StepOver(); }); });
    connect(stepOut, &QPushButton::clicked, this, [this] { Act([](Debugger& d) { d.StepOut(); }); });
    connect(runTo, &QPushButton::clicked, this, [this] {
        const int line = disassembly->currentRow();
        if (Debugger* d = TheDebugger(); d && line >= 0) d->RunTo(firstLine + 2u * uint32_t(line));
        Refresh();
    });
    connect(breakpoint, &QPushButton::clicked, this, [this] { ToggleBreakpoint(disassembly->currentRow()); });
    connect(disassembly, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ToggleBreakpoint(row); });
    connect(registers, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling) RegisterEdited(item->row());
    });
    connect(breakOnInterrupt, &QCheckBox::toggled, this, [this](bool on) {
        if (Debugger* d = filling ? nullptr : TheDebugger()) d->SetBreakOnInterrupt(on);
    });
    connect(breakOnTrap, &QCheckBox::toggled, this, [this](bool on) {
        if (Debugger* d = filling ? nullptr : TheDebugger()) d->SetBreakOnTrap(on);
    });
    connect(add, &QPushButton::clicked, this, [this] { AddWatchpoint(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveWatchpoint(); });
    connect(goTo, &QLineEdit::returnPressed, this, [this] {
        BoardMachine* board = Board();
        uint32_t address;
        if (ParseAddress(goTo->text(), board ? &board->cpu : nullptr, address)) ShowAddress(address & ~1u);
    });
}

// Made on first use: a debugger with nothing set costs the board nothing.
Debugger* DebuggerWindow::TheDebugger() const {
    BoardMachine* board = Board();
    return board ? board->Debug() : nullptr;
}

void DebuggerWindow::Act(void (*action)(Debugger&)) {
    if (Debugger* d = TheDebugger()) action(*d);
    Refresh();
}

void DebuggerWindow::ShowAddress(uint32_t address) {
    firstLine = address;
    follow = false;
    if (BoardMachine* board = Board()) FillDisassembly(*board);
}

int DebuggerWindow::LineOf(uint32_t address) const {
    const uint32_t offset = address - firstLine;
    return (offset & 1) == 0 && offset / 2 < uint32_t(LINES) ? int(offset / 2) : -1;
}

void DebuggerWindow::ToggleBreakpoint(int line) {
    Debugger* d = TheDebugger();
    BoardMachine* board = Board();
    if (!d || !board || line < 0) return;
    const uint32_t address = firstLine + 2u * uint32_t(line);
    d->SetBreakpoint(address, !d->HasBreakpoint(address));
    FillDisassembly(*board);
}

void DebuggerWindow::Update(BoardMachine* board) {
    Debugger* d = board ? board->Debug() : nullptr;
    const bool stopped = d && d->Stopped();
    pause->setEnabled(d && !stopped);
    for (QPushButton* b : {resume, step, stepOver, stepOut, runTo}) b->setEnabled(stopped);
    breakpoint->setEnabled(d != nullptr);
    if (!d) {
        status->setText("No romset running");
        shownBoard = nullptr;
        return;
    }
    // A held board stands still: what is shown stays, edits included, until the next stop.
    if (stopped && board == shownBoard && d->StopCount() == shownStops) return;
    if (stopped && d->StopCount() != shownStops) follow = true;
    shownBoard = board;
    shownStops = stopped ? d->StopCount() : ~0ull;
    status->setText(stopped ? StopText(*d) : QString("Running"));
    const uint32_t pc = board->cpu.PC;
    if (follow && (LineOf(pc) < 4 || LineOf(pc) > LINES - 8)) firstLine = pc - 2u * CONTEXT_LINES;
    FillDisassembly(*board);
    FillRegisters(*board);
    FillWatchpoints(*d);
}

void DebuggerWindow::FillDisassembly(BoardMachine& board) {
    Debugger& d = *board.Debug();
    filling = true;
    const int current = LineOf(board.cpu.PC);
    for (int line = 0; line < LINES; ++line) {
        const uint32_t address = firstLine + 2u * uint32_t(line);
        const uint16_t opcode = uint16_t(d.Peek8(address) | d.Peek8(address + 1) << 8);
        disassembly->setItem(line, 0, Cell(d.HasBreakpoint(address) ? "\u25CF" : ""));
        disassembly->setItem(line, 1, Cell(HexWord(address)));
        disassembly->setItem(line, 2, Cell(QString("%1").arg(opcode, 4, 16, QChar('0'))));
        disassembly->setItem(line, 3,
                             Cell(QString::fromStdString(se3208::DisassembleOne(opcode, address))));
        const QColor shade = line == current ? QColor(255, 236, 150) : QColor(Qt::transparent);
        for (int column = 0; column < 4; ++column) disassembly->item(line, column)->setBackground(shade);
    }
    if (current >= 0 && d.Stopped()) disassembly->selectRow(current);
    filling = false;
}

void DebuggerWindow::FillRegisters(BoardMachine& board) {
    const bool editable = board.Debug()->Stopped();
    filling = true;
    for (int row = 0; row < REGISTER_ROWS; ++row)
        registers->setItem(row, 0, Cell(HexWord(board.cpu.Word(row)), editable));
    for (int i = 0; i < 7; ++i) {
        flags[i]->setChecked(board.cpu.SR & FLAG_BITS[i].mask);
        flags[i]->setEnabled(editable);
    }
    breakOnInterrupt->setChecked(board.Debug()->BreakOnInterrupt());
    breakOnTrap->setChecked(board.Debug()->BreakOnTrap());
    filling = false;
}

void DebuggerWindow::FillWatchpoints(const Debugger& debugger) {
    const int selected = watchList->currentRow();
    watchList->clear();
    for (const Watchpoint& w : debugger.Watchpoints()) {
        QString kinds = w.reads && w.writes ? "reads, writes" : w.reads ? "reads" : "writes";
        watchList->addItem(QString("%1-%2  %3").arg(HexWord(w.first), HexWord(w.last), kinds));
    }
    if (selected < watchList->count()) watchList->setCurrentRow(selected);
}

void DebuggerWindow::RegisterEdited(int row) {
    BoardMachine* board = Board();
    if (!board || row < 0 || row >= REGISTER_ROWS || !board->Debug()->Stopped()) return;
    uint32_t value;
    if (ParseAddress(registers->item(row, 0)->text(), nullptr, value)) board->cpu.Word(row) = value;
    // The PC may have moved, SR's flags with it.
    if (LineOf(board->cpu.PC) < 0) firstLine = board->cpu.PC - 2u * CONTEXT_LINES;
    FillRegisters(*board);
    FillDisassembly(*board);
}

void DebuggerWindow::FlagToggled(int index, bool on) {
    BoardMachine* board = Board();
    if (filling || !board || !board->Debug()->Stopped()) return;
    if (on)
        board->cpu.SR |= FLAG_BITS[index].mask;
    else
        board->cpu.SR &= ~FLAG_BITS[index].mask;
    FillRegisters(*board);
}

void DebuggerWindow::AddWatchpoint() {
    Debugger* d = TheDebugger();
    BoardMachine* board = Board();
    uint32_t first, last;
    if (!d || !ParseAddress(watchFirst->text(), &board->cpu, first)) return;
    if (watchLast->text().trimmed().isEmpty())
        last = first;
    else if (!ParseAddress(watchLast->text(), &board->cpu, last))
        return;
    if (last < first) std::swap(first, last);
    std::vector<Watchpoint> list = d->Watchpoints();
    list.push_back({first, last, watchReads->isChecked(), watchWrites->isChecked()});
    d->SetWatchpoints(list);
    FillWatchpoints(*d);
}

void DebuggerWindow::RemoveWatchpoint() {
    Debugger* d = TheDebugger();
    const int row = watchList->currentRow();
    if (!d || row < 0 || row >= int(d->Watchpoints().size())) return;
    std::vector<Watchpoint> list = d->Watchpoints();
    list.erase(list.begin() + row);
    d->SetWatchpoints(list);
    FillWatchpoints(*d);
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
    if (Debugger* d = TheDebugger()) d->Continue();
    DebugToolWindow::closeEvent(event);
}
