#include "sound/sound_registers.h"

#include <cstring>

#include "board/board_memory.h"
#include "sound/sound_controller.h"

// The block has 16 bytes of slack past 0xFFFF, so a wide access at the page's last bytes
// stays inside it.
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

// Halfword writes to either half of the key-on word are commands, not data: bit 15 keys
// the channel in the low five bits on (from its first sample), otherwise off.
void SoundWrite16(uint32_t address, uint16_t value) {
    uint32_t offset = address & 0xFFFF;
    if (offset == SOUND_KEY_ON || offset == SOUND_KEY_ON + 2) {
        uint32_t channel = value & 31u;
        uint32_t keyOn = SoundKeyOnMask();
        if (value & 0x8000u) {
            keyOn |= 1u << channel;
            uint32_t zero = 0;
            std::memcpy(boardMemory.soundRegisters + SOUND_CHANNEL_BYTES * channel + SOUND_CH_POSITION, &zero,
                        4);
        } else {
            keyOn &= ~(1u << channel);
        }
        SetSoundKeyOnMask(keyOn);
        return;
    }
    std::memcpy(SoundRegister(address), &value, 2);
}

void SoundWrite32(uint32_t address, uint32_t value) { std::memcpy(SoundRegister(address), &value, 4); }
