#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A register of the board's interrupt controller, timers or DMA channels, by its address; or
// a timer's count, which the board keeps apart from the registers.
struct DeviceRegister {
    std::string group;  // "Interrupts", "Timer 0" ... "DMA 1"
    std::string name;
    uint32_t address;
    uint8_t width;        // bytes
    int timerCount = -1;  // the timer whose count this is (address and width unused)
};

// The board's interrupt, timer and DMA registers in address order within each group, each
// timer's count after its registers.
std::vector<DeviceRegister> BoardDeviceRegisters();
