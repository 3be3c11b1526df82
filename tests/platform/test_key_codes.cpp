// The key codes README.md gives for --input scripts are the program's own: each name in its
// table is the name the program shows for that code.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // Each row is pairs of cells: a key's name (a backquote is written `` ` ``) and its code.
    auto trim = [](std::string cell) {
        const size_t first = cell.find_first_not_of(' ');
        if (first == std::string::npos) return std::string();
        cell = cell.substr(first, cell.find_last_not_of(' ') - first + 1);
        if (cell.size() >= 5 && cell.rfind("`` ", 0) == 0 && cell.compare(cell.size() - 3, 3, " ``") == 0)
            cell = cell.substr(3, cell.size() - 6);
        return cell;
    };
    int keys = 0;
    while (std::getline(lines, line) && line.rfind("|", 0) == 0) {
        std::vector<std::string> cells;
        for (size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            cells.push_back(trim(line.substr(at, bar - at)));
        for (size_t i = 0; i + 1 < cells.size(); i += 2) {
            if (cells[i].empty() && cells[i + 1].empty()) continue;  // a short last row
            const std::string& name = cells[i];
            ASSERT_FALSE(cells[i + 1].empty()) << name;
            ASSERT_EQ(cells[i + 1].find_first_not_of("0123456789"), std::string::npos) << name;
            const int code = std::stoi(cells[i + 1]);
            ASSERT_LT(code, 256) << name;
            EXPECT_EQ(DikKeyName(static_cast<uint8_t>(code)), name) << "code " << code;
            ++keys;
        }
    }
    EXPECT_GE(keys, 60);
}

}  // namespace
