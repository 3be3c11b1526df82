// A second, plain mixer: output sample by output sample, channel by channel inside each,
// reading and writing the channel records in the register block as it goes. Random channel
// setups are mixed by both over several frames, with key-on and key-off commands between
// them; the outputs and the whole register state must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "sound/sound_controller.h"

namespace {

// Puts the bytes together from the highest down, low byte first in memory, so neither alignment
// nor the computer's byte order matters. It takes one to four bytes.
uint32_t Get(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Computes what the mixer looks up in a table. For 0x1F, p is 0, s is 1 and m is 15, giving 31 *
// 1024 = 31744; for 0xFF, p is 7 and the mantissa is 15 - 16, giving -1 * 8 = -8.
int32_t LogSample(uint32_t b) {
    const int32_t p = b >> 5, s = (b >> 4) & 1, m = b & 15;
    int32_t mantissa;
    if (p < 7)
        mantissa = s ? 16 + m : m - 32;
    else
        mantissa = s ? m - 16 : m;
    return mantissa * (1024 >> p);
}

int32_t Signed16(uint32_t w) {
    return w >= 0x8000 ? static_cast<int32_t>(w) - 0x10000 : static_cast<int32_t>(w);
}

// Word addresses beyond the 4M words of sample memory read the word they alias.
void ReferenceMix(uint8_t* regs, const uint8_t* memory, int16_t* left, int16_t* right, int count) {
    const uint32_t n = regs[0x600];
    // Held in 64 bits, so that the product with a 16-bit step below keeps its upper bits.
    const uint64_t factor = n ? 0x1E8000 / (n + 1) : 0x10000;
    const uint32_t last = regs[0x601] > 31 ? 31 : regs[0x601];
    auto word = [&](uint32_t a) { return Signed16(Get(memory + 2 * (a % 0x400000), 2)); };
    // Bit 9 of the position is the half-word bit: 0 picks the low byte of the word and 1 the high
    // byte.
    auto byte = [&](uint32_t a, uint32_t position) {
        return memory[2 * (a % 0x400000) + (position >> 9) % 2];
    };
    for (int i = 0; i < count; ++i) {
        int32_t l = 0, r = 0;
        for (uint32_t k = 0; k <= last; ++k) {
            // Read again for each channel, because a channel that stopped a moment ago has changed
            // the mask in the registers.
            uint32_t keyOn = Get(regs + 0x404, 4);
            if (!(keyOn >> k & 1)) continue;
            uint8_t* ch = regs + 32 * k;
            uint32_t position = Get(ch, 4);
            const uint32_t step = Get(ch + 8, 2), flags = ch[0x0B];
            const uint32_t start = Get(ch + 0x0C, 4), end = Get(ch + 0x10, 4);
            // Not wrapped here: the end test needs the address as it was counted, and the wrap to
            // 4M words happens in word and byte.
            const uint32_t a = (start & 0x3FFFFF) + (position >> 10);
            int32_t s;
            if (flags & 0x10) {
                s = LogSample(byte(a, position));
            } else if (flags & 0x20) {
                s = static_cast<int8_t>(byte(a, position)) * 256;
            } else if (step < 0x400) {
                // Interpolation depends on the step in the register, before the rate factor is
                // applied. With f = 512 the result is the mean of this word and the next.
                const int32_t f = position & 0x3FF;
                s = (word(a) * (1024 - f) + word(a + 1) * f) >> 10;
            } else {
                s = word(a);
            }
            position += static_cast<uint32_t>((step * factor) >> 16);
            // The position has already moved on. A channel that does not loop stores it, clears
            // its own bit and skips the sums, so its end sample is silent; a looping one goes on
            // with position 0 and is heard.
            if (a >= (end & 0x3FFFFF)) {
                if (!(flags & 1)) {
                    Put32(ch, position);
                    Put32(regs + 0x404, keyOn & ~(1u << k));
                    continue;
                }
                position = 0;
            }
            Put32(ch, position);
            // The shift rounds toward minus infinity, so -1 at volume 128 gives -1 and not 0. The
            // sums are clamped after the last channel.
            l += (s * static_cast<int32_t>(start >> 24)) >> 8;
            r += (s * static_cast<int32_t>(end >> 24)) >> 8;
        }
        left[i] = static_cast<int16_t>(l < -32768 ? -32768 : l > 32767 ? 32767 : l);
        right[i] = static_cast<int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
    }
}

// A shift-and-xor generator: the same seed repeats the same run, and the state must not be zero,
// since zero would stay zero. Below needs an n above zero.
struct Random {
    uint64_t state;
    uint32_t Next() {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
};

TEST(SoundReferenceTest, RandomChannelsMixAsThePlainMixerDoes) {
    Random rng{0xC0FFEE1234567ull};
    std::vector<uint8_t> memory(FRAME_MEMORY_SIZE);
    for (auto& b : memory) b = static_cast<uint8_t>(rng.Next());
    auto board = std::make_unique<BoardMachine>();
    board->sound.mixer.sampleMemory = memory.data();

    std::vector<uint8_t> expectedRegs(0x800);
    std::vector<int16_t> left(900), right(900), refLeft(900), refRight(900);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        uint8_t* regs = board->sound.registers;
        // The whole block is random, fields that the mixer does not use included, so the byte
        // comparison at the end also catches stray writes.
        for (uint32_t i = 0; i < 0x800; ++i) regs[i] = static_cast<uint8_t>(rng.Next());
        // A third of the trials use divisor 0, a third 20 to 39, and the rest any value.
        regs[0x600] = static_cast<uint8_t>(rng.OneIn(3)   ? 0
                                           : rng.OneIn(2) ? 20 + rng.Below(20)
                                                          : rng.Below(256));
        regs[0x601] = static_cast<uint8_t>(rng.OneIn(5) ? rng.Below(256) : rng.Below(32));
        for (uint32_t k = 0; k < 32; ++k) {
            uint8_t* ch = regs + 32 * k;
            // Starts anywhere, some within a few words of the end of sample memory; short
            // samples so that ends, loops and stops happen within a frame.
            const uint32_t start = rng.OneIn(8) ? 0x3FFFF0 + rng.Below(16) : rng.Next() & 0x3FFFFF;
            const uint32_t end = rng.OneIn(6) ? rng.Next() & 0x3FFFFF : (start + rng.Below(600)) & 0x3FFFFF;
            // Mostly quiet volumes, so that the sums are seldom clamped.
            auto volume = [&] { return (rng.Below(256) >> rng.Below(6)) << 24; };
            // Bits 22 and 23 get random values as well; both mixers must ignore them in the
            // address.
            Put32(ch + 0x0C, start | rng.Below(4) << 22 | volume());
            Put32(ch + 0x10, end | rng.Below(4) << 22 | volume());
            uint32_t step;
            // Steps below 0x400 interpolate and others do not, so the choices favour that border:
            // exactly 0x400, anything below it, and 0x3F0 to 0x40F on both sides.
            switch (rng.Below(5)) {
            case 0:
                step = 0x400;
                break;
            case 1:
                step = rng.Below(0x400);
                break;
            case 2:
                step = 0x3F0 + rng.Below(0x20);
                break;
            case 3:
                step = rng.Below(0x1000);
                break;
            default:
                step = rng.Next() & 0xFFFF;
                break;
            }
            ch[8] = static_cast<uint8_t>(step), ch[9] = static_cast<uint8_t>(step >> 8);
            // A third of the positions are any 32-bit value, which reaches addresses that wrap;
            // the others lie within the first 256 words.
            Put32(ch, rng.OneIn(3) ? rng.Next() << 16 ^ rng.Next() : rng.Below(0x40000));
        }
        for (int frame = 0; frame < 3; ++frame) {
            // Commands from the game between frames: key-ons (position reset) and key-offs.
            for (uint32_t c = rng.Below(6); c > 0; --c)
                SoundWrite16(board.get(), 0x04800404 + 2 * rng.Below(2), static_cast<uint16_t>(rng.Next()));
            const int count = 1 + static_cast<int>(rng.Below(900));
            // Copied after the commands, so both mixers begin the frame from the same registers.
            // The reference works on the copy, and the state left by Mix carries over to the next
            // frame.
            std::memcpy(expectedRegs.data(), regs, 0x800);
            ReferenceMix(expectedRegs.data(), memory.data(), refLeft.data(), refRight.data(), count);
            board->sound.mixer.Mix(board->sound.registers, left.data(), right.data(), count);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(left[i], refLeft[i]) << "frame " << frame << " sample " << i;
                ASSERT_EQ(right[i], refRight[i]) << "frame " << frame << " sample " << i;
            }
            for (uint32_t i = 0; i < 0x800; ++i)
                ASSERT_EQ(regs[i], expectedRegs[i])
                    << "frame " << frame << " register byte " << std::hex << i;
        }
    }
    board->sound.mixer.sampleMemory = nullptr;
}

}  // namespace
