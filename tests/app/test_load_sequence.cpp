/*
 * Loads romsets that cannot start, capturing stderr around LoadRomSet, and checks the exact
 * message and that the App is left with no machine, devices or machine allocations.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "core/machine_alloc.h"
#include "core/rom_set.h"
#include "core/startup.h"

namespace {

std::string FailedLoadOutput(const char* name) {
    StartupRegistrations();
    App app;
    std::snprintf(app.romSetName, sizeof app.romSetName, "%s", name);
    ::testing::internal::CaptureStderr();
    bool loaded = app.LoadRomSet();
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(app.machine, nullptr);
    EXPECT_EQ(app.presenter, nullptr);
    EXPECT_EQ(app.audio, nullptr);
    EXPECT_EQ(app.inputState, nullptr);
    EXPECT_EQ(MachineAllocCount(), 0u);
    return out;
}

TEST(LoadSequence, AnUnknownRomSetIsReported) {
    EXPECT_EQ(FailedLoadOutput("nosuchset"), "Unable to find driver for nosuchset\n");
    // The trailing space counts as part of the name and is repeated in the message.
    EXPECT_EQ(FailedLoadOutput("crysking "), "Unable to find driver for crysking \n");
}

TEST(LoadSequence, AnUnknownMachineIsReported) {
    StartupRegistrations();
    static RomSet orphan;
    orphan.shortName = "orphanset";
    orphan.machineName = "nomachine";
    // Registers the set only once per process, so repeated runs of the test do not fail on a
    // duplicate name.
    if (!FindRomSet("orphanset")) {
        ASSERT_TRUE(RegisterRomSet(orphan.shortName, &orphan));
    }
    EXPECT_EQ(FailedLoadOutput("ORPHANSET"), "Unable to find machine nomachine\n");
}

}  // namespace
