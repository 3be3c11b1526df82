// Stand-in for the processor until the SE3208 core lands: reset loads the reset vector,
// Run executes nothing. Deleted when the processor is merged.
#include <cstring>

#include "core/state_file.h"
#include "cpu/address_space.h"
#include "cpu/se3208_cpu.h"

// The processor last reset, run or interrupted; null until the first of these calls.
Se3208Cpu* currentCpu = nullptr;
InstructionHandler dispatchTable[65536];

namespace {
void NoOperation(uint16_t) {}
}  // namespace

InstructionHandler Decode(uint16_t) { return NoOperation; }
void BuildDispatchTable() {
    for (uint32_t i = 0; i < 65536; ++i) dispatchTable[i] = Decode(static_cast<uint16_t>(i));
}
void Se3208Cpu::Reset() {
    // 56 bytes are the 32 of R plus the six words from PC to reserved1, which must therefore stay
    // right behind R. Clearing comes first, or it would wipe the PC loaded below.
    std::memset(R, 0, 56);
    currentCpu = this;
    // The vector is the word at address 0, so the BIOS must be mapped before this runs.
    PC = Read32(0);
    stopRequest = 0;
}
void Se3208Cpu::Run(uint32_t) { currentCpu = this; }
void Se3208Cpu::Interrupt(uint32_t) {
    currentCpu = this;
    stopRequest = 0;
}
void Se3208Cpu::SaveState(uint8_t* buffer, uint32_t size) const { std::memcpy(buffer, R, size > 56 ? 56 : size); }
// A size below 56 restores only the leading bytes; the registers after them keep their values.
void Se3208Cpu::RestoreState(const uint8_t* buffer, uint32_t size) { std::memcpy(R, buffer, size > 56 ? 56 : size); }
void Se3208Cpu::RegisterStateChunk(StateFile& stateFile) {
    stateFile.AddCallbackChunk(
        "SE3208", this, 56,
        [](void* owner, uint8_t* buffer, uint32_t size) { static_cast<Se3208Cpu*>(owner)->RestoreState(buffer, size); },
        [](void* owner, uint8_t* buffer, uint32_t size) { static_cast<Se3208Cpu*>(owner)->SaveState(buffer, size); });
}
