// Console lines: standard error first, then the listener a front end set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"

namespace {

void Keep(void* context, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

TEST(Console, LinesGoToStandardErrorAndToTheListener) {
    std::vector<std::string> heard;
    SetConsoleListener(Keep, &heard);
    testing::internal::CaptureStderr();
    ConsoleMessage("Unable to find driver for %s", "nosuchset");
    ConsoleMessage("%s", std::string(5000, 'x').c_str());  // cut to the 4,096-character buffer
    const std::string err = testing::internal::GetCapturedStderr();
    SetConsoleListener(nullptr, nullptr);
    ConsoleMessage("after");  // nobody listens any more
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], "Unable to find driver for nosuchset");
    EXPECT_EQ(heard[1].size(), 4095u);
    EXPECT_EQ(err, "Unable to find driver for nosuchset\n" + heard[1] + "\n");
}

}  // namespace
