/*
 * Takes sessions from a romset name to a loaded machine and checks what is found, what is printed
 * on failure and what is left in force afterwards. Failing loads go through one helper that
 * returns the captured error output, so messages are compared whole. Successful loads run in a
 * temporary folder with small files written on the spot, and are judged by the loader's regions
 * and folders or by the port bytes. Tests that load or look up a romset call
 * StartupRegistrations() first. The last ones cover unreadable settings and the clean-up at the
 * start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/board_romsets.h"
#include "core/machine.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "platform/settings.h"
#include "session/input_mapping.h"
#include "session/run_folder.h"
#include "tests/session/session_fixture.h"
#include "tests/session_probe.h"

namespace {

// For names whose load must fail. Each call has a session of its own and also checks that the
// failure left neither a machine nor an input state behind, so callers need only compare the text.
std::string FailedLoadOutput(const char* name) {
    StartupRegistrations();
    TestFrontend frontend;
    Session session(frontend);
    session.SetRomSetName(name);
    ::testing::internal::CaptureStderr();
    bool loaded = session.LoadRomSet();
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(session.LoadedMachine(), nullptr);
    EXPECT_EQ(session.Input(), nullptr);
    return out;
}

TEST(LoadSequence, AnUnknownRomSetIsReported) {
    EXPECT_EQ(FailedLoadOutput("nosuchset"), "Unable to find driver for nosuchset\n");
    // The trailing space is part of the name: crysking is registered, but the lookup does not trim
    // what it is given.
    EXPECT_EQ(FailedLoadOutput("crysking "), "Unable to find driver for crysking \n");
}

TEST(LoadSequence, AnUnknownMachineIsReported) {
    StartupRegistrations();
    // The romset is registered by address and stays registered after the test, so it must not be a
    // local that goes away.
    static RomSet orphan;
    orphan.shortName = "orphanset";
    orphan.machineName = "nomachine";
    // The name is still registered if the tests are repeated in the same process, and registering
    // it again is avoided.
    if (!FindRomSet("orphanset")) {
        ASSERT_TRUE(RegisterRomSet(orphan.shortName, &orphan));
    }
    // The lookup ignores case, so the capitals still find the romset and the load gets as far as
    // the missing machine.
    EXPECT_EQ(FailedLoadOutput("ORPHANSET"), "Unable to find machine nomachine\n");
}

TEST(LoadSequence, ACommandLineRomSetKeepsItsRegisteredNameAndAnUnknownOneIsLeftToTheLoad) {
    StartupRegistrations();
    struct Case {
        const char* given;
        const char* kept;
        bool found;
    };
    // A known name takes the spelling it was registered with. An unknown one is kept as given with
    // no romset behind it, yet the start succeeds and the game counts as active, so that the load
    // reports the error.
    for (const Case& c : {Case{"CRYSKING", "crysking", true}, Case{"nosuchset", "nosuchset", false}}) {
        TestFrontend frontend;
        Session session(frontend);
        RunOptions options;
        options.romSet = c.given;
        ASSERT_TRUE(session.Start(options));
        EXPECT_EQ(session.RomSetName(), c.kept);
        EXPECT_EQ(session.CurrentRomSet(), c.found ? FindRomSet(c.kept) : nullptr);
        EXPECT_EQ(session.GameActive(), 1);
    }
    // Nothing named: idle.
    TestFrontend frontend;
    Session session(frontend);
    ASSERT_TRUE(session.Start(RunOptions()));
    EXPECT_EQ(session.GameActive(), 0);
}

TEST(LoadSequence, AnInputScriptThatCannotBeReadIsABadValue) {
    InTempFolder folder;
    TestFrontend frontend;
    Session session(frontend);
    RunOptions options;
    options.inputScript = "absent.txt";
    options.romSet = "crysking";
    ::testing::internal::CaptureStderr();
    // The romset named is a good one, so the script alone causes the failure, and the game must
    // not become active in spite of it.
    EXPECT_FALSE(session.Start(options));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to read the input script absent.txt\n");
    EXPECT_EQ(session.ExitCode(), 2);
    EXPECT_EQ(session.GameActive(), 0);
}

// A romset dropped on the window is looked for in its own folder before every other: the
// BIOS there wins over the one in ROMS, and the last configured folder moves behind the others.
TEST(LoadSequence, TheFolderOfADroppedRomsetIsSearchedFirst) {
    StartupRegistrations();
    InTempFolder folder;
    // The file has its full size but is filled with one letter, so the first loaded byte tells
    // which folder it came from.
    auto bios = [](const std::string& dir, char fill) {
        std::filesystem::create_directories(dir + "/velkorbios");
        std::ofstream(dir + "/velkorbios/mx27l1000.u14", std::ios::binary) << std::string(0x20000, fill);
    };
    bios("ROMS", 'r');
    bios("dropped", 'd');
    // Two late folders are configured so that the order checked below shows they are kept when
    // another folder goes in front.
    std::ofstream("Emulator.ini") << "[RomDirs]\nDir8=eight\nDir9=nine\n";
    for (const char* first : {"", "dropped"}) {
        SCOPED_TRACE(first);
        TestFrontend frontend;
        Session session(frontend);
        session.SetRomSetName("velkorbios");
        session.SetFirstRomDir(first);
        ASSERT_TRUE(session.LoadRomSet());
        const RomLoader& loader = *SessionProbe(session).machine->romLoader;
        const uint8_t* loaded = nullptr;
        // The region is found by its size, 0x20000 being the length of the one file written here,
        // so the test need not know its number.
        for (int i = 0; i < RomLoader::REGION_COUNT; ++i)
            if (loader.RegionSize(i) == 0x20000) loaded = loader.RegionBase(i);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded[0], *first ? 'd' : 'r');
        if (*first) {  // the dropped folder, then every folder of a load without one
            const std::vector<std::string> order = {"dropped", "ROMS", "", "",      "",     "",
                                                    "",        "",     "", "eight", "nine", ""};
            EXPECT_EQ(loader.folders, order);
        }
        // The loader and the loaded bytes belong to the machine, so every check on them has to
        // come before this.
        session.Unload();
    }
}

// Each load starts from its romset's own controls, then its own mapping file: a file read
// for one romset is never in force for the next one loaded without one, in either order,
// though both romsets have the same table.
TEST(LoadSequence, EachLoadHasTheControlsOfItsRomsetAndItsMappingFile) {
    StartupRegistrations();
    InTempFolder folder;
    const RomSet* bios = FindRomSet("velkorbios");
    // The copy shares the inputPorts pointer of the original, which is what makes the two tables
    // the same one. It is static because the registry keeps its address.
    static RomSet other = *bios;
    other.shortName = "othermapped";
    other.parentName = "velkorbios";  // the BIOS file comes from there
    if (!FindRomSet(other.shortName)) {
        ASSERT_TRUE(RegisterRomSet(other.shortName, &other));
    }
    std::filesystem::create_directories("ROMS/velkorbios");
    std::ofstream("ROMS/velkorbios/mx27l1000.u14", std::ios::binary) << std::string(0x20000, '\0');

    constexpr uint8_t KEY_Q = 0x10, KEY_UP = 0xC8;  // "Player 1 Up", port 1 bit 0, is Up by default
    // A copy of the table is remapped and written out. Changing the romset's own would alter the
    // defaults of both romsets and spoil the last check.
    InputPortTable mapped = *bios->inputPorts;
    mapped.entries[0].code = KEY_Q;
    const uint8_t analog[8] = {};
    ASSERT_TRUE(WriteInputMappingFile("CFG/velkorbios.input", &mapped, analog));

    for (const char* name : {"velkorbios", "othermapped", "velkorbios", "othermapped"}) {
        SCOPED_TRACE(name);
        const bool hasFile = std::string(name) == "velkorbios";
        TestFrontend frontend;
        Session session(frontend);
        session.SetRomSetName(name);
        ASSERT_TRUE(session.LoadRomSet());
        EXPECT_EQ(session.Input()->portTable->entries[0].code, hasFile ? KEY_Q : KEY_UP);
        for (uint8_t key : {KEY_Q, KEY_UP}) {
            std::memset(frontend.keys, 0, sizeof frontend.keys);
            frontend.keys[key] = 0x80;
            session.UpdateInput();
            // Bit 0 is active low, so 0 means pressed. With the mapping file Q gives 0 and Up
            // gives 1; without it Up gives 0 and Q gives 1.
            EXPECT_EQ(session.Input()->ports[1] & 1, (key == KEY_Q) == hasFile ? 0 : 1) << int(key);
        }
        session.Unload();
    }
    EXPECT_EQ(bios->inputPorts->entries[0].code, KEY_UP) << "the romset's own table never changes";
}

// Settings that are there but cannot be read (a FIFO would block) are the defaults, with one
// line for the lot.
TEST(LoadSequence, SettingsThatCannotBeReadSaySoOnce) {
    InTempFolder folder;
    ASSERT_EQ(mkfifo("Emulator.ini", 0600), 0);
    TestFrontend frontend;
    Session session(frontend);
    // Opening a FIFO for reading waits for a writer that never comes. If the read did block, the
    // alarm would end the process after a minute instead of letting the run hang.
    alarm(60);
    ::testing::internal::CaptureStderr();
    session.ReadSettings(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to read Emulator.ini: not a regular file\n");
    alarm(0);
    EXPECT_EQ(session.FullMode(), Session::FULL_MODE_SCREEN);
    EXPECT_EQ(session.SoundEnabled(), 1);
    EXPECT_EQ(session.Frameskip(), -1);
}

// What a write cut short by a crash left beside the program's files goes at the next start;
// everything else stays.
TEST(RunFolder, TheStartMakesNvdataAndRemovesWhatInterruptedWritesLeft) {
    InTempFolder folder;
    // Temporary names are the target's name with .tmp and six characters, or for the settings also
    // .tmp alone.
    const std::set<std::string> stale = {"STATES/crysking1.sta.tmpAb3dEf",
                                         "STATES/crysking1.png.tmp0a1B2c",
                                         "SCREENSHOTS/crysking-20261221-140509.png.tmpXyZ123",
                                         "CFG/crysking.input.tmpZZ9ZZ9",
                                         "Emulator.ini.tmpQwErTy",
                                         "Emulator.ini.tmp"};
    // The last two end just like stale files, but one lies outside the program's folders and the
    // other does not continue the name of a file the program writes there, so both must stay.
    const std::set<std::string> kept = {"STATES/crysking1.sta", "CFG/crysking.input", "Emulator.ini",
                                        "shot.png.tmpAbCdEf", "STATES/notes.tmpAbCdEf"};
    std::filesystem::create_directories("STATES");
    std::filesystem::create_directories("CFG");
    std::filesystem::create_directories("SCREENSHOTS");
    for (const auto& name : stale) std::ofstream(name) << "x";
    for (const auto& name : kept) std::ofstream(name) << "x";
    PrepareRunFolder(SETTINGS_FILE_NAME);
    EXPECT_TRUE(std::filesystem::is_directory("NVDATA"));
    for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
    // NVDATA did not exist before the first call, so its clean-up can be tested only now, with a
    // second one.
    std::ofstream("NVDATA/crysking.DAT.tmpAAAAAA") << "x";
    PrepareRunFolder(SETTINGS_FILE_NAME);
    EXPECT_FALSE(std::filesystem::exists("NVDATA/crysking.DAT.tmpAAAAAA"));
}

}  // namespace
