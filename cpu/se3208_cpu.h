#pragma once
#include <cstdint>

class StateFile;

// SR bits.
enum : uint32_t {
    SR_V = 0x10,
    SR_N = 0x20,
    SR_Z = 0x40,
    SR_CY = 0x80,
    SR_BIT9 = 0x200,
    SR_E = 0x800,
    SR_VEC = 0x1000,
    SR_I = 0x2000,
};

// The SE3208 processor. The first 14 words (R0-R7, PC, SR, SP, ER, reserved0, reserved1)
// are the 56-byte state block saved in states.
class Se3208Cpu {
public:
    uint32_t R[8] = {};
    uint32_t PC = 0;
    uint32_t SR = 0;
    uint32_t SP = 0;
    uint32_t ER = 0;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint8_t stopRequest = 0;

    void Reset();
    void Run(uint32_t budget);
    void Interrupt(uint32_t vector);
    void SaveState(uint8_t* buffer, uint32_t size) const;
    void RestoreState(const uint8_t* buffer, uint32_t size);
    void RegisterStateChunk(StateFile& stateFile);
};

using InstructionHandler = void (*)(uint16_t opcode);

extern Se3208Cpu* currentCpu;
extern InstructionHandler dispatchTable[65536];

InstructionHandler Decode(uint16_t opcode);
void BuildDispatchTable();
