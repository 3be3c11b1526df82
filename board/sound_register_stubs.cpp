// Stand-in for the sound register handlers until the sound controller lands: plain storage
// in the sound register block, no side effects. Deleted when sound/sound_registers.cpp
// arrives.
#include <cstring>

#include "board/board_memory.h"
#include "sound/sound_registers.h"

namespace {
uint8_t* SoundRegister(uint32_t address) { return boardMemory.soundRegisters + (address & 0xFFFF); }
}  // namespace

uint8_t SoundRead8(uint32_t address) { return *SoundRegister(address); }
uint16_t SoundRead16(uint32_t address) {
    uint16_t v;
    std::memcpy(&v, SoundRegister(address), 2);
    return v;
}
uint32_t SoundRead32(uint32_t address) {
    uint32_t v;
    std::memcpy(&v, SoundRegister(address), 4);
    return v;
}
void SoundWrite8(uint32_t address, uint8_t value) { *SoundRegister(address) = value; }
void SoundWrite16(uint32_t address, uint16_t value) { std::memcpy(SoundRegister(address), &value, 2); }
void SoundWrite32(uint32_t address, uint32_t value) { std::memcpy(SoundRegister(address), &value, 4); }
