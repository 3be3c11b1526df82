// The key codes README.md gives for --input scripts are the program's own: each name in its
// table is the name the program shows for that code.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/key_codes.h"

namespace {

TEST(KeyCodes, TheReadmesTableNamesEachCodeAsTheProgramDoes) {
    std::ifstream in(VELKOR_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const size_t table = readme.find("| key | code | key | code |");
    ASSERT_NE(table, std::string::npos) << "the key code table of README.md";
    std::istringstream lines(readme.substr(table));
    std::string line;
    std::getline(lines, line);  // the header
    std::getline(lines, line);  // |---|...
    const std::regex cell(R"(\| *(`` (.) ``|[^|]*[^ |]) *\| *([0-9]+) *)");
    int keys = 0;
    while (std::getline(lines, line) && line.rfind("|", 0) == 0) {
        for (std::sregex_iterator it(line.begin(), line.end(), cell), end; it != end; ++it) {
            const std::string name = (*it)[2].matched ? (*it)[2].str() : (*it)[1].str();
            const int code = std::stoi((*it)[3].str());
            ASSERT_LT(code, 256) << name;
            EXPECT_EQ(DikKeyName(static_cast<uint8_t>(code)), name) << "code " << code;
            ++keys;
        }
    }
    EXPECT_GE(keys, 60);
}

}  // namespace
