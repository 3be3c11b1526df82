/*
 * Settles where a run keeps its files, lists those places, and clears leftovers from them.
 * UseRunFolders comes first, because it may change the process's current directory, and the folder
 * names the other two functions use are mostly relative to it. A portable run leaves both the
 * directory and the options as they were.
 */
#include "session/run_folder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "board/builtin_bios.h"
#include "core/console.h"
#include "core/nvram.h"
#include "core/rom_loader.h"
#include "core/state_file.h"
#include "platform/directories.h"
#include "platform/replacement_file.h"
#include "platform/settings.h"
#include "session/command_line.h"
#include "session/input_mapping.h"
#include "session/rom_folders.h"
#include "session/screenshot.h"

namespace fs = std::filesystem;

RunFolders UseRunFolders(const char* program, int argc, const char* const* argv, RunOptions& options,
                         Console& console) {
    std::string problem;
    RunFolders folders = ChooseRunFolders(options.portable, ExecutableFolder(), problem);
    if (folders.portable) {
        if (!problem.empty()) console.ConsoleMessage("%s; the current folder is used", problem.c_str());
        return folders;
    }
    std::error_code error;
    const std::string given = fs::current_path(error).string();
    // The second parse goes into a fresh RunOptions and replaces `options` only once the directory
    // change has worked, so a failure leaves the caller's options untouched. Its message is
    // dropped.
    RunOptions again;
    std::string ignored;
    if (!error) ParseCommandLine(program, argc, argv, again, ignored, given);
    if (!error) fs::current_path(folders.dataFolder, error);
    if (error) {
        console.ConsoleMessage("Unable to use %s: %s; the current folder is used", folders.dataFolder.c_str(),
                               error.message().c_str());
        return {};
    }
    options = again;
    // A portable run has returned by now, so its empty romset stays empty.
    if (options.romSet.empty() && options.playMovie.empty())
        options.romSet = BIOS_ROM_SET;  // a movie names its own
    return folders;
}

std::string FolderLines(const RunFolders& folders, const std::string& romDir) {
    std::error_code error;
    // Resolved against the current directory and tidied as text alone, so the folder need not
    // exist: with /data current, "demo/../ROMS" gives /data/ROMS.
    auto path = [&](const std::string& name) {
        return fs::absolute(name, error).lexically_normal().string();
    };
    std::string text = folders.portable ? "Portable: the current folder\n" : "User folders\n";
    text += "Settings: " + path(folders.settingsFile) + "\n";
    for (const char* name : {"ROMS", STATES_FOLDER, NVRAM_FOLDER, MAPPING_FOLDER, SCREENSHOTS_FOLDER})
        text += std::string(name) + ": " + path(name) + "\n";
    std::string searched;
    // The loader is asked rather than the list printed, so the line shows what a load would
    // search; "" stands for no dropped folder.
    for (const std::string& folder :
         RomLoader(RomFolders(folders.settingsFile, "", romDir)).SearchedFolders())
        searched += (searched.empty() ? "" : ", ") + path(folder);
    return text + "ROM folders searched: " + searched + "\n";
}

void PrepareRunFolder(const std::string& settingsFile) {
    CreateDirectory(NVRAM_FOLDER);
    RemoveStaleReplacements(STATES_FOLDER, ".sta");
    RemoveStaleReplacements(STATES_FOLDER, ".png");  // the slots' pictures
    RemoveStaleReplacements(SCREENSHOTS_FOLDER, ".png");
    RemoveStaleReplacements(NVRAM_FOLDER, ".DAT");
    RemoveStaleReplacements(MAPPING_FOLDER, ".input");
    const fs::path settings = settingsFile;
    // A bare file name has an empty parent path, so "." stands in for it; "cfg/a.ini" gives "cfg".
    const std::string settingsFolder = settings.has_parent_path() ? settings.parent_path().string() : ".";
    RemoveStaleReplacements(settingsFolder.c_str(), settings.filename().c_str());
    // What earlier versions left when a settings write failed.
    std::remove((settingsFile + ".tmp").c_str());
}
