#include "sound/sound_registers.h"

#include "board/board_memory.h"
#include "board/register_block.h"
#include "sound/sound_controller.h"

uint8_t SoundRead8(uint32_t address) { return LoadRegister<uint8_t>(boardMemory.soundRegisters, address); }

uint16_t SoundRead16(uint32_t address) { return LoadRegister<uint16_t>(boardMemory.soundRegisters, address); }

uint32_t SoundRead32(uint32_t address) { return LoadRegister<uint32_t>(boardMemory.soundRegisters, address); }

void SoundWrite8(uint32_t address, uint8_t value) {
    StoreRegister(boardMemory.soundRegisters, address, value);
}

// Halfword writes to either half of the key-on word are commands, not data: bit 15 keys
// the channel in the low five bits on (from its first sample), otherwise off.
void SoundWrite16(uint32_t address, uint16_t value) {
    uint32_t offset = address & 0xFFFF;
    if (offset == SOUND_KEY_ON || offset == SOUND_KEY_ON + 2) {
        uint32_t channel = value & 31u;
        uint32_t keyOn = SoundKeyOnMask();
        if (value & 0x8000u) {
            keyOn |= 1u << channel;
            StoreRegister(boardMemory.soundRegisters, SOUND_CHANNEL_BYTES * channel + SOUND_CH_POSITION,
                          uint32_t{0});
        } else {
            keyOn &= ~(1u << channel);
        }
        SetSoundKeyOnMask(keyOn);
        return;
    }
    StoreRegister(boardMemory.soundRegisters, address, value);
}

void SoundWrite32(uint32_t address, uint32_t value) {
    StoreRegister(boardMemory.soundRegisters, address, value);
}
