// The mapping file and the --input script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board_romsets.h"
#include "core/input_port_table.h"
#include "core/rom_set.h"
#include "session/input_mapping.h"
#include "session/input_script.h"
#include "session/input_state.h"
#include "session/port_update.h"
#include "tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a fresh current directory, where CFG/ is looked for.
class InFolder : public testing::Test {
protected:
    InTempFolder folder;
    // Creates the parent folder only when the path names one: "CFG/bad.input" needs CFG made
    // first, while a bare name such as "keys.txt" has an empty parent path and nothing to create.
    // The temporary stream closes at the end of its statement, so the bytes are on file before the
    // caller goes on.
    static void WriteFile(const fs::path& path, const std::string& bytes) {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Reads raw bytes, NULs included. A file that cannot be opened yields an empty string rather
    // than an error, so callers check the size or the content.
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Takes the codes alone, in table order, so that two tables can be compared by the one field the
// mapping file stores per entry.
std::vector<int32_t> Codes(const InputPortTable& table) {
    std::vector<int32_t> codes;
    for (const InputPort& entry : table.entries) codes.push_back(entry.code);
    return codes;
}

using MappingFile = InFolder;

// Round trip: the file is written by path, then read back through the romset's short name, which
// has to lead to the same CFG/inputtest.input.
TEST_F(MappingFile, WriteThenReadForTheRomset) {
    InputPortTable written = BoardControls();
    written.entries[0].code = 0x1E;
    written.entries[9].code = 0x7F201203;  // an analog code keeps all 32 bits
    written.entries[39].code = -1;
    const uint8_t selected[8] = {0, 1, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(WriteInputMappingFile("CFG/inputtest.input", &written, selected));

    const std::string bytes = ReadFile("CFG/inputtest.input");
    // 40 entries of 4 bytes each, then 8 selection bytes: 40 * 4 + 8 = 168.
    ASSERT_EQ(bytes.size(), 168u);
    // Entry 9 starts at byte 9 * 4 = 36, and 0x7F201203 is stored lowest byte first: 03 12 20 7F.
    EXPECT_EQ(bytes.substr(36, 4), std::string("\x03\x12\x20\x7F", 4)) << "little-endian, in table order";
    // The selections follow the last code, at 40 * 4 = 160. The explicit length 8 is needed
    // because the literal starts with a NUL, where a plain conversion to string would stop.
    EXPECT_EQ(bytes.substr(160), std::string("\0\1\0\0\0\0\0\1", 8));

    RomSet romSet;
    romSet.shortName = "inputtest";
    // A fresh table, so the changed codes can only have come from the file.
    InputPortTable table = BoardControls();
    InputState state;
    state.portTable = &table;
    state.romSet = &romSet;
    ASSERT_TRUE(ReadInputMapping(&state));
    EXPECT_EQ(Codes(table), Codes(written));
    EXPECT_EQ(std::vector<uint8_t>(state.analogSelected, state.analogSelected + 8),
              std::vector<uint8_t>(selected, selected + 8));

    // Without a file the codes and selections stay as they are.
    romSet.shortName = "nofile";
    // 7 is neither of the values used so far, so a failed read that cleared or reloaded the
    // selections would show.
    std::fill(std::begin(state.analogSelected), std::end(state.analogSelected), 7);
    EXPECT_FALSE(ReadInputMapping(&state));
    EXPECT_EQ(Codes(table), Codes(written));
    EXPECT_EQ(state.analogSelected[1], 7);

    // Writing goes to the romset's file too.
    table.entries[1].code = 0x44;
    state.analogSelected[2] = 1;
    ASSERT_TRUE(WriteInputMapping(&state));
    // Entry 1 occupies bytes 4 to 7.
    EXPECT_EQ(ReadFile("CFG/nofile.input").substr(4, 4), std::string("\x44\0\0\0", 4));
    // Selection 2 is at 160 + 2 = 162.
    EXPECT_EQ(ReadFile("CFG/nofile.input")[162], 1);
}

// The size must match the table exactly. A longer file is refused as well as a shorter one, and a
// refused file leaves both the codes and the selections untouched, with no partial load.
TEST_F(MappingFile, WrongSizeChangesNothing) {
    const InputPortTable defaults = BoardControls();
    // A well-formed file for a table one entry shorter, 39 * 4 + 8 = 164 bytes: it is refused for
    // the 40-entry table although its layout is valid.
    InputPortTable shorter = BoardControls();
    shorter.entries.pop_back();
    shorter.entries[0].code = 0x55;
    const uint8_t ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(WriteInputMappingFile("CFG/short.input", &shorter, ones));
    ASSERT_EQ(ReadFile("CFG/short.input").size(), 164u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one byte short", std::string(167, '\x11')},
        {"one byte long", std::string(169, '\x11')},
        {"twice the size", std::string(336, '\x11')},
        {"a table of 39 entries", ReadFile("CFG/short.input")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("CFG/bad.input", c.bytes);
        InputPortTable table = BoardControls();
        uint8_t selected[8] = {};
        EXPECT_FALSE(ReadInputMappingFile("CFG/bad.input", &table, selected));
        EXPECT_EQ(Codes(table), Codes(defaults));
        EXPECT_EQ(selected[0], 0);
    }
    InputPortTable table = BoardControls();
    uint8_t selected[8] = {};
    EXPECT_FALSE(ReadInputMappingFile("CFG/missing.input", &table, selected));
    // CFG exists by now, made by the writes above, so this opens a real folder and not a missing
    // name.
    EXPECT_FALSE(ReadInputMappingFile("CFG", &table, selected)) << "a folder is no file";
    EXPECT_EQ(Codes(table), Codes(defaults));
}

TEST_F(MappingFile, WriteCreatesTheFolderAndReplaces) {
    InputPortTable table = BoardControls();
    const uint8_t selected[8] = {};
    ASSERT_FALSE(fs::exists("CFG"));
    ASSERT_TRUE(WriteInputMappingFile("CFG/x.input", &table, selected));
    // The second file is shorter than the first, 3 * 4 + 8 = 20 bytes against 168. A write that
    // left the old tail in place would still give 168.
    table.entries.resize(3);
    ASSERT_TRUE(WriteInputMappingFile("CFG/x.input", &table, selected));
    EXPECT_EQ(ReadFile("CFG/x.input").size(), 20u);
    WriteFile("blocker", "a file where the folder should be");
    EXPECT_FALSE(WriteInputMappingFile("blocker/x.input", &table, selected));
}

// What is there but is not a regular file (a FIFO would block an ordinary open for ever) is
// not read, with a line; a mapping that cannot be written says why and keeps what is there.
TEST_F(MappingFile, FilesThatCannotBeUsedSaySo) {
    fs::create_directory("CFG");
    ASSERT_EQ(mkfifo("CFG/fifo.input", 0600), 0);
    WriteFile("blocker", "a file where the folder should be");
    InputPortTable table, defaults;
    uint8_t selected[8] = {};
    // If an open blocks on the FIFO, SIGALRM ends the process after 60 seconds instead of letting
    // the test hang.
    alarm(60);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadInputMappingFile("CFG/fifo.input", &table, selected));
    EXPECT_FALSE(WriteInputMappingFile("CFG/fifo.input", &table, selected));
    EXPECT_FALSE(WriteInputMappingFile("blocker/x.input", &table, selected));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to read CFG/fifo.input: not a regular file\n"
              "Unable to write CFG/fifo.input: not a regular file\n"
              "Unable to write blocker/x.input: Not a directory\n");
    // Cancels the pending alarm, which would otherwise kill whichever test is running when it
    // expires.
    alarm(0);
    EXPECT_EQ(Codes(table), Codes(defaults));
    // The refused write must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(fs::is_fifo("CFG/fifo.input"));
    EXPECT_EQ(ReadFile("blocker"), "a file where the folder should be");
}

using InputScriptFile = InFolder;

TEST_F(InputScriptFile, EventsReachTheKeyboardStateByFrame) {
    // The lines are deliberately out of frame order (3 before 2) and mix decimal with hex, upper
    // with lower case and spaces with a tab. Comments and blank lines are skipped.
    WriteFile("keys.txt",
              "# coin twice, then hold start\n"
              "\n"
              "3 0x06 up   # released before frame 3\n"
              "2 6 down\n"
              "5 0X06 DOWN\n"
              "  6\t6 up\n"
              "5 2 down\n"
              "9 0xc8 down\n"
              "9 0xC8 up");  // no newline at the end; same frame: file order
    InputScript script;
    ASSERT_TRUE(script.Load("keys.txt"));
    uint8_t keys[256] = {};
    auto press = [&keys](uint8_t key, bool pressed) { keys[key] = pressed ? 0x80 : 0; };
    struct Step {
        int64_t frame;
        uint8_t coin, start, up;
    };
    // Key 2 has no "up" event, so it stays at 0x80 from frame 5 on. At frame 9 key 0xC8 goes down
    // and then up within one Apply; taken in the reverse order it would end at 0x80.
    const Step steps[] = {{1, 0, 0, 0},       {2, 0x80, 0, 0}, {3, 0, 0, 0},   {4, 0, 0, 0},
                          {5, 0x80, 0x80, 0}, {6, 0, 0x80, 0}, {9, 0, 0x80, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        script.Apply(step.frame, press);
        EXPECT_EQ(keys[0x06], step.coin);
        EXPECT_EQ(keys[0x02], step.start);
        EXPECT_EQ(keys[0xC8], step.up);
    }
}

TEST_F(InputScriptFile, ScriptedKeysDriveTheUpdate) {
    WriteFile("coin.txt", "2 6 down\n3 6 up\n");
    InputScript script;
    ASSERT_TRUE(script.Load("coin.txt"));
    InputPortTable table = BoardControls();
    InputState state;
    state.portTable = &table;
    // A pressed key clears its bit: 0xFF without bit 4 (0x10) is 0xEF, seen on frame 2 only.
    const uint8_t port4[] = {0xFF, 0xEF, 0xFF, 0xFF};
    for (int frame = 1; frame <= 4; ++frame) {
        // Apply comes before UpdatePorts, so an event counts in its own frame; the other way round
        // the coin would appear in port 4 one frame late.
        script.Apply(frame, [&state](uint8_t key, bool pressed) { state.keys[key] = pressed ? 0x80 : 0; });
        UpdatePorts(state);
        EXPECT_EQ(state.ports[4], port4[frame - 1]) << frame;
    }
}

TEST_F(InputScriptFile, MalformedLineNamesFileAndLine) {
    // Besides bad syntax these cover the ranges: frames start at 1, keys run from 1 to 255, and
    // the last frame number does not fit in 64 bits.
    const char* bad[] = {
        "1 6",
        "1 6 press",
        "0 6 down",
        "x 6 down",
        "-1 6 down",
        "1 256 down",
        "1 0x100 down",
        "1 0x down",
        "1 0 down",
        "1 6down",
        "1 6 down extra",
        "1.5 6 down",
        "1 +6 down",
        "1 6 down up",
        "1e3 6 down",
        "1 0x1G down",
        "99999999999999999999 6 down",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // The bad line is the third, after a comment that still counts as a line, and has valid
        // lines on both sides: one of them is enough to fail the whole load.
        WriteFile("bad.txt", std::string("# first\n1 2 down\n") + line + "\n4 2 up\n");
        testing::internal::CaptureStderr();
        InputScript script;
        EXPECT_FALSE(script.Load("bad.txt"));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("bad.txt:3:"), std::string::npos) << err;
        // One newline means one message per failed load.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The length 22 keeps the embedded NUL and what follows it. Without it the text would end at
    // "2 2 up", a valid line, and the load would have nothing to refuse.
    WriteFile("nul.txt", std::string("1 2 down\n2 2 up\0 junk\n", 22));
    InputScript script;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(script.Load("nul.txt"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nul.txt:2:"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(script.Load("absent.txt"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.txt"), std::string::npos);

    ASSERT_EQ(mkfifo("keys.fifo", 0600), 0);
    alarm(60);  // an ordinary open waits for a writer
    testing::internal::CaptureStderr();
    EXPECT_FALSE(script.Load("keys.fifo"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to read the input script keys.fifo: not a regular file\n");
    alarm(0);
}

}  // namespace
