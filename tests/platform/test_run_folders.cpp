// Where a program keeps its files: the current folder (portable) or the user's XDG folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/run_folders.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class RunFoldersChoice : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = getenv(name);
            saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        fs::create_directories("home");
        fs::create_directories("program");
        Set("HOME", (folder.Path() / "home").c_str());
        Set("XDG_CONFIG_HOME", nullptr);
        Set("XDG_DATA_HOME", nullptr);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) Set(name, value ? value->c_str() : nullptr);
    }
    static void Set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    RunFolders Choose(bool portableAsked, std::string& problem) {
        return ChooseRunFolders(portableAsked, (folder.Path() / "program").string(), problem);
    }
    std::string In(const char* path) const { return (folder.Path() / path).string(); }

    InTempFolder folder;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// Asked for, from a build tree, or with an Emulator.ini in the current folder: the current
// folder, as always, and nothing made anywhere else.
TEST_F(RunFoldersChoice, PortableWhenAskedFromABuildTreeOrBesideAnEmulatorIni) {
    struct Case {
        const char* what;
        bool asked;
        const char* file;  // made before the choice
    };
    for (const Case& c :
         {Case{"--portable", true, nullptr}, Case{"build tree", false, "program/CMakeCache.txt"},
          Case{"Emulator.ini", false, "Emulator.ini"}}) {
        if (c.file) std::ofstream(c.file) << "";
        std::string problem = "old";
        const RunFolders folders = Choose(c.asked, problem);
        EXPECT_TRUE(folders.portable) << c.what;
        EXPECT_EQ(folders.settingsFile, "Emulator.ini") << c.what;
        EXPECT_EQ(folders.dataFolder, ".") << c.what;
        EXPECT_EQ(problem, "") << c.what;
        EXPECT_TRUE(fs::is_empty("home")) << c.what;
        if (c.file) fs::remove(c.file);
    }
}

// Otherwise the XDG folders, or their fallbacks in the home folder where the variables are
// unset or not absolute; made on first use, with ROMS/ in the data folder.
TEST_F(RunFoldersChoice, OtherwiseTheUsersFoldersMadeOnFirstUse) {
    struct Case {
        const char* config;  // XDG_CONFIG_HOME
        const char* data;    // XDG_DATA_HOME
        const char* settingsFile;
        const char* dataFolder;
    };
    const std::string config = In("cfg"), data = In("share");
    for (const Case& c :
         {Case{nullptr, nullptr, "home/.config/velkor/Emulator.ini", "home/.local/share/velkor"},
          Case{config.c_str(), data.c_str(), "cfg/velkor/Emulator.ini", "share/velkor"},
          Case{"", "relative/data", "home/.config/velkor/Emulator.ini", "home/.local/share/velkor"}}) {
        Set("XDG_CONFIG_HOME", c.config);
        Set("XDG_DATA_HOME", c.data);
        std::string problem;
        const RunFolders folders = Choose(false, problem);
        EXPECT_FALSE(folders.portable) << c.settingsFile;
        EXPECT_EQ(problem, "");
        EXPECT_EQ(folders.settingsFile, In(c.settingsFile));
        EXPECT_EQ(folders.dataFolder, In(c.dataFolder));
        EXPECT_TRUE(fs::is_directory(fs::path(folders.settingsFile).parent_path()));
        EXPECT_TRUE(fs::is_directory(folders.dataFolder + "/ROMS"));
        EXPECT_FALSE(fs::exists(folders.settingsFile)) << "the settings are written when there are some";
        EXPECT_FALSE(fs::exists("relative"));
    }
}

// A data folder that cannot be made (a file stands in its way) is said, and the run is portable.
TEST_F(RunFoldersChoice, FoldersThatCannotBeMadeLeaveTheRunPortable) {
    std::ofstream("blocked") << "x";
    Set("XDG_DATA_HOME", In("blocked").c_str());
    std::string problem;
    const RunFolders folders = Choose(false, problem);
    EXPECT_TRUE(folders.portable);
    EXPECT_EQ(folders.dataFolder, ".");
    EXPECT_EQ(problem.rfind("Unable to create " + In("blocked/velkor") + ": ", 0), 0u) << problem;
}

}  // namespace
