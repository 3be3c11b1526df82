// Console lines: standard error first, then what the console's owner does with them; each
// console its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"

namespace {

struct KeepingConsole : Console {
    std::vector<std::string> heard;
    void ConsoleLine(const char* line) override {
        Console::ConsoleLine(line);
        heard.push_back(line);
    }
};

TEST(Console, LinesGoToStandardErrorAndToTheirOwnConsoleOnly) {
    KeepingConsole one, other;
    testing::internal::CaptureStderr();
    one.ConsoleMessage("Unable to find driver for %s", "nosuchset");
    one.ConsoleMessage("%s", std::string(5000, 'x').c_str());  // cut to the 4,096-character buffer
    other.ReportReadFailure("ROMS/a.zip", "not a zip archive");
    StandardErrorConsole().ConsoleMessage("plain");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(one.heard.size(), 2u);
    EXPECT_EQ(one.heard[0], "Unable to find driver for nosuchset");
    EXPECT_EQ(one.heard[1].size(), 4095u);
    EXPECT_EQ(other.heard, std::vector<std::string>{"Unable to read ROMS/a.zip: not a zip archive"});
    EXPECT_EQ(err,
              "Unable to find driver for nosuchset\n" + one.heard[1] + "\n" + other.heard[0] + "\nplain\n");
}

}  // namespace
