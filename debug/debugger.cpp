#include "debug/debugger.h"

#include <algorithm>

#include "cpu/instruction_table.h"
#include "cpu/se3208_cpu.h"

namespace {

se3208::Family FamilyOf(uint16_t opcode) {
    const se3208::InstructionForm* form = se3208::FindForm(opcode);
    return form ? form->family : se3208::Family::None;
}

// A POP that takes PC: a return from a call, an interrupt or a TRAP.
bool IsReturn(uint16_t opcode) { return FamilyOf(opcode) == se3208::Family::Pop && (opcode & 0x400); }

bool IsCall(uint16_t opcode) {
    const se3208::Family family = FamilyOf(opcode);
    return family == se3208::Family::Call || family == se3208::Family::Callr;
}

}  // namespace

Debugger::Debugger(Se3208Cpu& c, AddressSpace& space) : cpu(c), watch(space) { cpu.debug = this; }

Debugger::~Debugger() {
    cpu.debug = nullptr;
    cpu.debugChecks = false;
}

void Debugger::Arm() {
    watch.LogAccesses(!quiet && TraceWrites());
    cpu.debugChecks = !quiet && (holding || pauseRequested || mode != Mode::Run || !breakpoints.empty() ||
                                 watch.Active() || TraceWrites() || breakOnTrap);
}

void Debugger::SetQuiet(bool on) {
    quiet = on;
    WatchHit forgotten;
    watch.TakeHit(forgotten);
    Arm();
}

void Debugger::Pause() {
    if (holding) return;
    pauseRequested = true;
    Arm();
}

void Debugger::Resume(Mode how) {
    if (!holding) return;
    holding = false;
    mode = how;
    resuming = true;
    resumePc = cpu.PC;
    Arm();
}

void Debugger::Continue() { Resume(Mode::Run); }
void Debugger::Step() { Resume(Mode::Step); }

void Debugger::StepOver() {
    if (!holding) return;
    if (!IsCall(Fetch(cpu))) return Step();
    target = cpu.PC + 2;
    stepSp = cpu.SP;
    Resume(Mode::StepOver);
}

void Debugger::StepOut() {
    if (!holding) return;
    stepSp = cpu.SP;
    Resume(Mode::StepOut);
}

void Debugger::RunTo(uint32_t address) {
    if (!holding) return;
    target = address;
    Resume(Mode::RunTo);
}

void Debugger::SetBreakpoint(uint32_t address, bool set) {
    if (set)
        breakpoints.insert(address);
    else
        breakpoints.erase(address);
    std::fill(breakFilter.begin(), breakFilter.end(), 0);
    for (uint32_t a : breakpoints) {
        const uint32_t bit = FilterBit(a);
        breakFilter[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    Arm();
}

void Debugger::SetWatchpoints(const std::vector<Watchpoint>& list) {
    watch.Set(list);
    Arm();
}

void Debugger::SetBreakOnInterrupt(bool on) { breakOnInterrupt = on; }

void Debugger::SetBreakOnTrap(bool on) {
    breakOnTrap = on;
    Arm();
}

bool Debugger::StartTrace(const char* path, bool append) {
    const bool opened = trace.Open(path, append);
    Arm();
    return opened;
}

bool Debugger::StopTrace(std::string& failure) {
    const bool written = trace.Close(failure);
    Arm();
    return written;
}

void Debugger::TraceFrame(uint64_t frame, bool traced) {
    trace.Flush();
    traceHeld = !traced;
    Arm();
    if (TraceWrites()) trace.Frame(frame);
}

uint32_t Debugger::Peek32(uint32_t address) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v |= uint32_t(Peek8(address + i)) << (8 * i);
    return v;
}

bool Debugger::Hold(StopReason reason, uint32_t vector) {
    holding = true;
    pauseRequested = false;
    mode = Mode::Run;
    lastStop = {};
    lastStop.reason = reason;
    lastStop.pc = cpu.PC;
    lastStop.vector = vector;
    ++stops;
    Arm();
    return true;
}

bool Debugger::HoldForHit(const WatchHit& hit, uint32_t accessPc) {
    Hold(StopReason::Watchpoint);
    lastStop.hit = hit;
    lastStop.accessPc = accessPc;
    return true;
}

bool Debugger::BeforeInstruction(Se3208Cpu& c) {
    if (holding) return true;
    if (pauseRequested) return Hold(StopReason::Pause);
    const bool resumed = resuming && c.PC == resumePc;
    resuming = false;
    if (!resumed) {
        if (MayBreakAt(c.PC) && breakpoints.count(c.PC)) return Hold(StopReason::Breakpoint);
        if (mode == Mode::RunTo && c.PC == target) return Hold(StopReason::RunTo);
        if (mode == Mode::StepOver && c.PC == target && c.SP >= stepSp) return Hold(StopReason::Step);
    }
    if (TraceWrites() || breakOnTrap) before = TracedRegisters::Of(c);
    if (TraceWrites()) watch.ClearLog();  // what the board did between instructions
    return false;
}

uint16_t Debugger::Fetch(Se3208Cpu& c) { return watch.Read16(c.PC); }

bool Debugger::AfterInstruction(Se3208Cpu& c, uint32_t pc, uint16_t opcode) {
    if (TraceWrites()) {
        trace.Instruction(pc, opcode, before, c, watch.Log());
        watch.ClearLog();
    }
    WatchHit hit;
    if (watch.TakeHit(hit)) return HoldForHit(hit, pc);
    // Taken only with interrupts enabled: it then left them disabled.
    if (breakOnTrap && FamilyOf(opcode) == se3208::Family::Trap && (before.word[8] & SR_I))
        return Hold(StopReason::Trap, opcode & 15);
    if (mode == Mode::Step) return Hold(StopReason::Step);
    // Out of the routine: its return leaves SP above where it stood inside it.
    if (mode == Mode::StepOut && IsReturn(opcode) && c.SP > stepSp) return Hold(StopReason::Step);
    return false;
}

void Debugger::InterruptEntered(Se3208Cpu& c, uint32_t vector) {
    if (quiet) return;
    if (TraceWrites()) {
        trace.Interrupt(vector, c, watch.Log());
        watch.ClearLog();
    }
    resuming = false;
    WatchHit hit;
    if (watch.TakeHit(hit)) {
        HoldForHit(hit, c.PC);
        return;
    }
    if (breakOnInterrupt || mode == Mode::Step) Hold(StopReason::Interrupt, vector);
}
