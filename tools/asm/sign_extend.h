#pragma once
#include <cstdint>

namespace velkor_asm {

// The low `bits` bits of v as a signed field, widened to 32 bits.
inline uint32_t SignExtend(uint32_t v, unsigned bits) {
    const uint32_t sign = 1u << (bits - 1);
    v &= (sign << 1) - 1;
    return (v ^ sign) - sign;
}

}  // namespace velkor_asm
