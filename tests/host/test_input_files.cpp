// The mapping file, the --input script and the window's keyboard mapping.
#include "tests/fake_machine.h"
#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/input_port_table.h"
#include "core/machine.h"
#include "core/rom_set.h"
#include "host/input/host_keyboard.h"
#include "host/input/input_mapping.h"
#include "host/input/input_script.h"
#include "host/input/input_state.h"
#include "host/input/key_codes.h"

namespace fs = std::filesystem;

namespace {

using NullMachine = FakeMachine;

// Each test works in a fresh current directory, where CFG/ is looked for.
class InFolder : public testing::Test {
protected:
    fs::path previous;
    fs::path folder;
    void SetUp() override {
        previous = fs::current_path();
        // mkdtemp writes the unique suffix over the six X in place, so the name has to be a
        // writable array and not a pointer to a literal.
        char name[] = "/tmp/velkor_input_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        fs::current_path(folder);
        // The key state is global and outlives a test, so a key left down elsewhere would show up
        // here as pressed.
        HostKeyReleaseAll();
    }
    void TearDown() override {
        // Step out of the folder before deleting it; otherwise the process would stand in a
        // directory that no longer exists, and the next current_path() would throw.
        fs::current_path(previous);
        fs::remove_all(folder);
        HostKeyReleaseAll();
    }
    // A bare file name has no parent folder to create. The temporary stream closes at the end of
    // its statement, so the bytes are written out before the caller goes on.
    static void WriteFile(const fs::path& path, const std::string& bytes) {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

std::vector<int32_t> Codes(const InputPortTable& table) {
    std::vector<int32_t> codes;
    for (const InputPort& entry : table.entries) codes.push_back(entry.code);
    return codes;
}

using MappingFile = InFolder;

TEST_F(MappingFile, WriteThenReadAtOpen) {
    InputPortTable written;
    written.entries[0].code = 0x1E;
    written.entries[9].code = 0x7F201203;  // an analog code keeps all 32 bits
    written.entries[39].code = -1;
    const uint8_t selected[8] = {0, 1, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(WriteInputMappingFile("CFG/inputtest.input", &written, selected));

    const std::string bytes = ReadFile("CFG/inputtest.input");
    // 40 entries of four bytes make 160, and the eight selection bytes follow.
    ASSERT_EQ(bytes.size(), 168u);
    // Entry 9 starts at byte 9 * 4 = 36, and 0x7F201203 is stored from its lowest byte up.
    EXPECT_EQ(bytes.substr(36, 4), std::string("\x03\x12\x20\x7F", 4)) << "little-endian, in table order";
    // The length has to be given because the expected bytes start with a zero, at which a plain C
    // string would end.
    EXPECT_EQ(bytes.substr(160), std::string("\0\1\0\0\0\0\0\1", 8));

    RomSet romSet;
    romSet.shortName = "inputtest";
    NullMachine machine;
    machine.romSet = &romSet;
    InputPortTable table;
    InputState state;
    // The file holds no 7, so the selections compared below must have been written by OpenInput.
    std::fill(std::begin(state.analogSelected), std::end(state.analogSelected), 7);
    ASSERT_TRUE(OpenInput(&table, &machine, nullptr, &state));
    EXPECT_EQ(Codes(table), Codes(written));
    EXPECT_EQ(std::vector<uint8_t>(state.analogSelected, state.analogSelected + 8),
              std::vector<uint8_t>(selected, selected + 8));
    CloseInput(&state);

    // Without a file the codes stay as they are and the selections start cleared.
    romSet.shortName = "nofile";
    std::fill(std::begin(state.analogSelected), std::end(state.analogSelected), 7);
    ASSERT_TRUE(OpenInput(&table, &machine, nullptr, &state));
    // The table still holds the codes read from the first file: a missing file doesn't reset them
    // to the defaults.
    EXPECT_EQ(Codes(table), Codes(written));
    EXPECT_EQ(state.analogSelected[1], 0);
    CloseInput(&state);
}

TEST_F(MappingFile, WrongSizeChangesNothing) {
    const InputPortTable defaults;
    InputPortTable shorter;
    shorter.entries.pop_back();
    shorter.entries[0].code = 0x55;
    const uint8_t ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(WriteInputMappingFile("CFG/short.input", &shorter, ones));
    ASSERT_EQ(ReadFile("CFG/short.input").size(), 164u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The filler 0x11 would turn up as code 0x11111111 or selection 0x11 if the reader stored
    // anything before it had checked the size.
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
        InputPortTable table;
        uint8_t selected[8] = {};
        EXPECT_FALSE(ReadInputMappingFile("CFG/bad.input", &table, selected));
        EXPECT_EQ(Codes(table), Codes(defaults));
        EXPECT_EQ(selected[0], 0);
    }
    InputPortTable table;
    uint8_t selected[8] = {};
    EXPECT_FALSE(ReadInputMappingFile("CFG/missing.input", &table, selected));
    EXPECT_FALSE(ReadInputMappingFile("CFG", &table, selected)) << "a folder is no file";
    EXPECT_EQ(Codes(table), Codes(defaults));
}

TEST_F(MappingFile, WriteCreatesTheFolderAndReplaces) {
    InputPortTable table;
    const uint8_t selected[8] = {};
    ASSERT_FALSE(fs::exists("CFG"));
    ASSERT_TRUE(WriteInputMappingFile("CFG/x.input", &table, selected));
    table.entries.resize(3);
    ASSERT_TRUE(WriteInputMappingFile("CFG/x.input", &table, selected));
    // Three entries give 3 * 4 + 8 = 20 bytes. The first file had 168, so this size also shows
    // that no old tail is left.
    EXPECT_EQ(ReadFile("CFG/x.input").size(), 20u);
    WriteFile("blocker", "a file where the folder should be");
    // blocker is a regular file, so the folder can't be made; the writer has to report that as
    // false and not let an exception out.
    EXPECT_FALSE(WriteInputMappingFile("blocker/x.input", &table, selected));
}

using InputScript = InFolder;

TEST_F(InputScript, EventsReachTheKeyboardStateByFrame) {
    // The events stand out of frame order, so they have to be sorted before use. The lines also
    // mix decimal and hexadecimal codes, upper and lower case, tabs, leading blanks and a trailing
    // comment.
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
    ASSERT_TRUE(LoadInputScript("keys.txt"));
    struct Step {
        int64_t frame;
        uint8_t coin, start, up;
    };
    // A key holds its state between events: coin goes down at 5 and up at 6, while start is not
    // released and stays at 0x80. Frame 9 presses and then releases 0xC8, so it ends at 0.
    const Step steps[] = {{1, 0, 0, 0},       {2, 0x80, 0, 0}, {3, 0, 0, 0},   {4, 0, 0, 0},
                          {5, 0x80, 0x80, 0}, {6, 0, 0x80, 0}, {9, 0, 0x80, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        ApplyInputScript(step.frame);
        EXPECT_EQ(hostKeyState[0x06], step.coin);
        EXPECT_EQ(hostKeyState[0x02], step.start);
        EXPECT_EQ(hostKeyState[0xC8], step.up);
    }
}

TEST_F(InputScript, ScriptedKeysDriveTheUpdate) {
    WriteFile("coin.txt", "2 6 down\n3 6 up\n");
    ASSERT_TRUE(LoadInputScript("coin.txt"));
    InputPortTable table;
    InputState state;
    // Without a machine there is no short name to look for, so the table keeps its built-in codes;
    // the test relies on key 6 being bound there to port 4.
    ASSERT_TRUE(OpenInput(&table, nullptr, nullptr, &state));
    // Port bits are active low: the held key clears bit 0x10, which turns 0xFF into 0xEF for frame
    // 2 only.
    const uint8_t port4[] = {0xFF, 0xEF, 0xFF, 0xFF};
    for (int frame = 1; frame <= 4; ++frame) {
        // Script first, then update: the other way round each change would reach the port one
        // frame late.
        ApplyInputScript(frame);
        UpdateInput(&state);
        EXPECT_EQ(state.ports[4], port4[frame - 1]) << frame;
    }
    CloseInput(&state);
}

TEST_F(InputScript, MalformedLineNamesFileAndLine) {
    // Frames start at 1 and key codes run from 1 to 255, so 0 is refused for both and 256 as a
    // key. The last frame number is larger than 64 bits can hold and must fail instead of
    // wrapping.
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
        WriteFile("bad.txt", std::string("# first\n1 2 down\n") + line + "\n4 2 up\n");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadInputScript("bad.txt"));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("bad.txt:3:"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The 22 counts the zero byte and the text behind it. A parser working on C strings would stop
    // at the zero and accept "2 2 up".
    WriteFile("nul.txt", std::string("1 2 down\n2 2 up\0 junk\n", 22));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadInputScript("nul.txt"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nul.txt:2:"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadInputScript("absent.txt"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.txt"), std::string::npos);
}

TEST(HostKeyboard, ScanCodesFirstThenQtKeys) {
    struct Case {
        uint32_t scanCode;  // X11 / Wayland native scan code
        int qtKey;
        uint8_t dik;
    };
    // The scan codes are written as the Linux key code plus 8, the offset X11 uses. Left and right
    // Ctrl share one Qt key, so only the scan code can tell 0x1D from 0x9D; without one, Ctrl
    // counts as the left key.
    const Case cases[] = {
        {29 + 8, Qt::Key_Control, 0x1D},
        {97 + 8, Qt::Key_Control, 0x9D},
        {42 + 8, Qt::Key_Shift, 0x2A},
        {54 + 8, Qt::Key_Shift, 0x36},
        {56 + 8, Qt::Key_Alt, 0x38},
        {100 + 8, Qt::Key_AltGr, 0xB8},
        {28 + 8, Qt::Key_Return, 0x1C},
        {96 + 8, Qt::Key_Enter, 0x9C},
        {103 + 8, Qt::Key_Up, 0xC8},
        {108 + 8, Qt::Key_Down, 0xD0},
        {105 + 8, Qt::Key_Left, 0xCB},
        {106 + 8, Qt::Key_Right, 0xCD},
        {119 + 8, Qt::Key_Pause, 0xC5},
        {78 + 8, Qt::Key_Plus, 0x4E},
        {74 + 8, Qt::Key_Minus, 0x4A},
        {87 + 8, Qt::Key_F11, 0x57},
        {68 + 8, Qt::Key_F10, 0x44},
        {6 + 8, Qt::Key_5, 0x06},
        {98 + 8, Qt::Key_Slash, 0xB5},
        {111 + 8, Qt::Key_Delete, 0xD3},
        {70 + 8, Qt::Key_ScrollLock, 0x46},
        // No scan code (offscreen, synthetic events): the Qt key decides.
        {0, Qt::Key_A, 0x1E},
        {0, Qt::Key_M, 0x32},
        {0, Qt::Key_0, 0x0B},
        {0, Qt::Key_F10, 0x44},
        {0, Qt::Key_Up, 0xC8},
        {0, Qt::Key_Control, 0x1D},
        {0, Qt::Key_Escape, 0x01},
        {0, Qt::Key_Plus, 0x4E},
        {0, Qt::Key_Pause, 0xC5},
        // A scan code without a key falls back as well.
        {84 + 8, Qt::Key_Space, 0x39},
        {300, Qt::Key_Space, 0x39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scanCode << " " << c.qtKey);
        HostKeyReleaseAll();
        HostKeyEvent(c.scanCode, c.qtKey, true);
        EXPECT_EQ(hostKeyState[c.dik], 0x80);
        // Exactly one entry set rules out that the fallback pressed a second key in addition to
        // the scan code's.
        EXPECT_EQ(std::count(std::begin(hostKeyState), std::end(hostKeyState), 0x80), 1);
        HostKeyEvent(c.scanCode, c.qtKey, false);
        EXPECT_EQ(hostKeyState[c.dik], 0);
    }
    HostKeyEvent(0, Qt::Key_unknown, true);
    EXPECT_EQ(std::count(std::begin(hostKeyState), std::end(hostKeyState), 0), 256);
    HostKeyEvent(30 + 8, 0, true);
    HostKeyEvent(57 + 8, 0, true);
    HostKeyReleaseAll();  // focus lost: nothing sticks
    EXPECT_EQ(std::count(std::begin(hostKeyState), std::end(hostKeyState), 0), 256);
}

}  // namespace
