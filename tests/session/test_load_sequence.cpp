#include <gtest/gtest.h>

#include <string>

#include "core/machine_alloc.h"
#include "core/rom_set.h"
#include "core/startup.h"
#include "tests/session/session_fixture.h"

namespace {

std::string FailedLoadOutput(const char* name) {
    StartupRegistrations();
    TestFrontend frontend;
    Session session(frontend);
    std::snprintf(session.romSetName, sizeof session.romSetName, "%s", name);
    ::testing::internal::CaptureStderr();
    bool loaded = session.LoadRomSet();
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(session.machine, nullptr);
    EXPECT_EQ(session.romLoader, nullptr);
    EXPECT_EQ(session.input, nullptr);
    EXPECT_EQ(MachineAllocCount(), 0u);
    return out;
}

TEST(LoadSequence, AnUnknownRomSetIsReported) {
    EXPECT_EQ(FailedLoadOutput("nosuchset"), "Unable to find driver for nosuchset\n");
    EXPECT_EQ(FailedLoadOutput("crysking "), "Unable to find driver for crysking \n");
}

TEST(LoadSequence, AnUnknownMachineIsReported) {
    StartupRegistrations();
    static RomSet orphan;
    orphan.shortName = "orphanset";
    orphan.machineName = "nomachine";
    if (!FindRomSet("orphanset")) {
        ASSERT_TRUE(RegisterRomSet(orphan.shortName, &orphan));
    }
    EXPECT_EQ(FailedLoadOutput("ORPHANSET"), "Unable to find machine nomachine\n");
}

TEST(LoadSequence, ACommandLineRomSetKeepsItsRegisteredNameAndAnUnknownOneIsLeftToTheLoad) {
    StartupRegistrations();
    struct Case {
        const char* given;
        const char* kept;
        bool found;
    };
    for (const Case& c : {Case{"CRYSKING", "crysking", true}, Case{"nosuchset", "nosuchset", false}}) {
        TestFrontend frontend;
        Session session(frontend);
        RunOptions options;
        options.romSet = c.given;
        ASSERT_TRUE(session.Start(options));
        EXPECT_STREQ(session.romSetName, c.kept);
        EXPECT_EQ(session.romSet, c.found ? FindRomSet(c.kept) : nullptr);
        EXPECT_EQ(session.gameActive, 1);
    }
    // Nothing named: idle.
    TestFrontend frontend;
    Session session(frontend);
    ASSERT_TRUE(session.Start(RunOptions()));
    EXPECT_EQ(session.gameActive, 0);
}

TEST(LoadSequence, AnInputScriptThatCannotBeReadIsABadValue) {
    InTempFolder folder;
    TestFrontend frontend;
    Session session(frontend);
    RunOptions options;
    options.inputScript = "absent.txt";
    options.romSet = "crysking";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(session.Start(options));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to read the input script absent.txt\n");
    EXPECT_EQ(session.exitCode, 2);
    EXPECT_EQ(session.gameActive, 0);
}

}  // namespace
