#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cpu/cpu_debug_hook.h"
#include "debug/address_watch.h"
#include "debug/trace_writer.h"

class AddressSpace;
class Se3208Cpu;

enum class StopReason : uint8_t {
    None,        // never stopped
    Pause,       // Pause
    Breakpoint,  // before an instruction with a breakpoint
    Step,        // a step, step over or step out is done
    RunTo,       // before the instruction run to
    Watchpoint,  // after the instruction (or interrupt entry) whose access touched one
    Interrupt,   // an interrupt was entered: PC is at its handler
    Trap,        // a TRAP was taken: PC is at its handler
};

struct StopInfo {
    StopReason reason = StopReason::None;
    uint32_t pc = 0;        // where the processor is held: the next instruction to run
    uint32_t vector = 0;    // Interrupt: the vector number; Trap: its number
    uint32_t accessPc = 0;  // Watchpoint: the instruction that made the access (the
                            // handler's address for the pushes of an interrupt entry)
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

    void SetBreakpoint(uint32_t address, bool set);
    bool HasBreakpoint(uint32_t address) const { return breakpoints.count(address) != 0; }
    const std::set<uint32_t>& Breakpoints() const { return breakpoints; }
    void SetWatchpoints(const std::vector<Watchpoint>& list);
    const std::vector<Watchpoint>& Watchpoints() const { return watch.Watchpoints(); }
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
    enum class Mode : uint8_t { Run, Step, StepOver, StepOut, RunTo };

    Se3208Cpu& cpu;
    AddressWatch watch;
    TraceWriter trace;
    std::set<uint32_t> breakpoints;
    // A bit per halfword address modulo 128 KB, set where a breakpoint may be: most
    // instructions pass it with one look, the set asked only where the bit is set.
    static constexpr uint32_t BREAK_FILTER_BITS = 1u << 16;
    std::vector<uint64_t> breakFilter = std::vector<uint64_t>(BREAK_FILTER_BITS / 64);
    bool breakOnInterrupt = false;
    bool breakOnTrap = false;
    bool quiet = false;
    bool traceHeld = false;  // the frame under way is not traced
    bool holding = false;
    bool pauseRequested = false;
    Mode mode = Mode::Run;
    uint32_t target = 0;  // RunTo: the address; StepOver: the return address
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
    bool TraceWrites() const { return trace.IsOpen() && !traceHeld; }
    // Whether the processor must ask before and after every instruction, and whether the
    // watch logs the accesses for the trace.
    void Arm();
    static uint32_t FilterBit(uint32_t pc) { return (pc >> 1) & (BREAK_FILTER_BITS - 1); }
    bool MayBreakAt(uint32_t pc) const {
        const uint32_t bit = FilterBit(pc);
        return (breakFilter[bit / 64] >> (bit % 64)) & 1;
    }
};
