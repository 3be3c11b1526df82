/*
 * Fills a DrawCommand's bytes through chained setters that all end in Word, so a whole blitter
 * record can be written as one expression; bytes that no setter touches keep what the initialiser
 * gave them.
 */
#pragma once
#include <cstdint>

#include "video/blitter.h"

// Builds one drawing record field by field.
struct Record {
    DrawCommand c{};

    Record& Word(uint32_t offset, uint32_t value) {
        // Stored low byte first. Bits above the low 16 are dropped, and offset + 1 must lie inside
        // the record.
        c.bytes[offset] = static_cast<uint8_t>(value);
        c.bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    Record& Field21(uint32_t offset, uint32_t value) {
        return Word(offset, value & 0xFFFF).Word(offset + 2, value >> 16);
    }
    Record& Colour(uint32_t offset, uint32_t rgb, uint32_t high = 0) {
        // For example, rgb 0x123456 with high 9 gives the words 0x3456 and 0x0912.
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
        // The arguments are not masked: widthExp 3, heightExp 2 and format 1 give 0x53, but a
        // widthExp above 7 would spill into heightExp.
        return Word(0x32, tileMap)
            .Word(0x34, texelAddress)
            .Word(0x36, paletteIndex << 3)
            .Word(0x38, widthExp | heightExp << 3 | format << 6 | bank << 8 | (tiled ? 0x1000 : 0));
    }
};
