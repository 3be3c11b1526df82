#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/expression.h"
#include "cpu/cpu_debug_hook.h"
#include "cpu/symbol_table.h"
#include "debug/address_watch.h"
#include "debug/profile.h"
#include "debug/trace_writer.h"

class AddressSpace;
class Se3208Cpu;

enum class StopReason : uint8_t {
    None,             // never stopped
    Pause,            // Pause
    Breakpoint,       // before an instruction with a breakpoint
    Step,             // a step, step over or step out is done
    RunTo,            // before the instruction run to
    Watchpoint,       // after the instruction (or interrupt entry) whose access touched one
    Interrupt,        // an interrupt was entered: PC is at its handler
    Trap,             // a TRAP was taken: PC is at its handler
    Reset,            // the machine was reset while held
    StateLoaded,      // a state was loaded while held
    StepBack,         // Step Back: before the last instruction that ran
    ReverseContinue,  // Reverse Continue: where the last breakpoint or watchpoint hit stopped it
};

// A breakpoint: before the instruction at address runs, when enabled, its condition holds
// (none: always) and it has been reached so with the condition true hitCount times (0 and 1:
// the first time on).
struct Breakpoint {
    uint32_t address = 0;
    bool enabled = true;
    std::string condition = {};
    uint32_t hitCount = 0;
    uint32_t hits = 0;  // times reached with the condition true, counted by the debugger
    std::shared_ptr<const expr::Expr> parsed = {};  // the condition as the debugger parsed it
};

// One frame of the call stack, from a CALL or CALLR the processor made or an interrupt it
// entered: where it went and where it returns to.
struct CallFrame {
    uint32_t callPc = 0;  // the CALL's address; an interrupt: the instruction it came before
    uint32_t target = 0;  // the routine or the handler
    uint32_t returnAddress = 0;
    uint32_t sp = 0;  // SP inside, with the return address pushed
    bool interrupt = false;
    uint32_t vector = 0;  // an interrupt's vector number
};

struct StopInfo {
    StopReason reason = StopReason::None;
    uint32_t pc = 0;        // where the processor is held: the next instruction to run
    uint32_t vector = 0;    // Interrupt: the vector number; Trap: its number
    uint32_t accessPc = 0;  // Watchpoint: the instruction that made the access (the
                            // handler's address for the pushes of an interrupt entry), or
                            // that started the DMA transfer that made it (hit.dma)
    WatchHit hit;           // Watchpoint: the access
};

// The debugger of one processor on its address space: breakpoints, watchpoints, breaks on
// interrupt entry and on TRAP, pause, single step, step over a call, step out of a routine,
// run to an address, and the trace of every instruction executed.
//
// While a breakpoint, a watchpoint, a trace, the break on TRAP or a step is set, the processor
// asks the debugger before and after every instruction, running them one at a time; with none
// of them it runs its decoded blocks and never asks. A stop holds the processor where it
// stands: Run returns at once with what is left of its budget, and goes on from exactly there
// once Continue or a step lets it go, so a frame stopped inside runs on as it would have run
// without the stop.
class Debugger : public CpuDebugHook {
public:
    Debugger(Se3208Cpu& cpu, AddressSpace& space);
    ~Debugger() override;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Holds the processor before the next instruction it runs.
    void Pause();
    // These let a held processor go (they do nothing while it runs).
    void Continue();
    void Step();      // one instruction (stopping at an interrupt entered before it)
    void StepOver();  // one instruction; a CALL or CALLR up to its return
    void StepOut();   // up to the return from the routine that PC is in
    void RunTo(uint32_t address);
    bool Stopped() const { return holding; }
    const StopInfo& LastStop() const { return lastStop; }
    uint64_t StopCount() const { return stops; }  // one more at every stop

    // A plain breakpoint set or removed.
    void SetBreakpoint(uint32_t address, bool set);
    // A breakpoint set in place of the one at its address; false, with why in error, when its
    // condition does not parse (nothing is changed then).
    bool SetBreakpoint(const Breakpoint& breakpoint, std::string& error);
    void EnableBreakpoint(uint32_t address, bool on);
    // Whether one is set there, enabled or not.
    bool HasBreakpoint(uint32_t address) const { return breakpoints.count(address) != 0; }
    const std::map<uint32_t, Breakpoint>& Breakpoints() const { return breakpoints; }
    // The watchpoints in place of those set; false, with why in error, when a condition does
    // not parse (nothing is changed then).
    bool SetWatchpoints(const std::vector<Watchpoint>& list, std::string& error);
    void SetWatchpoints(const std::vector<Watchpoint>& list);
    const std::vector<Watchpoint>& Watchpoints() const { return watch.Watchpoints(); }
    // Times each watchpoint was hit with its condition true.
    const std::vector<uint32_t>& WatchpointHits() const { return watchHits; }

    // The symbols that conditions, Go to and the disassembly name addresses by.
    void SetSymbols(SymbolTable table) { symbols = std::move(table); }
    const SymbolTable& Symbols() const { return symbols; }
    // A condition's or an address's value now: registers (r0-r7, pc, sr, sp, er), symbols,
    // numbers, [address] reads; false with why in error.
    bool Evaluate(const std::string& text, int64_t& value, std::string& error) const;

    // The calls and interrupt entries not yet returned from, innermost last, as the processor
    // made them while the debugger looked at every instruction (something set); partial when
    // it ran before that without being looked at.
    const std::vector<CallFrame>& CallStack() const { return callStack; }
    bool CallStackPartial() const { return callStackPartial || !looked; }

    // Instructions the processor has run (not machine state: a snapshot loaded sets it with
    // SetInstructionsRun), by which Step Back and Reverse Continue find their place.
    uint64_t InstructionsRun() const;
    void SetInstructionsRun(uint64_t count);
    // Runs the processor on (a machine loaded from a snapshot, to run again what it ran),
    // looked at but stopped by nothing else and tracing nothing, until InstructionsRun is
    // `count`, and holds it there for `reason`. With `hits`, the counts at which an enabled
    // breakpoint or watchpoint whose condition held would have stopped it are noted there
    // meanwhile (hit counts are not counted for them).
    void RunToInstruction(uint64_t count, StopReason reason, std::vector<uint64_t>* hits = nullptr);

    // The profiler: while on, the processor runs looked at (about a tenth as fast) and the
    // profile gathers its frames' instruction counts and samples of where it was.
    void SetProfiling(bool on);
    bool Profiling() const { return profiling; }
    const Profile& TheProfile() const { return profile; }
    // A frame starts (the one before it ended): its instructions go into the profile.
    void FrameStarts();

    // The machine was reset or a state loaded while held: the processor stays held where it
    // now is, a new stop (so that the windows show it), with the call stack forgotten.
    void StateReplaced(StopReason reason);
    void SetBreakOnInterrupt(bool on);
    void SetBreakOnTrap(bool on);
    bool BreakOnInterrupt() const { return breakOnInterrupt; }
    bool BreakOnTrap() const { return breakOnTrap; }

    // The trace (see TraceWriter) from the next instruction on; false when the file cannot be
    // opened (errno says why).
    bool StartTrace(const char* path, bool append);
    // False, with why in failure, when a write of the trace failed.
    bool StopTrace(std::string& failure);
    bool Tracing() const { return trace.IsOpen(); }
    // A frame starts: what the trace gathered is written out, and the frame is traced from
    // its "frame N" line on, or not traced at all (which then costs nothing).
    void TraceFrame(uint64_t frame, bool traced);

    // While quiet, nothing stops the processor and nothing is traced: frames that were run
    // once already (rewind runs them again for their pictures) run as if nothing were set.
    // Accesses that touched a watchpoint meanwhile are forgotten.
    void SetQuiet(bool on);

    // Memory as the processor's byte accesses see it, unnoticed by the watchpoints (the board's
    // byte reads change nothing on any page). A poke is a byte write of the processor: on a
    // device page it is the device's.
    uint8_t Peek8(uint32_t address) const { return watch.Read8(address); }
    uint32_t Peek32(uint32_t address) const;
    void Poke8(uint32_t address, uint8_t value) { watch.Write8(address, value); }

    // The processor's questions.
    bool Holding() const override { return holding; }
    bool BeforeInstruction(Se3208Cpu& cpu) override;
    uint16_t Fetch(Se3208Cpu& cpu) override;
    bool AfterInstruction(Se3208Cpu& cpu, uint32_t pc, uint16_t opcode) override;
    void InterruptEntered(Se3208Cpu& cpu, uint32_t vector) override;

private:
    enum class Mode : uint8_t { Run, Step, StepOver, StepOut, RunTo, RunToCount };

    // A condition parsed once, evaluated at each hit.
    using Condition = std::shared_ptr<const expr::Expr>;

    Se3208Cpu& cpu;
    AddressWatch watch;
    TraceWriter trace;
    SymbolTable symbols;
    std::map<uint32_t, Breakpoint> breakpoints;
    std::vector<Condition> watchConditions;
    std::vector<uint32_t> watchHits;
    std::vector<CallFrame> callStack;
    bool callStackPartial = false;
    bool looked = true;              // the processor ran looked at since the call stack was last right
    const uint8_t* flows = nullptr;  // each opcode's effect on the call stack (debugger.cpp)
    // What a condition's names and [address] reads are, made once.
    expr::SymbolLookup lookupName;
    expr::MemoryRead readMemory;
    // A bit per halfword address modulo 128 KB, set where a breakpoint may be: most
    // instructions pass it with one look, the set asked only where the bit is set.
    static constexpr uint32_t BREAK_FILTER_BITS = 1u << 16;
    std::vector<uint64_t> breakFilter = std::vector<uint64_t>(BREAK_FILTER_BITS / 64);
    bool breakOnInterrupt = false;
    bool breakOnTrap = false;
    bool profiling = false;
    Profile profile;
    uint32_t sampleCountdown = Profile::SAMPLE_EVERY;
    uint64_t frameStartCount = 0;
    bool quiet = false;
    bool traceHeld = false;  // the frame under way is not traced
    bool holding = false;
    bool pauseRequested = false;
    Mode mode = Mode::Run;
    uint32_t target = 0;       // RunTo: the address; StepOver: the return address
    uint64_t countTarget = 0;  // RunToCount: the instruction count, the stop's reason, the hits
    StopReason countReason = StopReason::StepBack;
    std::vector<uint64_t>* countHits = nullptr;
    uint32_t stepSp = 0;  // StepOver and StepOut: SP when the step began
    // The instruction a stop was at runs when let go, whatever breakpoint it has.
    bool resuming = false;
    uint32_t resumePc = 0;
    TracedRegisters before{};  // of the instruction under way
    StopInfo lastStop;
    uint64_t stops = 0;

    void Resume(Mode how);
    bool Hold(StopReason reason, uint32_t vector = 0);
    bool HoldForHit(const WatchHit& hit, uint32_t accessPc);
    bool Parse(const std::string& text, Condition& condition, std::string& error) const;
    bool Holds(const Condition& condition) const;
    std::string UnknownName(const expr::Expr& e) const;
    bool EvaluateTree(const expr::Expr& e, int64_t& value, std::string& undefined, std::string& error) const;
    // Whether a breakpoint at pc stops the processor now (counting its hit).
    bool BreaksAt(uint32_t pc);
    // Whether a watchpoint's hit stops it (counting the hit).
    bool WatchStops(const WatchHit& hit);
    bool WatchHolds(const WatchHit& hit) const;
    // RunToCount's looks before and after an instruction (and at an interrupt entry).
    bool CountBefore(const Se3208Cpu& c);
    void CountAfter(const Se3208Cpu& c);
    void TrackCalls(const Se3208Cpu& c, uint32_t pc, uint8_t flow);
    void FillBreakFilter();
    bool TraceWrites() const { return trace.IsOpen() && !traceHeld && mode != Mode::RunToCount; }
    // Whether the processor must ask before and after every instruction, and whether the
    // watch logs the accesses for the trace.
    void Arm();
    static uint32_t FilterBit(uint32_t pc) { return (pc >> 1) & (BREAK_FILTER_BITS - 1); }
    bool MayBreakAt(uint32_t pc) const {
        const uint32_t bit = FilterBit(pc);
        return (breakFilter[bit / 64] >> (bit % 64)) & 1;
    }
};

// What the last stop was, as the debugger's status line, the window's title and the screen
// say it: "Stopped at 0x00000412 (main_loop+0x4): breakpoint", with the access of a
// watchpoint and who made it.
std::string StopText(const Debugger& debugger);
