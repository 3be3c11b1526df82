#pragma once
#include <cstdint>
#include <cstring>

// 32-bit words in host order in a block of bytes at any alignment: the blocks that live only
// in memory (snapshots, rewind differences, libretro states) store their words so.
inline void PutHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t GetHost32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
