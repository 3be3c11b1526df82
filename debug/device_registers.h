#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A register of the board's interrupt controller, timers or DMA channels, by its address.
struct DeviceRegister {
    std::string group;  // "Interrupts", "Timer 0" ... "DMA 1"
    std::string name;
    uint32_t address;
    uint8_t width;  // bytes
};

// The board's interrupt, timer and DMA registers in address order within each group.
std::vector<DeviceRegister> BoardDeviceRegisters();
