// The serial real-time clock chip on the PIO port. A command byte is shifted in least
// significant bit first on rising clock edges; a read command then shifts out one byte on
// PioIn bit 28, a write command shifts in one data byte. The time is the board's clock's: the
// clock and calendar write commands change nothing; only the 32 bytes of clock RAM can be
// written.
#include <ctime>

#include "board/board_clock.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "core/calendar.h"
#include "core/host.h"
#include "platform/clock.h"

namespace {

uint8_t Bcd(int value) {
    uint32_t v = static_cast<uint32_t>(value < 0 ? 0 : value) % 100;
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

uint8_t ClockRegister(const BoardClock& boardClock, uint32_t command) {
    std::tm now{};
    boardClock.Now(now);
    switch (command) {
    case 0x81:
        return Bcd(now.tm_sec);
    case 0x83:
        return Bcd(now.tm_min);
    case 0x85:
        return Bcd(now.tm_hour);
    case 0x87:
        return Bcd(now.tm_mday);
    case 0x89:
        return Bcd(now.tm_mon + 1);
    case 0x8B:
        return Bcd(now.tm_wday);
    case 0x8D:
        return Bcd(now.tm_year);  // years since 1900, modulo 100
    default:
        return 0;
    }
}

}  // namespace

void BoardClock::PowerOn() {
    std::tm local{};
    if (host)
        host->LocalTime(local);
    else
        LocalTime(local);
    time = {CalendarSeconds(local), 0};
}

void BoardClock::Now(std::tm& out) const {
    out = CalendarTime(time.start + static_cast<int64_t>(time.frames / FRAMES_PER_SECOND));
}

void SerialClockWrite(BoardMemory& m, const BoardClock& boardClock, uint32_t value) {
    SerialClock& clock = m.serialClock;
    if (!(value & PIO_CLOCK_ENABLE)) {
        clock.bitCounter = 0;
        clock.previousClock = 0;
        clock.shiftRegister = 0;
        clock.command = 0;
    }
    uint32_t position = 1u << (clock.bitCounter & 31);
    if (value & PIO_CLOCK_DATA)
        clock.shiftRegister |= position;
    else
        clock.shiftRegister &= ~position;

    uint8_t level = (value & PIO_CLOCK_SCLK) ? 1 : 0;
    if (level && !clock.previousClock) {
        ++clock.bitCounter;
        if (clock.bitCounter == 8) {
            uint32_t command = clock.shiftRegister;
            clock.output =
                command > 0xC0 ? clock.ram[(command >> 1) & 31] : ClockRegister(boardClock, command);
            clock.command = static_cast<uint8_t>(command);
            clock.bitCounter = 9;
        }
        if (clock.bitCounter == 17 && !(clock.command & 1) && clock.command >= 0xC0)
            clock.ram[(clock.command >> 1) & 31] = static_cast<uint8_t>(clock.shiftRegister >> 9);
    }
    clock.previousClock = level;

    uint32_t j = static_cast<uint32_t>(clock.bitCounter - 9) & 31;
    uint32_t pioIn = m.SystemRegister32(REG_PIO_IN) & ~PIO_CLOCK_DATA;
    if (j < 8 && ((clock.output >> j) & 1)) pioIn |= PIO_CLOCK_DATA;
    m.SetSystemRegister32(REG_PIO_IN, pioIn);
}
