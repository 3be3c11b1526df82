// The system register block at 0x01800000: interrupt controller, timers, DMA and the PIO
// port of the serial clock. Reads are direct pages; only writes come through here.
#include <algorithm>
#include <cstring>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "cpu/address_space.h"

namespace {

void Store16(BoardMemory& m, uint32_t offset, uint16_t value) {
    std::memcpy(m.systemRegisters + (offset & 0xFFFF), &value, 2);
}

template <typename Unit, Unit (AddressSpace::*Read)(uint32_t), void (AddressSpace::*Write)(uint32_t, Unit)>
void CopyUnits(AddressSpace& space, uint32_t source, uint32_t dest, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t step = i * static_cast<uint32_t>(sizeof(Unit));
        (space.*Write)(dest + step, (space.*Read)(source + step));
    }
}

// A 16- or 32-bit write of value to DmaControl of channel k; width16 keeps the upper half
// of the stored register as it is.
void WriteDmaControl(BoardMachine& board, uint32_t k, uint32_t value, bool width16) {
    BoardMemory& m = board.memory;
    uint32_t channel = k * REG_DMA_CHANNEL_STRIDE;
    uint32_t base = REG_DMA_CONTROL + channel;
    auto store = [&](uint32_t v) {
        if (width16)
            Store16(m, base, static_cast<uint16_t>(v));
        else
            m.SetSystemRegister32(base, v);
    };
    uint32_t stored = m.SystemRegister32(base);
    if (((value ^ stored) & DMA_START) == 0 || m.dmaBusy[k]) {
        store(value);
        return;
    }
    uint32_t source = m.SystemRegister32(REG_DMA_SOURCE + channel);
    uint32_t dest = m.SystemRegister32(REG_DMA_DEST + channel);
    uint32_t count = m.SystemRegister32(REG_DMA_COUNT + channel);
    // No region of the board holds more than 16 M units, the frame's whole allowance.
    const uint32_t left = DMA_FRAME_UNITS - std::min(m.dmaFrameUnits, DMA_FRAME_UNITS);
    if (count > left) count = left;
    m.dmaFrameUnits += count;
    if (m.dmaFrameUnits >= DMA_FRAME_UNITS) board.cpu.stopRequest = 1;
    // Every unit goes through the page tables, so device pages see the transfer exactly as
    // they would see the processor's accesses.
    m.dmaBusy[k] = 1;
    if (value & 2)
        CopyUnits<uint32_t, &AddressSpace::Read32, &AddressSpace::Write32>(board.space, source, dest, count);
    else if (value & 1)
        CopyUnits<uint16_t, &AddressSpace::Read16, &AddressSpace::Write16>(board.space, source, dest, count);
    else
        CopyUnits<uint8_t, &AddressSpace::Read8, &AddressSpace::Write8>(board.space, source, dest, count);
    m.dmaBusy[k] = 0;
    m.SetSystemRegister32(REG_DMA_COUNT + channel, 0);
    raiseInterrupt(m, INT_DMA0 + k);
    store(value & ~DMA_START);
}

void Acknowledge(BoardMemory& m, uint32_t value) {
    uint32_t pending = m.SystemRegister32(REG_INT_PENDING);
    m.SetSystemRegister32(REG_INT_PENDING, pending & ~(1u << (value & 31)));
}

// The DMA channel whose DmaControl sits at offset, or -1.
int DmaChannelAt(uint32_t offset) {
    if (offset == REG_DMA_CONTROL) return 0;
    if (offset == REG_DMA_CONTROL + REG_DMA_CHANNEL_STRIDE) return 1;
    return -1;
}

}  // namespace

void raiseInterrupt(BoardMemory& m, uint32_t n) {
    uint32_t bit = 1u << (n & 31);
    if (m.SystemRegister32(REG_INT_MASK) & bit)
        m.SetSystemRegister32(REG_INT_PENDING, m.SystemRegister32(REG_INT_PENDING) | bit);
}

void AdvanceTimer(BoardMemory& m, uint32_t t, uint32_t n, uint32_t ticks) {
    uint32_t timer = (t & 3) * REG_TIMER_STRIDE;
    uint32_t controlOffset = REG_TIMER_CONTROL + timer;
    uint32_t control = m.SystemRegister32(controlOffset);
    if (!(control & TIMER_ENABLE)) return;
    // A prescale of 0 divides like 256, the next step after the largest 8-bit value, so an
    // enabled timer always runs (and nothing divides by zero).
    uint32_t prescale = (control >> 8) & 0xFF;
    if (prescale == 0) prescale = 256;
    uint32_t& accumulator = m.timerAccumulator[t & 3];
    accumulator += static_cast<uint32_t>((static_cast<uint64_t>(ticks) << 16) / prescale);
    uint32_t integer = accumulator >> 16;
    uint32_t limit = m.SystemRegister32(REG_TIMER_LIMIT + timer) & 0xFFFF;
    if (integer <= limit) return;
    raiseInterrupt(m, n);
    if (control & TIMER_PERIODIC) {
        accumulator = ((integer - limit) << 16) | (accumulator & 0xFFFF);
    } else {
        m.SetSystemRegister32(controlOffset, m.SystemRegister32(controlOffset) & ~TIMER_ENABLE);
        accumulator = 0;
    }
}

void AdvanceTimers(BoardMemory& m, uint32_t ticks) {
    static constexpr uint32_t TIMER_INTERRUPTS[4] = {INT_TIMER0, INT_TIMER1, INT_TIMER2, INT_TIMER3};
    // A stopped timer, the common case, costs no call.
    for (uint32_t t = 0; t < 4; ++t)
        if (m.SystemRegister32(REG_TIMER_CONTROL + t * REG_TIMER_STRIDE) & TIMER_ENABLE)
            AdvanceTimer(m, t, TIMER_INTERRUPTS[t], ticks);
}

// Side effects belong to the exact register address; any other write, including one that
// merely overlaps a register, is plain storage.
void SystemWrite8(void* board, uint32_t address, uint8_t value) {
    BoardMemory& m = BoardOf(board).memory;
    uint32_t offset = address & 0xFFFF;
    BoardOf(board).statePages.Writing(m.systemRegisters + offset, 1);
    if (offset == REG_INT_ACK) Acknowledge(m, value);
    m.systemRegisters[offset] = value;
}

void SystemWrite16(void* board, uint32_t address, uint16_t value) {
    BoardMemory& m = BoardOf(board).memory;
    uint32_t offset = address & 0xFFFF;
    BoardOf(board).statePages.Writing(m.systemRegisters + offset, 2);
    int channel = DmaChannelAt(offset);
    if (channel >= 0) {
        WriteDmaControl(BoardOf(board), static_cast<uint32_t>(channel), value, true);
        return;
    }
    if (offset == REG_INT_ACK) Acknowledge(m, value);
    Store16(m, offset, value);
}

void SystemWrite32(void* board, uint32_t address, uint32_t value) {
    BoardMemory& m = BoardOf(board).memory;
    uint32_t offset = address & 0xFFFF;
    BoardOf(board).statePages.Writing(m.systemRegisters + offset, 4);
    int channel = DmaChannelAt(offset);
    if (channel >= 0) {
        WriteDmaControl(BoardOf(board), static_cast<uint32_t>(channel), value, false);
        return;
    }
    // A 32-bit write to IntAck acknowledges like the narrower ones (bit value & 31) and
    // stores all four bytes, so IntVectorBase takes bits 8-15 of the value.
    if (offset == REG_INT_ACK) Acknowledge(m, value);
    if (offset == REG_PIO_OUT) SerialClockWrite(m, BoardOf(board).clock, value);
    m.SetSystemRegister32(offset, value);
}
