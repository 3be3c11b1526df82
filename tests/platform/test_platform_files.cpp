// Opening files to read (regular files only, found out without waiting) and writing new
// versions of files (whole or not at all, nothing left beside them).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/regular_file.h"
#include "platform/replacement_file.h"
#include "tests/file_size_limit.h"
#include "tests/temp_folder.h"

namespace {

// The tests name files by relative paths and compare complete folder listings, so they count on
// the current folder being the fixture's own and empty when a test starts. A test that makes a
// file must also allow for it in the listing it expects.
class PlatformFiles : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of the statement, so the text is in the file when
    // the call returns.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A missing file reads as an empty string, so only a comparison with non-empty text also
    // proves that the file exists.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A set, because the iterator gives entries in no fixed order. Folders and FIFOs are listed as
    // well as regular files, so anything left behind shows up.
    static std::set<std::string> Names(const char* where = ".") {
        std::set<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(where)) names.insert(entry.path().filename());
        return names;
    }
    InTempFolder folder;
};

TEST_F(PlatformFiles, OnlyRegularFilesOpenAndNothingWaits) {
    Write("file", "abc");
    std::filesystem::create_directory("folder");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    // A path that goes through a plain file, and the empty path, count as Missing rather than
    // Failed. /dev/null would open without trouble, but it is a device and so is refused.
    struct Case {
        const char* path;
        OpenResult result;
    } cases[] = {{"file", OpenResult::Opened},         {"missing", OpenResult::Missing},
                 {"file/below", OpenResult::Missing},  {"", OpenResult::Missing},
                 {"folder", OpenResult::NotRegular},   {"fifo", OpenResult::NotRegular},
                 {"/dev/null", OpenResult::NotRegular}};
    alarm(60);  // an ordinary open of the FIFO would wait for a writer for ever
    for (const Case& c : cases) {
        // No case expects Failed, so a call that leaves the result unset does not pass.
        OpenResult result = OpenResult::Failed;
        std::FILE* file = OpenRegularStream(c.path, result);
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_EQ(file != nullptr, c.result == OpenResult::Opened) << c.path;
        if (!file) continue;
        // Asking for eight bytes where the file has three makes fread run into the end of the
        // file; the zeros left over end the string for the comparison below.
        char text[8] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, file), 3u) << "reads whole, in blocking mode";
        EXPECT_STREQ(text, "abc");
        std::fclose(file);
    }
    // Cancels the pending alarm, which would otherwise end the whole test program during a later
    // test.
    alarm(0);
    EXPECT_STREQ(OpenFailureReason(OpenResult::NotRegular), NOT_A_REGULAR_FILE);
}

// Both routes, the unnamed file linked in and the named one renamed: the old file stays
// until the new one is whole, and nothing else is left in the folder.
TEST_F(PlatformFiles, ANewVersionReplacesTheOldOnlyWhenCommitted) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        // The second pass must not find the first one's new.txt, or it would no longer test making
        // a file where nothing was.
        std::filesystem::remove_all("out");
        std::filesystem::create_directory("out");
        {
            // The block ends the object's life before the folder is looked at, so whatever its
            // destructor does has been done by then.
            ReplacementFile file(unnamed);
            ASSERT_TRUE(file.Begin("out/new.txt"));
            ASSERT_TRUE(file.Write("fresh", 5));
            ASSERT_TRUE(file.Commit()) << file.Failure();
        }
        EXPECT_EQ(Read("out/new.txt"), "fresh") << "made where nothing was";
        Write("out/keep.txt", "old");
        {
            ReplacementFile file(unnamed);
            ASSERT_TRUE(file.Begin("out/keep.txt"));
            ASSERT_TRUE(file.Write("new!", 4));
            EXPECT_EQ(Read("out/keep.txt"), "old") << "not before the commit";
            // Going back to offset 1 and writing one byte turns "new!" into "nEw!" and leaves the
            // position at 2; the length stays 4, so the tail must survive the commit.
            ASSERT_TRUE(file.Seek(1));
            ASSERT_TRUE(file.Write("E", 1));
            EXPECT_EQ(file.Position(), 2u);
            ASSERT_TRUE(file.Commit()) << file.Failure();
        }
        EXPECT_EQ(Read("out/keep.txt"), "nEw!");
        {
            ReplacementFile file(unnamed);  // dropped without a commit
            ASSERT_TRUE(file.Begin("out/keep.txt"));
            file.Write("lost", 4);
        }
        {
            ReplacementFile file(unnamed);  // spoilt by a failure of the layer above
            ASSERT_TRUE(file.Begin("out/keep.txt"));
            file.Write("lost", 4);
            file.Fail("bad entry");
            // A failure reported from outside makes the commit refuse although every write
            // succeeded, and its text comes back as the reason.
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(file.Failure(), "bad entry");
        }
        EXPECT_EQ(Read("out/keep.txt"), "nEw!");
        EXPECT_EQ(Names("out"), (std::set<std::string>{"keep.txt", "new.txt"}));
        struct stat info;
        ASSERT_EQ(stat("out/new.txt", &info), 0);
        // The mask can only be read by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 the expected mode is 0666 & ~022 = 0644.
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "the mode of an ordinary new file";
    }
}

TEST_F(PlatformFiles, AFailedWriteSaysWhyAndKeepsTheOldFile) {
    Write("keep.txt", "old");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    Write("plain", "x");
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        struct Case {
            const char* path;
            const char* failure;
        } cases[] = {{"fifo", "not a regular file"},
                     {".", "not a regular file"},
                     {"missing/x.txt", "No such file or directory"},
                     {"plain/x.txt", "Not a directory"},
                     {"", "no file name"}};
        for (const Case& c : cases) {
            // After a failed Begin the object can still be called: Write and Commit return false,
            // and Failure keeps the reason Begin met.
            ReplacementFile file(unnamed);
            EXPECT_FALSE(file.Begin(c.path)) << c.path;
            EXPECT_FALSE(file.Write("y", 1));
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(file.Failure(), c.failure) << c.path;
        }
        ReplacementFile file(unnamed);
        bool begun, written, committed;
        {
            // The 23 bytes written below exceed this limit of 16. The results leave the block in
            // three flags and are checked once the limit object is gone.
            FileSizeLimit fullDisk(16);
            ASSERT_TRUE(fullDisk.Set());
            // Begin is expected to succeed, as no data has been written yet; the limit is met by
            // Write, and Commit must then refuse.
            begun = file.Begin("keep.txt");
            written = file.Write("more than sixteen bytes", 23);
            committed = file.Commit();
        }
        EXPECT_TRUE(begun);
        EXPECT_FALSE(written);
        EXPECT_FALSE(committed);
        EXPECT_EQ(file.Failure(), "File too large");
        EXPECT_EQ(Read("keep.txt"), "old");
        EXPECT_TRUE(std::filesystem::is_fifo("fifo"));
        // The same three names are expected on both passes, so neither route may leave a temporary
        // file after a refused Begin or a failed Write.
        EXPECT_EQ(Names(), (std::set<std::string>{"fifo", "keep.txt", "plain"}));
    }
}

TEST_F(PlatformFiles, StaleTemporaryFilesOfOnePatternAreRemoved) {
    std::filesystem::create_directory("STATES");
    // The pattern is the extension, ".tmp" and exactly six letters or digits; the last name shows
    // that nothing need come before the extension.
    const std::set<std::string> stale = {"a1.sta.tmpAb12Cd", "x.sta.tmpZZZZZZ", ".sta.tmp000000"};
    // Near misses: no temporary ending, five or seven characters instead of six, an underscore
    // among them, another extension, none after ".tmp", and an unrelated name.
    const std::set<std::string> kept = {"a1.sta",           "a1.sta.tmpAb12C", "a1.sta.tmpAb12Cde",
                                        "a1.sta.tmpAb_2Cd", "a.DAT.tmpABCDEF", "a1.sta.tmp",
                                        "notes.txt"};
    for (const std::string& name : stale) Write("STATES/" + name, "x");
    for (const std::string& name : kept) Write("STATES/" + name, "x");
    std::filesystem::create_directory("STATES/dir.sta.tmpABCDEF");  // not a file of ours
    RemoveStaleReplacements("STATES", ".sta");
    std::set<std::string> expected = kept;
    expected.insert("dir.sta.tmpABCDEF");
    EXPECT_EQ(Names("STATES"), expected);
    RemoveStaleReplacements("no-such-folder", ".sta");  // nothing to do
}

}  // namespace
