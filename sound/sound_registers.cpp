#include "sound/sound_registers.h"

#include "board/board_machine.h"
#include "board/register_block.h"
#include "sound/sound_controller.h"

namespace {
uint8_t* Registers(void* board) { return BoardOf(board).memory.soundRegisters; }
}  // namespace

uint8_t SoundRead8(void* board, uint32_t address) { return LoadRegister<uint8_t>(Registers(board), address); }

uint16_t SoundRead16(void* board, uint32_t address) {
    return LoadRegister<uint16_t>(Registers(board), address);
}

uint32_t SoundRead32(void* board, uint32_t address) {
    return LoadRegister<uint32_t>(Registers(board), address);
}

void SoundWrite8(void* board, uint32_t address, uint8_t value) {
    StoreRegister(Registers(board), address, value);
}

// Halfword writes to either half of the key-on word are commands, not data: bit 15 keys
// the channel in the low five bits on (from its first sample), otherwise off.
void SoundWrite16(void* board, uint32_t address, uint16_t value) {
    uint8_t* registers = Registers(board);
    uint32_t offset = address & 0xFFFF;
    if (offset == SOUND_KEY_ON || offset == SOUND_KEY_ON + 2) {
        uint32_t channel = value & 31u;
        uint32_t keyOn = SoundKeyOnMask(registers);
        if (value & 0x8000u) {
            keyOn |= 1u << channel;
            StoreRegister(registers, SOUND_CHANNEL_BYTES * channel + SOUND_CH_POSITION, uint32_t{0});
        } else {
            keyOn &= ~(1u << channel);
        }
        SetSoundKeyOnMask(registers, keyOn);
        return;
    }
    StoreRegister(registers, address, value);
}

void SoundWrite32(void* board, uint32_t address, uint32_t value) {
    StoreRegister(Registers(board), address, value);
}
