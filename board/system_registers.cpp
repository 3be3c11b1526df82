// The system register block at 0x01800000: interrupt controller, timers, DMA and the PIO
// port of the serial clock. Reads are direct pages; only writes come through here.
#include <cstring>

#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "cpu/address_space.h"

namespace {

uint8_t* SystemRegister(uint32_t offset) { return boardMemory.systemRegisters + (offset & 0xFFFF); }

void Store16(uint32_t offset, uint16_t value) { std::memcpy(SystemRegister(offset), &value, 2); }

// No region of the board holds more than 16 M units; a larger count could only stall the
// host for seconds inside one write.
constexpr uint32_t DMA_COUNT_LIMIT = 0x1000000;

template <typename Unit, Unit (*Read)(uint32_t), void (*Write)(uint32_t, Unit)>
void CopyUnits(uint32_t source, uint32_t dest, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t step = i * static_cast<uint32_t>(sizeof(Unit));
        Write(dest + step, Read(source + step));
    }
}

// A 16- or 32-bit write of value to DmaControl of channel k; width16 keeps the upper half
// of the stored register as it is.
void WriteDmaControl(uint32_t k, uint32_t value, bool width16) {
    uint32_t channel = k * REG_DMA_CHANNEL_STRIDE;
    uint32_t base = REG_DMA_CONTROL + channel;
    auto store = [&](uint32_t v) {
        if (width16)
            Store16(base, static_cast<uint16_t>(v));
        else
            SetSystemRegister32(base, v);
    };
    uint32_t stored = SystemRegister32(base);
    if (((value ^ stored) & DMA_START) == 0 || boardMemory.dmaBusy[k]) {
        store(value);
        return;
    }
    uint32_t source = SystemRegister32(REG_DMA_SOURCE + channel);
    uint32_t dest = SystemRegister32(REG_DMA_DEST + channel);
    uint32_t count = SystemRegister32(REG_DMA_COUNT + channel);
    if (count > DMA_COUNT_LIMIT) count = DMA_COUNT_LIMIT;
    // Every unit goes through the page tables, so device pages see the transfer exactly as
    // they would see the processor's accesses.
    boardMemory.dmaBusy[k] = 1;
    if (value & 2)
        CopyUnits<uint32_t, Read32, Write32>(source, dest, count);
    else if (value & 1)
        CopyUnits<uint16_t, Read16, Write16>(source, dest, count);
    else
        CopyUnits<uint8_t, Read8, Write8>(source, dest, count);
    boardMemory.dmaBusy[k] = 0;
    SetSystemRegister32(REG_DMA_COUNT + channel, 0);
    raiseInterrupt(INT_DMA0 + k);
    store(value & ~DMA_START);
}

void Acknowledge(uint32_t value) {
    uint32_t pending = SystemRegister32(REG_INT_PENDING);
    SetSystemRegister32(REG_INT_PENDING, pending & ~(1u << (value & 31)));
}

// The DMA channel whose DmaControl sits at offset, or -1.
int DmaChannelAt(uint32_t offset) {
    if (offset == REG_DMA_CONTROL) return 0;
    if (offset == REG_DMA_CONTROL + REG_DMA_CHANNEL_STRIDE) return 1;
    return -1;
}

}  // namespace

uint32_t SystemRegister32(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, SystemRegister(offset), 4);
    return v;
}

void SetSystemRegister32(uint32_t offset, uint32_t value) { std::memcpy(SystemRegister(offset), &value, 4); }

void raiseInterrupt(uint32_t n) {
    uint32_t bit = 1u << (n & 31);
    if (SystemRegister32(REG_INT_MASK) & bit)
        SetSystemRegister32(REG_INT_PENDING, SystemRegister32(REG_INT_PENDING) | bit);
}

void AdvanceTimer(uint32_t t, uint32_t n, uint32_t ticks) {
    uint32_t timer = (t & 3) * REG_TIMER_STRIDE;
    uint32_t controlOffset = REG_TIMER_CONTROL + timer;
    uint32_t control = SystemRegister32(controlOffset);
    if (!(control & TIMER_ENABLE)) return;
    // A prescale of 0 divides like 256, the next step after the largest 8-bit value, so an
    // enabled timer always runs (and nothing divides by zero).
    uint32_t prescale = (control >> 8) & 0xFF;
    if (prescale == 0) prescale = 256;
    uint32_t& accumulator = boardMemory.timerAccumulator[t & 3];
    accumulator += static_cast<uint32_t>((static_cast<uint64_t>(ticks) << 16) / prescale);
    uint32_t integer = accumulator >> 16;
    uint32_t limit = SystemRegister32(REG_TIMER_LIMIT + timer) & 0xFFFF;
    if (integer <= limit) return;
    raiseInterrupt(n);
    if (control & TIMER_PERIODIC) {
        accumulator = ((integer - limit) << 16) | (accumulator & 0xFFFF);
    } else {
        SetSystemRegister32(controlOffset, SystemRegister32(controlOffset) & ~TIMER_ENABLE);
        accumulator = 0;
    }
}

// Side effects belong to the exact register address; any other write, including one that
// merely overlaps a register, is plain storage.
void SystemWrite8(uint32_t address, uint8_t value) {
    uint32_t offset = address & 0xFFFF;
    if (offset == REG_INT_ACK) Acknowledge(value);
    *SystemRegister(offset) = value;
}

void SystemWrite16(uint32_t address, uint16_t value) {
    uint32_t offset = address & 0xFFFF;
    int channel = DmaChannelAt(offset);
    if (channel >= 0) {
        WriteDmaControl(static_cast<uint32_t>(channel), value, true);
        return;
    }
    if (offset == REG_INT_ACK) Acknowledge(value);
    Store16(offset, value);
}

void SystemWrite32(uint32_t address, uint32_t value) {
    uint32_t offset = address & 0xFFFF;
    int channel = DmaChannelAt(offset);
    if (channel >= 0) {
        WriteDmaControl(static_cast<uint32_t>(channel), value, false);
        return;
    }
    // A 32-bit write to IntAck acknowledges like the narrower ones (bit value & 31) and
    // stores all four bytes, so IntVectorBase takes bits 8-15 of the value.
    if (offset == REG_INT_ACK) Acknowledge(value);
    if (offset == REG_PIO_OUT) SerialClockWrite(value);
    SetSystemRegister32(offset, value);
}
