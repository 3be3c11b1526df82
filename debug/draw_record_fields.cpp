/*
 * Turns a drawing record into text, either one summary line or a list of name and value pairs.
 * Both forms read the flags word first, since it decides what the rest of the record means, and an
 * end flag cuts the description short. Otherwise the full list has the same fields in the same
 * order for every record, and Carried marks those whose flag is clear. Nothing here changes the
 * record or keeps state between calls.
 */
#include "debug/draw_record_fields.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct FlagName {
    uint16_t mask;
    const char* name;
};

// DrawFlagNames walks this table from top to bottom, so its order is the order of the printed
// names. Two separate bits are called END, and a word with both set prints the name twice.
constexpr FlagName kFlags[] = {
    {0x0001, "END"},
    {CMD_BLEND, "BLEND"},
    {CMD_KEY, "KEY"},
    {CMD_TEXTURED, "TEXTURED"},
    {CMD_TINT, "TINT"},
    {CMD_NOWRAP, "NOWRAP"},
    {CMD_PALETTE, "PALETTE"},
    {0x0080, "END"},
    {CMD_DRAW, "DRAW"},
    {CMD_UV_START, "UV_START"},
    {CMD_UV_STEPS, "UV_STEPS"},
    {CMD_SET_BLEND, "SET_BLEND"},
    {CMD_SET_TINT, "SET_TINT"},
    {CMD_SET_KEY, "SET_KEY"},
    {CMD_SET_TEXTURE, "SET_TEXTURE"},
};

std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    // Longer text is cut to 159 characters. The flags line with every name present takes 115: 7
    // for the number and its space, 94 for the names and 14 for the spaces between them.
    char buffer[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A texture coordinate or step: 9 fraction bits, 21 bits in all.
std::string Coordinate(uint32_t v) { return Text("0x%06x (%.3f texels)", v, v / 512.0); }

// The mask keeps a value with bits above the 24 of the colour from printing more than six digits.
std::string Colour(uint32_t rgb) { return Text("#%06x", rgb & 0xFFFFFF); }

const char* TexelFormatName(uint8_t format) {
    switch (format) {
    case 0:
        return "4-bit palette index";
    case 1:
        return "8-bit palette index";
    // Every value other than 0 and 1 is shown as direct colour, as TexturePicture also decodes it.
    default:
        return "16-bit RGB565";
    }
}

// The value of a field that only some flag makes the record carry.
std::string Carried(bool carried, const std::string& value, const char* flag) {
    // The value stays visible even when it is unused, for example "#ff0000 (not read: no
    // SET_TINT)".
    return carried ? value : value + " (not read: no " + flag + ")";
}

}  // namespace

std::string DrawFlagNames(uint16_t flags) {
    std::string names;
    for (const FlagName& f : kFlags) {
        if (!(flags & f.mask)) continue;
        if (!names.empty()) names += ' ';
        names += f.name;
    }
    return names;
}

std::string DrawRecordSummary(const DrawCommand& record) {
    const uint16_t flags = record.Word(DrawCommand::FLAGS);
    // The end test comes before the draw test, so a record with both flags is reported as the end
    // of the list.
    if (flags & CMD_END) return "end of list";
    if (!(flags & CMD_DRAW)) return "latch only";
    const char* what = (flags & CMD_TEXTURED) ? "draw" : "fill";
    // Blending takes precedence in the text: a record with both CMD_BLEND and CMD_TINT reads
    // "blended" only.
    const char* mode = (flags & CMD_BLEND) ? " blended" : (flags & CMD_TINT) ? " tinted" : "";
    return Text("%s%s %u,%u - %u,%u", what, mode, record.Left(), record.Top(), record.Right(),
                record.Bottom());
}

std::vector<RecordField> DescribeDrawRecord(const DrawCommand& record) {
    const uint16_t flags = record.Word(DrawCommand::FLAGS);
    std::vector<RecordField> fields;
    fields.push_back({"flags", Text("0x%04x %s", flags, DrawFlagNames(flags).c_str())});
    if (flags & CMD_END) {
        fields.push_back({"", "end of list: nothing else is read"});
        return fields;
    }
    const uint32_t left = record.Left(), top = record.Top(), right = record.Right(), bottom = record.Bottom();
    // The corners are inclusive, so left 10 and right 19 make a width of 10. Reversed corners are
    // caught before the subtraction, which in unsigned arithmetic would wrap to a huge size.
    const std::string size = right < left || bottom < top
                                 ? std::string("empty")
                                 : Text("%u x %u", right - left + 1, bottom - top + 1);
    fields.push_back({"rectangle", Text("%u,%u - %u,%u (%s)", left, top, right, bottom, size.c_str())});
    // These flags only choose the note that Carried adds. The coordinates are decoded and
    // formatted either way, so the words of an unread field still show.
    const bool uv = flags & CMD_UV_START, steps = flags & CMD_UV_STEPS;
    fields.push_back({"start u", Carried(uv, Coordinate(record.Field21(DrawCommand::START_U)), "UV_START")});
    fields.push_back({"start v", Carried(uv, Coordinate(record.Field21(DrawCommand::START_V)), "UV_START")});
    fields.push_back(
        {"u step per pixel", Carried(steps, Coordinate(record.Field21(DrawCommand::U_STEP_X)), "UV_STEPS")});
    fields.push_back(
        {"v step per pixel", Carried(steps, Coordinate(record.Field21(DrawCommand::V_STEP_X)), "UV_STEPS")});
    fields.push_back(
        {"u step per row", Carried(steps, Coordinate(record.Field21(DrawCommand::U_STEP_Y)), "UV_STEPS")});
    fields.push_back(
        {"v step per row", Carried(steps, Coordinate(record.Field21(DrawCommand::V_STEP_Y)), "UV_STEPS")});
    // One flag covers both the source and the destination blend; each packs a 24-bit colour and a
    // selector, which are shown apart.
    const bool blend = flags & CMD_SET_BLEND;
    fields.push_back({"source blend", Carried(blend,
                                              Text("%s, selector 0x%02x",
                                                   Colour(record.Colour24(DrawCommand::SOURCE_BLEND)).c_str(),
                                                   record.Selector(DrawCommand::SOURCE_BLEND)),
                                              "SET_BLEND")});
    fields.push_back(
        {"destination blend",
         Carried(blend,
                 Text("%s, selector 0x%02x", Colour(record.Colour24(DrawCommand::DESTINATION_BLEND)).c_str(),
                      record.Selector(DrawCommand::DESTINATION_BLEND)),
                 "SET_BLEND")});
    fields.push_back(
        {"tint", Carried(flags & CMD_SET_TINT, Colour(record.Colour24(DrawCommand::TINT)), "SET_TINT")});
    fields.push_back(
        {"key", Carried(flags & CMD_SET_KEY, Colour(record.Colour24(DrawCommand::KEY)), "SET_KEY")});
    const bool texture = flags & CMD_SET_TEXTURE;
    // The shape is decoded even without CMD_SET_TEXTURE, because the texture line below prints it
    // in both cases.
    const TextureShape shape = TextureShape::Of(record.Word(DrawCommand::FORMAT));
    // The stored word counts units of 128 bytes, so a value of 3 is shown as offset 0x000180. The
    // texels field uses the same unit.
    fields.push_back(
        {"tile map",
         Carried(texture, Text("texture memory + 0x%06x", record.Word(DrawCommand::TILE_MAP) * 128u),
                 "SET_TEXTURE")});
    fields.push_back(
        {"texels", Carried(texture, Text("texture memory + 0x%06x", record.Word(DrawCommand::TEXELS) * 128u),
                           "SET_TEXTURE")});
    // The low three bits of the word are dropped to get the palette number, and each palette takes
    // 1024 bytes: 0x0018 gives palette 3 at offset 0x000c00.
    const uint32_t palette = record.Word(DrawCommand::PALETTE) >> 3;
    fields.push_back(
        {"palette",
         Carried(texture, Text("%u (texture memory + 0x%06x)", palette, palette * 1024u), "SET_TEXTURE")});
    fields.push_back({"texture", Carried(texture,
                                         Text("%u x %u, %s, bank %u%s", shape.width, shape.height,
                                              TexelFormatName(shape.texelFormat), shape.paletteBank,
                                              shape.tiled ? ", tiled" : ", linear"),
                                         "SET_TEXTURE")});
    return fields;
}
