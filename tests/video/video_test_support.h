#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board_memory.h"
#include "video/blitter.h"

// Builds one drawing record field by field.
struct Record {
    DrawCommand c{};

    Record& Word(uint32_t offset, uint32_t value) {
        c.bytes[offset] = static_cast<uint8_t>(value);
        c.bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    Record& Field21(uint32_t offset, uint32_t value) {
        return Word(offset, value & 0xFFFF).Word(offset + 2, value >> 16);
    }
    Record& Colour(uint32_t offset, uint32_t rgb, uint32_t high = 0) {
        return Word(offset, rgb & 0xFFFF).Word(offset + 2, (rgb >> 16 & 0xFF) | high << 8);
    }
    Record& Flags(uint32_t flags) { return Word(0x00, flags); }
    Record& Rect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        return Word(0x02, left).Word(0x04, top).Word(0x06, right).Word(0x08, bottom);
    }
    Record& Start(uint32_t u, uint32_t v) { return Field21(0x0A, u).Field21(0x0E, v); }
    Record& Steps(uint32_t uX, uint32_t vX, uint32_t uY, uint32_t vY) {
        return Field21(0x12, uX).Field21(0x16, vX).Field21(0x1A, uY).Field21(0x1E, vY);
    }
    Record& Blend(uint32_t sourceSelector, uint32_t sourceConstant, uint32_t destSelector,
                  uint32_t destConstant) {
        return Colour(0x22, sourceConstant, sourceSelector).Colour(0x26, destConstant, destSelector);
    }
    Record& Tint(uint32_t rgb) { return Colour(0x2A, rgb); }
    Record& Key(uint32_t rgb) { return Colour(0x2E, rgb); }
    // widthExp/heightExp: size 8 << n; format 0 4-bit, 1 8-bit, 2/3 16-bit.
    Record& Texture(uint32_t texelAddress, uint32_t widthExp, uint32_t heightExp, uint32_t format,
                    uint32_t paletteIndex = 0, uint32_t bank = 0, bool tiled = false, uint32_t tileMap = 0) {
        return Word(0x32, tileMap)
            .Word(0x34, texelAddress)
            .Word(0x36, paletteIndex << 3)
            .Word(0x38, widthExp | heightExp << 3 | format << 6 | bank << 8 | (tiled ? 0x1000 : 0));
    }
};

// Texture memory (with its slack) and frame memory of our own, the blitter's state cleared.
class VideoMemoryTest : public ::testing::Test {
protected:
    std::vector<uint8_t> texture = std::vector<uint8_t>(TEXTURE_MEMORY_SIZE + TEXTURE_MEMORY_SLACK);
    std::vector<uint8_t> frame = std::vector<uint8_t>(FRAME_MEMORY_SIZE);

    void SetUp() override {
        boardMemory.textureMemory = texture.data();
        boardMemory.frameMemory = frame.data();
        std::memset(boardMemory.videoRegisters, 0, sizeof boardMemory.videoRegisters);
        blitterState = BlitterState();
        paletteCache = PaletteCache();
    }
    void TearDown() override {
        boardMemory.textureMemory = nullptr;
        boardMemory.frameMemory = nullptr;
    }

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
        return ExecuteCommand(r.c, Framebuffer(byteOffset), texture.data());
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
