#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "app/command_line.h"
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

struct CommandLineCase {
    std::vector<const char*> args;
    CommandLineResult result;
};

TEST(CommandLine, OptionsAndTheirValues) {
    AppOptions o;
    std::string error;
    const char* argv[] = {"velkor", "--headless", "--unthrottled", "--frames", "600", "--load-slot=3",
                          "--exit-save-slot", "9", "--screenshot", "shot.png", "--record-audio",
                          "out.wav", "--input", "keys.txt", "CrysKing"};
    ASSERT_EQ(ParseCommandLine(std::size(argv), argv, o, error), CommandLineResult::Run) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.unthrottled);
    EXPECT_EQ(o.frames, 600);
    EXPECT_EQ(o.loadSlot, 3);
    EXPECT_EQ(o.exitSaveSlot, 9);
    EXPECT_EQ(o.screenshot, "shot.png");
    EXPECT_EQ(o.recordAudio, "out.wav");
    EXPECT_EQ(o.inputScript, "keys.txt");
    EXPECT_EQ(o.romSet, "CrysKing");
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    AppOptions o;
    std::string error;
    const char* argv[] = {"velkor", "--headless", "--", "--frames"};
    ASSERT_EQ(ParseCommandLine(std::size(argv), argv, o, error), CommandLineResult::Run) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.romSet, "--frames");
}

TEST(CommandLine, BadOptionsAndValuesAreErrors) {
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},          {"--frames"},           {"--frames", "0"},     {"--frames", "-3"},
        {"--frames", "12x"},  {"--load-slot", "10"},  {"--exit-save-slot", "a"},
        {"--screenshot"},     {"--headless=1"},       {"a", "b"},            {"--input="},
        {"--frames", " 5"},   {"--load-slot", "+3"},  {"--", "a", "b"},
    };
    for (const auto& args : bad) {
        std::vector<const char*> argv = {"velkor"};
        argv.insert(argv.end(), args.begin(), args.end());
        AppOptions o;
        std::string error;
        EXPECT_EQ(ParseCommandLine(argv.size(), argv.data(), o, error), CommandLineResult::Error)
            << args[0];
        EXPECT_FALSE(error.empty());
    }
    AppOptions o;
    std::string error;
    const char* help[] = {"velkor", "--help"};
    EXPECT_EQ(ParseCommandLine(2, help, o, error), CommandLineResult::Help);
    const char* version[] = {"velkor", "--version"};
    EXPECT_EQ(ParseCommandLine(2, version, o, error), CommandLineResult::Version);
}

}  // namespace
