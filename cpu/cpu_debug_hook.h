#pragma once
#include <cstdint>

class Se3208Cpu;

// What a processor asks of the debugger attached to it (Se3208Cpu::debug). While the
// debugger wants every instruction looked at (Se3208Cpu::debugChecks), Run executes one
// instruction at a time between BeforeInstruction and AfterInstruction and returns as soon
// as either says stop; the processor then stays held until the debugger lets it go.
class CpuDebugHook {
public:
    virtual ~CpuDebugHook() = default;

    // The processor is held: Run executes nothing.
    virtual bool Holding() const = 0;
    // Before the instruction at PC: true holds the processor there, the instruction not run.
    virtual bool BeforeInstruction(Se3208Cpu& cpu) = 0;
    // The opcode at PC as the processor fetches it, without a watch taking it for a read.
    virtual uint16_t Fetch(Se3208Cpu& cpu) = 0;
    // After the instruction at pc ran: true holds the processor.
    virtual bool AfterInstruction(Se3208Cpu& cpu, uint32_t pc, uint16_t opcode) = 0;
    // An interrupt was entered (PC is at its handler); the debugger may hold the processor
    // there, which the board looks at before it goes on.
    virtual void InterruptEntered(Se3208Cpu& cpu, uint32_t vector) = 0;
};
