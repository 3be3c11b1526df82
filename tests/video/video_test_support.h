#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "video/blitter.h"
#include "video_draw_record.h"

// A board with texture memory (with its slack) and frame memory of our own; its blitter
// starts cleared, as every new board's does.
class VideoMemoryTest : public ::testing::Test {
protected:
    std::unique_ptr<BoardMachine> board = std::make_unique<BoardMachine>();
    std::vector<uint8_t> texture = std::vector<uint8_t>(TEXTURE_MEMORY_SIZE + TEXTURE_MEMORY_SLACK);
    std::vector<uint8_t> frame = std::vector<uint8_t>(FRAME_MEMORY_SIZE);

    void SetUp() override { board->video.Attach(texture.data(), frame.data()); }

    uint16_t* Framebuffer(uint32_t byteOffset = 0) {
        return reinterpret_cast<uint16_t*>(frame.data() + byteOffset);
    }
    uint16_t Pixel(uint32_t x, uint32_t y, uint32_t byteOffset = 0) {
        return Framebuffer(byteOffset)[y * 512 + x];
    }
    void FillFrame(uint16_t value) {
        auto* p = reinterpret_cast<uint16_t*>(frame.data());
        std::fill(p, p + frame.size() / 2, value);
    }
    bool Run(const Record& r, uint32_t byteOffset = 0) {
        return board->video.blitter.ExecuteCommand(r.c, Framebuffer(byteOffset), texture.data());
    }
    void Put16(uint32_t address, uint16_t v) { std::memcpy(texture.data() + address, &v, 2); }
    void Put32(uint32_t address, uint32_t v) { std::memcpy(texture.data() + address, &v, 4); }
    void PutRecord(uint32_t index, const Record& r) {
        std::memcpy(texture.data() + index * 64, r.c.bytes, 64);
    }
};

// The 24-bit colour that converts to the given RGB565 value.
inline uint32_t Rgb24(uint16_t p) {
    return static_cast<uint32_t>(p >> 11) << 19 | static_cast<uint32_t>((p >> 5) & 0x3F) << 10 |
           static_cast<uint32_t>(p & 0x1F) << 3;
}

// Whether two framebuffer images (512 pixels a row) of the given size in bytes agree; when
// not, the first pixel that differs and both its values.
inline ::testing::AssertionResult FramesMatch(const uint8_t* got, const uint8_t* want, size_t bytes) {
    if (std::memcmp(got, want, bytes) == 0) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (got[at] == want[at]) ++at;
    at /= 2;
    uint16_t g, w;
    std::memcpy(&g, got + 2 * at, 2);
    std::memcpy(&w, want + 2 * at, 2);
    return ::testing::AssertionFailure()
           << "pixel (" << at % 512 << ", " << at / 512 << ") is " << std::hex << g << ", expected " << w;
}

// Test names for tests run at each vector level.
inline std::string LevelName(const ::testing::TestParamInfo<VectorLevel>& info) {
    return VectorLevelName(info.param);
}

// A small xorshift generator for the randomised comparisons: the same seed, the same stream.
struct Random {
    uint64_t state;
    uint32_t Next() {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
};
