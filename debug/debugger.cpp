/*
 * Decides, around the instructions the processor runs, whether to hold it there, and meanwhile
 * keeps the call stack, the trace, the profile and the hit counts. Requests such as a step, a
 * pause or a breakpoint only change state and then call Arm, which works out whether the processor
 * has to ask at all. BeforeInstruction makes the stops that come ahead of an instruction,
 * AfterInstruction those that need its effect, and InterruptEntered those of an interrupt entry.
 * All stops go through Hold, which ends the mode under way, and Resume lets the processor go
 * again. A run to an instruction count takes its own short way through the same hooks and leaves
 * hit counts, trace and call stack alone.
 */
#include "debug/debugger.h"

#include <algorithm>
#include <cctype>

#include "cpu/instruction_table.h"
#include "cpu/se3208_cpu.h"

namespace {

// The most frames the call stack keeps (a runaway recursion drops its oldest).
constexpr size_t MAX_CALL_FRAMES = 1024;

// A register's word number by its name (r0-r7 and the named words), or -1.
int WordNamed(const std::string& name) {
    for (int i = 0; i < 12; ++i) {
        const char* word = se3208::kWordNames[i];
        // Only the given name is lowered, so "R3" finds "r3". The cast matters: tolower is
        // undefined for a negative char.
        size_t n = 0;
        while (word[n] && n < name.size() && std::tolower(uint8_t(name[n])) == word[n]) ++n;
        // Both have to end here: "r1x" matches all of "r1" but has a character left, and "r" ends
        // before the word does.
        if (!word[n] && n == name.size()) return i;
    }
    return -1;
}

// What an instruction does to the flow that the debugger follows (the call stack, step out,
// break on TRAP).
enum class CallFlow : uint8_t { None, Call, Return, Trap };

// Every opcode's, looked up once: the debugger asks after every instruction it looks at.
const uint8_t* CallFlows() {
    static const std::vector<uint8_t> flows = [] {
        // One byte for each of the 65536 values of a 16-bit opcode, so FlowOf can index it without
        // a range check. The table never changes after this, which keeps the pointer handed out
        // valid.
        std::vector<uint8_t> table(1u << 16, uint8_t(CallFlow::None));
        for (uint32_t op = 0; op < table.size(); ++op) {
            const se3208::InstructionForm* form = se3208::FindForm(uint16_t(op));
            const se3208::Family family = form ? form->family : se3208::Family::None;
            CallFlow flow = CallFlow::None;
            if (family == se3208::Family::Call || family == se3208::Family::Callr) flow = CallFlow::Call;
            // A POP that takes PC: a return from a call, an interrupt or a TRAP.
            if (family == se3208::Family::Pop && (op & 0x400)) flow = CallFlow::Return;
            if (family == se3208::Family::Trap) flow = CallFlow::Trap;
            table[op] = uint8_t(flow);
        }
        return table;
    }();
    return flows.data();
}

CallFlow FlowOf(uint16_t opcode) { return CallFlow(CallFlows()[opcode]); }

}  // namespace

// The processor and the lookups below keep pointers to this object, so it must stay where it is,
// and the processor must outlive it because the destructor writes to it.
Debugger::Debugger(Se3208Cpu& c, AddressSpace& space) : cpu(c), watch(space) {
    cpu.debug = this;
    trace.SetSymbols(&symbols);
    flows = CallFlows();
    // Registers are tried first, so a symbol that has a register's name cannot be reached in a
    // condition. The values are read at each call, not when the condition is parsed.
    lookupName = [this](const std::string& name, int64_t& v) {
        const int word = WordNamed(name);
        uint32_t symbol = 0;
        if (word >= 0)
            v = cpu.Word(unsigned(word));
        else if (symbols.Find(name, symbol))
            v = symbol;
        else
            return false;
        return true;
    };
    // Puts the bytes together lowest first: 0x12 then 0x04 read with width 2 give 0x0412. Width
    // may be 4 at most, since a shift by 32 bits is undefined. Reading through Peek8 keeps a
    // condition from setting off a watchpoint itself.
    readMemory = [this](uint32_t address, int width) {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= uint32_t(Peek8(address + uint32_t(i))) << (8 * i);
        return v;
    };
}

Debugger::~Debugger() {
    cpu.debug = nullptr;
    cpu.debugChecks = false;
}

// Has to run after every change to anything it reads, or the processor goes on asking for nothing
// or runs past a stop. A disabled breakpoint still counts as one set. The break on interrupt entry
// is not among the conditions, because InterruptEntered tests it by itself.
void Debugger::Arm() {
    watch.LogAccesses(!quiet && TraceWrites());
    const bool armed = !quiet && (holding || pauseRequested || mode != Mode::Run || !breakpoints.empty() ||
                                  watch.Active() || TraceWrites() || breakOnTrap || profiling);
    // Calls made while nobody looked are not on the stack.
    if (!armed) looked = false;
    cpu.debugChecks = armed;
}

// A hit left over is dropped both on the way in and on the way out, so an access made while quiet
// cannot stop the first instruction looked at afterwards. Quiet outweighs everything else in Arm,
// even a hold.
void Debugger::SetQuiet(bool on) {
    quiet = on;
    WatchHit forgotten;
    watch.TakeHit(forgotten);
    Arm();
}

// Only leaves a request: BeforeInstruction turns it into the stop, so PC is then at an instruction
// that has not run yet.
void Debugger::Pause() {
    if (holding) return;
    pauseRequested = true;
    Arm();
}

// Remembers where the processor stood, so that the breakpoint there is passed once. Without it,
// Continue from a breakpoint at 0x412 would stop at 0x412 again with nothing run.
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

// A call at 0x412 returns to 0x414, so that address becomes the target. SP is kept as well,
// because a recursive call can reach 0x414 deeper in the stack, before the call stepped over has
// returned. A breakpoint met inside ends the step, since Hold sets the mode back to Run.
void Debugger::StepOver() {
    if (!holding) return;
    if (FlowOf(Fetch(cpu)) != CallFlow::Call) return Step();
    target = cpu.PC + 2;
    stepSp = cpu.SP;
    Resume(Mode::StepOver);
}

// AfterInstruction ends this at a return that leaves SP above the value kept here. From SP 0x1000,
// a nested call goes down to 0xffc and its return comes back to 0x1000, which is not above, so
// only the routine's own return counts. An interrupt handler's return is passed over in the same
// way.
void Debugger::StepOut() {
    if (!holding) return;
    stepSp = cpu.SP;
    Resume(Mode::StepOut);
}

// When the address is where the processor already stands, it runs on and stops the next time it
// gets there, because the first instruction after a resume is not checked.
void Debugger::RunTo(uint32_t address) {
    if (!holding) return;
    target = address;
    Resume(Mode::RunTo);
}

// Built anew each time because addresses share bits: 0x412 and 0x20412 both fall on bit 521 (word
// 8, bit 9), so clearing the bit for one could hide the other. Only enabled breakpoints set bits.
// Arm follows since the set may have become empty or stopped being so.
void Debugger::FillBreakFilter() {
    std::fill(breakFilter.begin(), breakFilter.end(), 0);
    for (const auto& [address, b] : breakpoints) {
        if (!b.enabled) continue;
        const uint32_t bit = FilterBit(address);
        breakFilter[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    Arm();
}

// Setting one over an existing breakpoint starts afresh: its condition, hit count and counted hits
// are gone.
void Debugger::SetBreakpoint(uint32_t address, bool set) {
    if (set) {
        Breakpoint b;
        b.address = address;
        breakpoints[address] = b;
    } else {
        breakpoints.erase(address);
    }
    FillBreakFilter();
}

// The condition is parsed before the map is touched, which is what leaves the old breakpoint whole
// on failure. The hits come from the caller's copy, but its parsed condition is replaced by the
// one made here.
bool Debugger::SetBreakpoint(const Breakpoint& breakpoint, std::string& error) {
    Condition condition;
    if (!Parse(breakpoint.condition, condition, error)) return false;
    Breakpoint& b = breakpoints[breakpoint.address] = breakpoint;
    b.parsed = std::move(condition);
    FillBreakFilter();
    return true;
}

// The hits counted so far stay, so a breakpoint enabled again goes on counting from there.
void Debugger::EnableBreakpoint(uint32_t address, bool on) {
    auto it = breakpoints.find(address);
    if (it == breakpoints.end()) return;
    it->second.enabled = on;
    FillBreakFilter();
}

bool Debugger::SetWatchpoints(const std::vector<Watchpoint>& list, std::string& error) {
    // All conditions are parsed before the watch is changed, so a bad one in the middle leaves the
    // old set as it was.
    std::vector<Condition> conditions(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (!Parse(list[i].condition, conditions[i], error)) return false;
    watch.Set(list);
    // The watch keeps those that watch something, in order: their conditions with them.
    watchConditions.clear();
    // Walks both lists together. If A, B and C were given and the watch dropped B, A takes
    // condition 0, then next skips 1 and C takes 2. This needs the kept ones to be equal to the
    // given ones and in the same order, or next would run past the end.
    size_t next = 0;
    for (const Watchpoint& w : watch.Watchpoints()) {
        while (!(list[next] == w)) ++next;
        watchConditions.push_back(conditions[next++]);
    }
    watchHits.assign(watch.Watchpoints().size(), 0);
    Arm();
    return true;
}

// When a condition does not parse, the watchpoints set before stay and the reason is dropped.
void Debugger::SetWatchpoints(const std::vector<Watchpoint>& list) {
    std::string error;
    SetWatchpoints(list, error);
}

// Text without any token succeeds and leaves the condition null, which Holds takes as true and
// Evaluate refuses. On failure the condition is null too, so the result has to be checked.
bool Debugger::Parse(const std::string& text, Condition& condition, std::string& error) const {
    condition.reset();
    std::vector<expr::Token> tokens;
    if (!expr::Tokenize(text, tokens, error)) return false;
    if (tokens[0].kind == expr::Token::END) return true;  // none
    size_t pos = 0;
    std::unique_ptr<expr::Expr> e = expr::ParseExpression(tokens, pos, error);
    if (!e) return false;
    // An expression may end before the text does: in "r0 r1" the second name is left over and is
    // reported.
    if (tokens[pos].kind != expr::Token::END) {
        error = "unexpected '" + tokens[pos].text + "'";
        return false;
    }
    // Every name must be known now: a typing error should not read as a condition never true.
    const std::string unknown = UnknownName(*e);
    if (!unknown.empty()) {
        error = "unknown name '" + unknown + "'";
        return false;
    }
    condition = std::move(e);
    return true;
}

// Goes through the tree depth first and returns the first name that is neither register nor
// symbol, or an empty string when all are known.
std::string Debugger::UnknownName(const expr::Expr& e) const {
    int64_t value;
    if (e.kind == expr::Expr::SYM && !lookupName(e.name, value)) return e.name;
    for (const expr::Expr* inner : {e.a.get(), e.b.get()}) {
        if (!inner) continue;
        std::string name = UnknownName(*inner);
        if (!name.empty()) return name;
    }
    return {};
}

// A name that was known to Parse can be gone by now, as SetSymbols replaces the whole table, so an
// undefined name counts as a failure here.
bool Debugger::EvaluateTree(const expr::Expr& e, int64_t& value, std::string& undefined,
                            std::string& error) const {
    return expr::Evaluate(e, lookupName, cpu.PC, value, undefined, error, &readMemory) && undefined.empty();
}

bool Debugger::Evaluate(const std::string& text, int64_t& value, std::string& error) const {
    Condition condition;
    if (!Parse(text, condition, error)) return false;
    if (!condition) {
        error = "nothing to evaluate";
        return false;
    }
    std::string undefined;
    return EvaluateTree(*condition, value, undefined, error);
}

// A condition that cannot be evaluated now (a division by zero) does not hold.
bool Debugger::Holds(const Condition& condition) const {
    if (!condition) return true;
    int64_t value = 0;
    std::string undefined, error;
    return EvaluateTree(*condition, value, undefined, error) && value != 0;
}

// The filter bit only says that a breakpoint may be here; the map decides. Call it once per
// arrival, because it counts: with hitCount 3 the first two arrivals pass, and the third and every
// later one stop.
bool Debugger::BreaksAt(uint32_t pc) {
    auto it = breakpoints.find(pc);
    if (it == breakpoints.end() || !it->second.enabled) return false;
    Breakpoint& b = it->second;
    if (!Holds(b.parsed)) return false;
    ++b.hits;
    return b.hits >= b.hitCount;
}

bool Debugger::WatchHolds(const WatchHit& hit) const {
    return hit.watchpoint >= watchConditions.size() || Holds(watchConditions[hit.watchpoint]);
}

bool Debugger::WatchStops(const WatchHit& hit) {
    // A hit whose index has no condition entry has no counter either, so it stops at once rather
    // than index past the lists.
    if (hit.watchpoint >= watchConditions.size()) return true;
    if (!WatchHolds(hit)) return false;
    const uint32_t hits = ++watchHits[hit.watchpoint];
    return hits >= watch.Watchpoints()[hit.watchpoint].hitCount;
}

uint64_t Debugger::InstructionsRun() const { return cpu.retired; }
void Debugger::SetInstructionsRun(uint64_t count) { cpu.retired = count; }

// The hits vector is written to until the count is reached, so it has to live that long. The mode
// has to be set before Arm, which then finds the trace not writing.
void Debugger::RunToInstruction(uint64_t count, StopReason reason, std::vector<uint64_t>* hits) {
    holding = false;
    pauseRequested = false;
    resuming = false;
    mode = Mode::RunToCount;
    countTarget = count;
    countReason = reason;
    countHits = hits;
    WatchHit forgotten;
    watch.TakeHit(forgotten);
    Arm();
}

bool Debugger::CountBefore(const Se3208Cpu& c) {
    // A count already reached holds at once, with nothing run. The pointer to the hits is dropped
    // here, as the caller's vector may not outlive the run.
    if (c.retired >= countTarget) {
        countHits = nullptr;
        return Hold(countReason);
    }
    if (countHits && MayBreakAt(c.PC)) {
        auto it = breakpoints.find(c.PC);
        // The count noted is that of the instructions before this one: a breakpoint reached after
        // 500 of them notes 500, and a run to 500 stops right in front of it. BreaksAt is not
        // used, since it would count a hit.
        if (it != breakpoints.end() && it->second.enabled && Holds(it->second.parsed))
            countHits->push_back(c.retired);
    }
    return false;
}

void Debugger::CountAfter(const Se3208Cpu& c) {
    WatchHit hit;
    // TakeHit comes first so that a hit is used up even when none are being noted.
    if (watch.TakeHit(hit) && countHits && WatchHolds(hit)) countHits->push_back(c.retired);
}

// Turning it on while it is on keeps the profile gathered. The count restarts here, so the first
// frame entry holds only what ran from now on.
void Debugger::SetProfiling(bool on) {
    if (on && !profiling) profile.Clear();
    profiling = on;
    frameStartCount = cpu.retired;
    Arm();
}

void Debugger::FrameStarts() {
    if (profiling) {
        profile.frameInstructions.push_back(uint32_t(cpu.retired - frameStartCount));
        if (profile.frameInstructions.size() > Profile::FRAMES) profile.frameInstructions.pop_front();
    }
    // Moves on even with the profiler off, so the start is that of the current frame whenever it
    // is needed.
    frameStartCount = cpu.retired;
}

// The frames belong to the state that was replaced, so the stack starts empty and counts as
// complete again.
void Debugger::StateReplaced(StopReason reason) {
    callStack.clear();
    callStackPartial = false;
    looked = true;
    if (holding) Hold(reason);
}

// No Arm is needed, as it does not read this flag.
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

// What was gathered is flushed first, as it belongs to the frame before. traceHeld has to change
// before Arm and the test below, since TraceWrites depends on it.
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

// Always returns true, so the hooks can return it as their answer to the processor. Clearing
// lastStop keeps an earlier watchpoint's access out of a later stop, and Arm comes last because it
// reads the flags changed here.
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
    // Has to come first: Hold clears lastStop, and with it the two fields filled in below.
    Hold(StopReason::Watchpoint);
    lastStop.hit = hit;
    lastStop.accessPc = accessPc;
    return true;
}

// True tells the processor not to run the instruction. A run to a count branches off before the
// pause and breakpoint tests, so neither can stop it.
bool Debugger::BeforeInstruction(Se3208Cpu& c) {
    if (holding) return true;
    if (mode == Mode::RunToCount) return CountBefore(c);
    if (pauseRequested) return Hold(StopReason::Pause);
    // Good for one instruction only: the flag falls whether or not PC is still where the stop was,
    // so a loop back to the same breakpoint stops again.
    const bool resumed = resuming && c.PC == resumePc;
    resuming = false;
    if (!resumed) {
        if (MayBreakAt(c.PC) && BreaksAt(c.PC)) return Hold(StopReason::Breakpoint);
        if (mode == Mode::RunTo && c.PC == target) return Hold(StopReason::RunTo);
        // A lower SP means that a recursive call got here, not the return that the step waits for.
        if (mode == Mode::StepOver && c.PC == target && c.SP >= stepSp) return Hold(StopReason::Step);
    }
    // The instruction may change these registers, so they are kept now for the trace and for the
    // test of SR after a TRAP.
    if (TraceWrites() || breakOnTrap) before = TracedRegisters::Of(c);
    if (TraceWrites()) watch.ClearLog();  // what the board did between instructions
    return false;
}

uint16_t Debugger::Fetch(Se3208Cpu& c) { return watch.Read16(c.PC); }

// The calls the processor made and the returns from them: a return takes off every frame
// whose stack it left (SP above the frame's).
void Debugger::TrackCalls(const Se3208Cpu& c, uint32_t pc, uint8_t flowOfOpcode) {
    if (!looked) {
        // It ran unlooked at: what it called meanwhile is not known.
        looked = true;
        // Stays set until StateReplaced clears it, since frames missed cannot be found again
        // later.
        callStackPartial = true;
    }
    const CallFlow flow = CallFlow(flowOfOpcode);
    if (flow == CallFlow::Call) {
        if (callStack.size() == MAX_CALL_FRAMES) callStack.erase(callStack.begin());
        // SP is taken with the return address already pushed. A call from SP 0x1000 records 0xffc,
        // and the return to 0x1000 is above that, so the frame goes. A return that unwinds several
        // routines at once takes all their frames off.
        callStack.push_back({pc, c.PC, pc + 2, c.SP, false, 0});
    } else if (flow == CallFlow::Return) {
        while (!callStack.empty() && c.SP > callStack.back().sp) callStack.pop_back();
    }
}

// Trace, profile and call stack are brought up to date before any test that may stop, so a stop
// shows them with this instruction included. The watchpoint test comes before the step test, so a
// step that touches one is reported as a watchpoint.
bool Debugger::AfterInstruction(Se3208Cpu& c, uint32_t pc, uint16_t opcode) {
    if (mode == Mode::RunToCount) {
        CountAfter(c);
        looked = false;  // the calls of a run again are not followed
        return false;
    }
    if (TraceWrites()) {
        trace.Instruction(pc, opcode, before, c, watch.Log());
        watch.ClearLog();
    }
    // Samples the address of one instruction in every SAMPLE_EVERY, starting the countdown again
    // each time.
    if (profiling && --sampleCountdown == 0) {
        sampleCountdown = Profile::SAMPLE_EVERY;
        ++profile.samples[pc];
        ++profile.sampleCount;
    }
    // Most instructions neither call nor return: they pass with one look.
    const uint8_t flow = flows[opcode];
    // After a stretch not looked at, even a plain instruction has to go through TrackCalls, which
    // marks the stack partial.
    if (flow || !looked) TrackCalls(c, pc, flow);
    if (watch.HasHit()) {
        WatchHit hit;
        watch.TakeHit(hit);
        if (WatchStops(hit)) return HoldForHit(hit, pc);
    }
    // Taken only with interrupts enabled: it then left them disabled.
    if (breakOnTrap && FlowOf(opcode) == CallFlow::Trap && (before.word[8] & SR_I))
        return Hold(StopReason::Trap, opcode & 15);
    if (mode == Mode::Step) return Hold(StopReason::Step);
    // Out of the routine: its return leaves SP above where it stood inside it.
    if (mode == Mode::StepOut && FlowOf(opcode) == CallFlow::Return && c.SP > stepSp)
        return Hold(StopReason::Step);
    return false;
}

void Debugger::InterruptEntered(Se3208Cpu& c, uint32_t vector) {
    if (quiet) return;
    // Looks only for a hit made by the pushes of the entry; no frame is added and nothing stops
    // here.
    if (mode == Mode::RunToCount) return CountAfter(c);
    if (TraceWrites()) {
        trace.Interrupt(vector, c, watch.Log());
        watch.ClearLog();
    }
    // The handler runs first, so a breakpoint at the place resumed from stops the processor when
    // the handler returns there.
    resuming = false;
    if (cpu.debugChecks) {
        // The entry pushed PC and SR: the return address is the word above SR.
        if (callStack.size() == MAX_CALL_FRAMES) callStack.erase(callStack.begin());
        // With SP at 0xff8 after the entry, SR is at 0xff8 and the return address at 0xffc. It
        // serves as callPc too, being the instruction that the interrupt came before.
        const uint32_t returnAddress = Peek32(c.SP + 4);
        callStack.push_back({returnAddress, c.PC, returnAddress, c.SP, true, vector});
    }
    WatchHit hit;
    if (watch.TakeHit(hit) && WatchStops(hit)) {
        HoldForHit(hit, c.PC);
        return;
    }
    // There is no result to return, so the hold shows in Holding and at the next
    // BeforeInstruction. A single step ends at the handler's first instruction, while step over
    // and step out run through the handler.
    if (breakOnInterrupt || mode == Mode::Step) Hold(StopReason::Interrupt, vector);
}

namespace {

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
    case StopReason::StepBack:
        return "step back";
    case StopReason::ReverseContinue:
        return "reverse continue, at the last breakpoint or watchpoint hit";
    case StopReason::Reset:
        return "reset";
    case StopReason::StateLoaded:
        return "state loaded";
    }
    return "";
}

// "0x00000412", with " (label+0x4)" when a label is near.
std::string Where(const Debugger& debugger, uint32_t address) {
    char text[16];
    // Ten characters and the end mark, which fit the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08x", unsigned(address));
    const std::string label = debugger.Symbols().Describe(address);
    return label.empty() ? text : std::string(text) + " (" + label + ")";
}

}  // namespace

// Without labels, a 4-byte write reads "Stopped at 0x00000414: watchpoint, 32-bit write of
// 0x00000001 at 0x00001000 by 0x00000412": the first address is the next instruction to run, the
// last the one that made the access. An interrupt's vector is given in hexadecimal, a TRAP's
// number in decimal.
std::string StopText(const Debugger& debugger) {
    const StopInfo& stop = debugger.LastStop();
    std::string text = "Stopped at " + Where(debugger, stop.pc) + ": " + ReasonText(stop.reason);
    char detail[96];
    if (stop.reason == StopReason::Interrupt) {
        std::snprintf(detail, sizeof detail, " (vector 0x%x)", unsigned(stop.vector));
        text += detail;
    }
    if (stop.reason == StopReason::Trap) text += " " + std::to_string(stop.vector);
    if (stop.reason == StopReason::Watchpoint) {
        const WatchHit& hit = stop.hit;
        std::snprintf(detail, sizeof detail, ", %d-bit %s of 0x%08x at 0x%08x by ", hit.width * 8,
                      hit.write ? "write" : "read", unsigned(hit.value), unsigned(hit.address));
        text += detail;
        text += (hit.dma ? "DMA, started by " : "") + Where(debugger, stop.accessPc);
    }
    return text;
}
