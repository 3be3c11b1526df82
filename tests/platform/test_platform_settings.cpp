/*
 * Checks reading and writing single keys of an INI file through the profile functions. Each test
 * writes a whole file, calls the functions with its path, and compares either the value returned
 * or the exact bytes left on disk. Reads fall back to the caller's default, while writes must
 * change one line and keep the rest, or fail and leave the old file as it was. The fixture gives
 * each test a fresh folder, so a stray file beside the settings can be counted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/settings.h"
#include "tests/file_size_limit.h"

namespace {

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep programs running at the same time, and tests
        // within one program, out of each other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("velkor-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that ended before TearDown may have left a folder of the same name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Emulator.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(ProfileFile, ReadsMatchSectionsAndKeysWithoutCase) {
    // The first section ends its lines with \r\n and the others with \n; the \r must not become
    // part of a value. FullMode stands in two sections, so a lookup that strays from its section
    // gives 3 instead of 2.
    Write(
        "; settings\r\n[renderer]\r\nfullmode = 2\r\nSound=0\r\nFrameskip=-1\r\n"
        "[RomDirs]\nDir1=/media/roms\nDir2=\"quoted dir\"\nDir3=\n[Other]\nFullMode=3\n");
    struct Case {
        const char* section;
        const char* key;
        int def;
        int expected;
    } ints[] = {
        {"Renderer", "FullMode", 0, 2}, {"RENDERER", "sound", 1, 0},   {"Renderer", "Frameskip", 5, -1},
        {"Renderer", "Missing", 7, 7},  {"Nowhere", "FullMode", 9, 9}, {"Other", "FullMode", 0, 3},
        {"RomDirs", "Dir1", 4, 0},  // not a number
        {"RomDirs", "Dir3", 6, 6},  // empty: as if absent
    };
    for (const Case& c : ints)
        EXPECT_EQ(GetProfileInt(c.section, c.key, c.def, path.c_str()), c.expected)
            << c.section << "/" << c.key;
    EXPECT_EQ(GetProfileString("romdirs", "DIR1", "", 255, path.c_str()), "/media/roms");
    // The quotes around the value are not part of what is returned.
    EXPECT_EQ(GetProfileString("RomDirs", "Dir2", "", 255, path.c_str()), "quoted dir");
    // Unlike the integer read, which gives its default for this key, the string read returns the
    // empty value and not "x".
    EXPECT_EQ(GetProfileString("RomDirs", "Dir3", "x", 255, path.c_str()), "");
    EXPECT_EQ(GetProfileString("RomDirs", "Dir4", "def", 255, path.c_str()), "def");
    // The size counts characters of the result: 3 gives "/me", with none given up for a
    // terminator.
    EXPECT_EQ(GetProfileString("RomDirs", "Dir1", "", 3, path.c_str()), "/me");
}

TEST_F(ProfileFile, AMissingFileReadsAsEmptyAndIsCreatedOnTheFirstWrite) {
    EXPECT_EQ(GetProfileInt("Renderer", "Sound", 1, path.c_str()), 1);
    EXPECT_EQ(GetProfileString("RomDirs", "Dir1", "", 255, path.c_str()), "");
    ASSERT_TRUE(WriteProfileString("Renderer", "Sound", "0", path.c_str()));
    EXPECT_EQ(GetProfileInt("Renderer", "Sound", 1, path.c_str()), 0);
    EXPECT_EQ(Read(), "[Renderer]\nSound=0\n");
}

TEST_F(ProfileFile, AUtf8MarkBeforeTheFirstSectionIsKept) {
    Write("\xEF\xBB\xBF[Renderer]\nSound=0\n");
    // If the mark were taken as part of the first line, the section header would not be recognised
    // and the default 1 would come back.
    EXPECT_EQ(GetProfileInt("Renderer", "Sound", 1, path.c_str()), 0);
    ASSERT_TRUE(WriteProfileString("Renderer", "Sound", "1", path.c_str()));
    EXPECT_EQ(Read(), "\xEF\xBB\xBF[Renderer]\nSound=1\n");
}

TEST_F(ProfileFile, WritingOneKeyKeepsEveryOtherLine) {
    Write("; my settings\n[Renderer]\nFULLMODE=1\n# keep me\nSound=1\n\n[RomDirs]\nDir1=roms2\n");
    // The section and key match without case, and the key keeps the spelling it has in the file:
    // FULLMODE=1 becomes FULLMODE=3.
    ASSERT_TRUE(WriteProfileString("renderer", "FullMode", "3", path.c_str()));
    // A new key goes after the last line of its section that is not blank, so the blank line
    // before [RomDirs] stays a separator.
    ASSERT_TRUE(WriteProfileString("Renderer", "Frameskip", "-1", path.c_str()));
    // A new section goes at the end of the file, after a blank line.
    ASSERT_TRUE(WriteProfileString("Extra", "Key", "v", path.c_str()));
    EXPECT_EQ(Read(),
              "; my settings\n[Renderer]\nFULLMODE=3\n# keep me\nSound=1\nFrameskip=-1\n\n"
              "[RomDirs]\nDir1=roms2\n\n[Extra]\nKey=v\n");
    EXPECT_EQ(GetProfileInt("Renderer", "FullMode", 0, path.c_str()), 3);
    EXPECT_EQ(GetProfileString("RomDirs", "Dir1", "", 255, path.c_str()), "roms2");
}

// A file that is there but cannot be read (a FIFO would block an ordinary read) reads as
// empty and is never rewritten, since its other lines would be lost.
TEST_F(ProfileFile, AFileThatCannotBeReadIsNotWaitedForNorRewritten) {
    EXPECT_EQ(ProfileFileProblem(path.c_str()), nullptr) << "a missing file is no problem";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Should a call wait on the FIFO, the signal ends the program after 60 seconds instead of
    // letting it hang.
    alarm(60);
    EXPECT_EQ(GetProfileInt("Renderer", "Sound", 7, path.c_str()), 7);
    EXPECT_STREQ(ProfileFileProblem(path.c_str()), "not a regular file");
    std::string failure;
    EXPECT_FALSE(WriteProfileString("Renderer", "Sound", "0", path.c_str(), &failure));
    alarm(0);
    EXPECT_EQ(failure, "not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

TEST_F(ProfileFile, AFailedWriteKeepsTheOldFileAndLeavesNothingBeside) {
    Write("[Renderer]\nSound=1\n");
    std::string failure;
    bool written;
    {
        // The new text would be 19 bytes, so the limit of 8 stops the write partway.
        FileSizeLimit fullDisk(8);
        ASSERT_TRUE(fullDisk.Set());
        written = WriteProfileString("Renderer", "Sound", "0", path.c_str(), &failure);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(failure, "File too large");
    EXPECT_EQ(Read(), "[Renderer]\nSound=1\n");
    // One entry is the settings file itself; a leftover temporary file would make it two.
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir)) files += entry.exists();
    EXPECT_EQ(files, 1);
}

}  // namespace
