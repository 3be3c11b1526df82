#pragma once
#include <cstdint>
#include <cstring>

// A device's 64 KB register block: what a register page at a 64 KB boundary holds, kept as
// plain bytes in host order. Each block has REGISTER_BLOCK_SLACK bytes after it, so a wide
// access at the page's last bytes stays inside.
constexpr uint32_t REGISTER_BLOCK_SIZE = 0x10000;
constexpr uint32_t REGISTER_BLOCK_SLACK = 16;

// Plain storage accesses into a register block, by the full address of the page (or by an
// offset into it).
template <typename T>
inline T LoadRegister(const uint8_t* block, uint32_t address) {
    T v;
    std::memcpy(&v, block + (address & 0xFFFF), sizeof v);
    return v;
}

template <typename T>
inline void StoreRegister(uint8_t* block, uint32_t address, T value) {
    std::memcpy(block + (address & 0xFFFF), &value, sizeof value);
}

// A device's register block with plain storage accesses by address, what most of a register
// window is; a device declares its own access where one has side effects.
struct RegisterWindow {
    alignas(16) uint8_t registers[REGISTER_BLOCK_SIZE + REGISTER_BLOCK_SLACK] = {};

    uint8_t Read8(uint32_t address) const { return LoadRegister<uint8_t>(registers, address); }
    uint16_t Read16(uint32_t address) const { return LoadRegister<uint16_t>(registers, address); }
    uint32_t Read32(uint32_t address) const { return LoadRegister<uint32_t>(registers, address); }
    void Write8(uint32_t address, uint8_t value) { StoreRegister(registers, address, value); }
    void Write16(uint32_t address, uint16_t value) { StoreRegister(registers, address, value); }
    void Write32(uint32_t address, uint32_t value) { StoreRegister(registers, address, value); }
};
