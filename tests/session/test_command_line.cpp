/*
 * Checks how program arguments become RunOptions, and that the usage text agrees with the option
 * table. The parsing tests go through Parse, which returns the parser's verdict (Run, Help,
 * Version or Error) and fills the options and error text that the test supplies. The last test
 * walks CommandLineOptions() instead of a fixed list, so an option added there is checked without
 * a change here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/command_line.h"

namespace {

CommandLineResult Parse(std::vector<const char*> args, RunOptions& o, std::string& error,
                        const char* program = "velkor") {
    // The program name takes the place of argv[0] and counts in argc. No null pointer follows the
    // last argument, so the parser must stop at argc.
    args.insert(args.begin(), program);
    return ParseCommandLine(program, static_cast<int>(args.size()), args.data(), o, error);
}

TEST(CommandLine, OptionsAndTheirValues) {
    RunOptions o;
    std::string error;
    // Values come both as the next argument and after "="; CrysKing keeps its capitals and wins
    // over the default romset.
    ASSERT_EQ(Parse({"--headless", "--unthrottled", "--frames", "600", "--load-slot=3", "--exit-save-slot",
                     "9", "--screenshot", "shot.png", "--record-audio", "out.wav", "--input", "keys.txt",
                     "--rom-dir", "../demo roms", "--default-romset=velkorbios", "CrysKing"},
                    o, error),
              CommandLineResult::Run)
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.unthrottled);
    EXPECT_EQ(o.frames, 600);
    EXPECT_EQ(o.loadSlot, 3);
    EXPECT_EQ(o.exitSaveSlot, 9);
    EXPECT_EQ(o.screenshot, "shot.png");
    EXPECT_EQ(o.recordAudio, "out.wav");
    EXPECT_EQ(o.inputScript, "keys.txt");
    EXPECT_EQ(o.romDir, "../demo roms");
    EXPECT_EQ(o.romSet, "CrysKing");
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    RunOptions o;
    std::string error;
    // After "--" the word --frames is a romset name, so it asks for no value and frames stays 0.
    ASSERT_EQ(Parse({"--headless", "--", "--frames"}, o, error), CommandLineResult::Run) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.romSet, "--frames");
}

// Order does not matter: in the third case the default comes after crysking and still loses. With
// neither, romSet stays empty.
TEST(CommandLine, TheDefaultRomSetStartsOnlyWhenNoneIsNamed) {
    struct Case {
        std::vector<const char*> args;
        const char* romSet;
    } cases[] = {
        {{"--default-romset", "velkorbios"}, "velkorbios"},
        {{"--default-romset", "velkorbios", "crysking"}, "crysking"},
        {{"crysking", "--default-romset", "velkorbios"}, "crysking"},
        {{"--default-romset", "velkorbios", "--", "-x"}, "-x"},
        {{"--headless"}, ""},
    };
    for (const Case& c : cases) {
        RunOptions o;
        std::string error;
        ASSERT_EQ(Parse(c.args, o, error), CommandLineResult::Run) << error;
        EXPECT_EQ(o.romSet, c.romSet) << c.args[0];
    }
}

TEST(CommandLine, BadOptionsAndValuesAreErrors) {
    // Numbers are read strictly: " 5", "+3" and "12x" fail, though strtol would take a number from
    // each. A flag refuses a value, and a second romset fails even after "--".
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},
        {"--frames"},
        {"--frames", "0"},
        {"--frames", "-3"},
        {"--frames", "12x"},
        {"--load-slot", "10"},
        {"--exit-save-slot", "a"},
        {"--screenshot"},
        {"--headless=1"},
        {"a", "b"},
        {"--input="},
        {"--frames", " 5"},
        {"--load-slot", "+3"},
        {"--", "a", "b"},
        {"--rom-dir"},
        {"--rom-dir="},
        {"--default-romset", ""},
        {"--default-romset"},
        {"-h=1"},
    };
    for (const auto& args : bad) {
        RunOptions o;
        std::string error;
        EXPECT_EQ(Parse(args, o, error, "velkor-run"), CommandLineResult::Error) << args[0];
        EXPECT_EQ(error.rfind("velkor-run: ", 0), 0u) << error;
        // The prefix "velkor-run: " is 12 characters long, so a longer text means that a message
        // follows it.
        EXPECT_GT(error.size(), 12u) << args[0];
    }
    RunOptions o;
    std::string error;
    EXPECT_EQ(Parse({"--help"}, o, error), CommandLineResult::Help);
    EXPECT_EQ(Parse({"-h"}, o, error), CommandLineResult::Help);
    EXPECT_EQ(Parse({"--default-romset", "velkorbios", "--version"}, o, error), CommandLineResult::Version);
}

// The parser and the usage are made from one table: every option in it is known to both.
TEST(CommandLine, EveryOptionOfTheTableIsParsedAndListedInTheUsage) {
    const std::string usage = UsageText("velkor-run");
    EXPECT_EQ(usage.rfind("usage: velkor-run [options] [ROMSET]\n", 0), 0u) << usage;
    for (const CommandLineOption& option : CommandLineOptions()) {
        std::string shown = option.name;
        if (option.valueName) shown += std::string(" ") + option.valueName;
        // Its line: "  NAME VALUE", blanks, the help text.
        const size_t begin = usage.find("\n  " + shown + " ");
        ASSERT_NE(begin, std::string::npos) << shown;
        const std::string line = usage.substr(begin + 1, usage.find('\n', begin + 1) - begin - 1);
        const std::string help = option.help;
        // Keeps the subtraction below from wrapping around when the help is longer than its line,
        // which would make substr throw.
        ASSERT_GT(line.size(), help.size()) << line;
        EXPECT_EQ(line.substr(line.size() - help.size()), help) << line;
        // The search starts behind the two blanks and the shown name, so only blanks may stand
        // before the help.
        EXPECT_EQ(line.find_first_not_of(' ', 2 + shown.size()), line.size() - help.size()) << line;

        RunOptions o;
        std::string error;
        if (option.valueName) {
            EXPECT_EQ(Parse({option.name}, o, error), CommandLineResult::Error) << option.name;
            EXPECT_NE(error.find("needs a value"), std::string::npos) << error;
        } else {
            const std::string withValue = std::string(option.name) + "=1";
            // A single-dash name does not take "=value": it is not an option then.
            EXPECT_EQ(Parse({withValue.c_str()}, o, error), CommandLineResult::Error) << option.name;
        }
    }
}

}  // namespace
