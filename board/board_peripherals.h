#pragma once
#include <cstdint>

#include "board/board_regions.h"

// Offsets of the system registers within the block at 0x01800000.
constexpr uint32_t SYSTEM_REGISTERS_BASE = SYSTEM_REGISTERS_REGION.first;
constexpr uint32_t REG_DMA_CONTROL = 0x0800;  // + 16 * channel
constexpr uint32_t REG_DMA_SOURCE = 0x0804;
constexpr uint32_t REG_DMA_DEST = 0x0808;
constexpr uint32_t REG_DMA_COUNT = 0x080C;
constexpr uint32_t REG_DMA_CHANNEL_STRIDE = 16;
constexpr uint32_t REG_INT_ACK = 0x0C04;
constexpr uint32_t REG_INT_VECTOR_BASE = 0x0C05;
constexpr uint32_t REG_INT_MASK = 0x0C08;
constexpr uint32_t REG_INT_PENDING = 0x0C0C;
constexpr uint32_t REG_TIMER_CONTROL = 0x1400;  // + 8 * timer
constexpr uint32_t REG_TIMER_LIMIT = 0x1404;
constexpr uint32_t REG_TIMER_STRIDE = 8;
constexpr uint32_t REG_PIO_OUT = 0x2004;
constexpr uint32_t REG_PIO_IN = 0x2008;

constexpr uint32_t TIMER_ENABLE = 0x1;
constexpr uint32_t TIMER_PERIODIC = 0x2;
constexpr uint32_t DMA_START = 0x400;  // a change of this bit starts a transfer
// The units all DMA transfers of one frame may move, as many as the largest transfer: a
// transfer is cut to what is left, and once the frame's units are used up the processor
// waits for the next frame, so a program that restarts transfers in a loop still lets the
// frame end (about 90 ms of host time at worst). Games move a few MB a frame.
constexpr uint32_t DMA_FRAME_UNITS = 0x1000000;
constexpr uint32_t PIO_CLOCK_ENABLE = 1u << 24;
constexpr uint32_t PIO_CLOCK_SCLK = 1u << 25;
constexpr uint32_t PIO_CLOCK_DATA = 1u << 28;

// Interrupt numbers of the board's sources.
constexpr uint32_t INT_TIMER0 = 0;
constexpr uint32_t INT_TIMER1 = 1;
constexpr uint32_t INT_DMA0 = 7;
constexpr uint32_t INT_DMA1 = 8;
constexpr uint32_t INT_TIMER2 = 9;
constexpr uint32_t INT_TIMER3 = 10;
constexpr uint32_t INT_COIN1 = 12;
constexpr uint32_t INT_COIN2 = 19;
constexpr uint32_t INT_FRAME_END = 24;
// Only bits 0-26 of IntPending are ever offered to the processor.
constexpr uint32_t INT_OFFERED_MASK = 0x07FFFFFF;

// Reads of VREG_PENDING (the video controller's) in one slice after which a game with
// nothing pending is idle.
constexpr uint32_t IDLE_READ_LIMIT = 16;

// Flash: the window, the identifier mode command and the codes it shows.
constexpr uint32_t FLASH_WINDOW_BASE = FLASH_WINDOW_REGION.first;
constexpr uint8_t FLASH_READ_IDENTIFIER = 0x90;
constexpr uint8_t FLASH_BANK_LIMIT = 8;  // bank numbers are 3 bits

struct BoardMemory;
class BoardClock;
class BoardMachine;

// Sets bit n of IntPending if bit n of IntMask is set; a masked request is lost.
void raiseInterrupt(BoardMemory& memory, uint32_t n);
// Advances timer t (0-3), raising interrupt n when it passes its compare value.
void AdvanceTimer(BoardMemory& memory, uint32_t t, uint32_t n, uint32_t ticks);
// Advances the four timers, in order, each raising its own interrupt.
void AdvanceTimers(BoardMemory& memory, uint32_t ticks);
// Points the flash window at bank (0-7): 0-2 the game flash banks, 3-7 the absent-bank block.
void SelectFlashBank(BoardMachine& board, uint8_t bank);
// Maps the flash window's read pages as the bank and the command byte have them.
void ShowFlashWindow(BoardMachine& board);
// One 32-bit PioOut write as the serial clock chip sees it (updates PioIn bit 28); the time
// is the clock's.
void SerialClockWrite(BoardMemory& memory, const BoardClock& clock, uint32_t value);

// Page handlers installed by the memory map; the device is the BoardMachine.
void SystemWrite8(void* board, uint32_t address, uint8_t value);
void SystemWrite16(void* board, uint32_t address, uint16_t value);
void SystemWrite32(void* board, uint32_t address, uint32_t value);
uint8_t InputRead8(void* board, uint32_t address);
uint16_t InputRead16(void* board, uint32_t address);
uint32_t InputRead32(void* board, uint32_t address);
void FlashBankSelectWrite8(void* board, uint32_t address, uint8_t value);
void FlashBankSelectWrite16(void* board, uint32_t address, uint16_t value);
void FlashBankSelectWrite32(void* board, uint32_t address, uint32_t value);
uint8_t FlashRead8(void* board, uint32_t address);
uint16_t FlashRead16(void* board, uint32_t address);
uint32_t FlashRead32(void* board, uint32_t address);
void FlashWrite8(void* board, uint32_t address, uint8_t value);
void FlashWrite16(void* board, uint32_t address, uint16_t value);
void FlashWrite32(void* board, uint32_t address, uint32_t value);
uint8_t VideoRegisterRead8(void* board, uint32_t address);
uint16_t VideoRegisterRead16(void* board, uint32_t address);
uint32_t VideoRegisterRead32(void* board, uint32_t address);
void VideoRegisterWrite8(void* board, uint32_t address, uint8_t value);
void VideoRegisterWrite16(void* board, uint32_t address, uint16_t value);
void VideoRegisterWrite32(void* board, uint32_t address, uint32_t value);
uint8_t SoundRead8(void* board, uint32_t address);
uint16_t SoundRead16(void* board, uint32_t address);
uint32_t SoundRead32(void* board, uint32_t address);
void SoundWrite8(void* board, uint32_t address, uint8_t value);
void SoundWrite16(void* board, uint32_t address, uint16_t value);
void SoundWrite32(void* board, uint32_t address, uint32_t value);

// While a mark has pages to keep: the first store into each page of the blocks the processor
// writes directly goes to a handler, which has the marks keep what it writes (and maps the
// page direct again). Called whenever a mark is set.
void WatchStores(BoardMachine& board);

// Installs the board's pages in its address space (which must have been reset first) with
// the board as the handlers' device. The BIOS is the 128 KB at bios (with the usual slack
// after it); without one the range reads 0.
void InstallMemoryMap(BoardMachine& board, uint8_t* bios);
