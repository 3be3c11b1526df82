#pragma once
#include <cstdint>
#include <cstring>

// Plain storage accesses into a 64 KB register block of a board, by the full address of
// the page. The blocks have 16 bytes of slack past 0xFFFF, so a wide access at the page's last
// bytes stays inside.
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
