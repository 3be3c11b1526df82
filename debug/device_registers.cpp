/*
 * Builds a table of device registers for one interrupt group, four timers and two DMA channels,
 * each address being the system base plus a register offset and, for repeated units, a stride
 * times the unit's number.
 */
#include "debug/device_registers.h"

#include "board/board_peripherals.h"

std::vector<DeviceRegister> BoardDeviceRegisters() {
    const uint32_t base = SYSTEM_REGISTERS_BASE;
    std::vector<DeviceRegister> list = {
        {"Interrupts", "IntAck", base + REG_INT_ACK, 1},
        {"Interrupts", "IntVectorBase", base + REG_INT_VECTOR_BASE, 1},
        {"Interrupts", "IntMask", base + REG_INT_MASK, 4},
        {"Interrupts", "IntPending", base + REG_INT_PENDING, 4},
    };
    for (uint32_t t = 0; t < 4; ++t) {
        const std::string group = "Timer " + std::to_string(t);
        list.push_back({group, "TimerControl", base + REG_TIMER_CONTROL + REG_TIMER_STRIDE * t, 4});
        list.push_back({group, "TimerLimit", base + REG_TIMER_LIMIT + REG_TIMER_STRIDE * t, 4});
        // No address applies here, so the row carries the timer number instead; register rows keep
        // timerCount at -1.
        list.push_back({group, "count (16.16)", 0, 0, int(t)});
    }
    for (uint32_t k = 0; k < 2; ++k) {
        const std::string group = "DMA " + std::to_string(k);
        // Both channels share one layout, so channel 1's registers sit exactly one stride above
        // channel 0's.
        const uint32_t channel = base + REG_DMA_CHANNEL_STRIDE * k;
        list.push_back({group, "DmaControl", channel + REG_DMA_CONTROL, 4});
        list.push_back({group, "DmaSource", channel + REG_DMA_SOURCE, 4});
        list.push_back({group, "DmaDest", channel + REG_DMA_DEST, 4});
        list.push_back({group, "DmaCount", channel + REG_DMA_COUNT, 4});
    }
    return list;
}
