/*
 * Decides between the current folder and the user's own folders, and makes the latter when they
 * are chosen. ChooseRunFolders tests the portable cases first, so a portable run creates nothing.
 * Otherwise BaseFolder finds the two base folders and each needed folder is made in turn. Any
 * failure returns the default RunFolders, which is the portable one, with the reason in problem.
 */
#include "platform/run_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* APP_FOLDER = "velkor";

// An XDG base folder: the variable's value when it is an absolute path, else the fallback in
// the home folder; empty when there is no home folder either.
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // Without HOME the user database is asked, by the real user id.
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return {};
    return std::string(home) + "/" + fallback;
}

}  // namespace

RunFolders ChooseRunFolders(bool portableAsked, const std::string& executableFolder, std::string& problem) {
    problem.clear();
    std::error_code error;
    const bool buildTree =
        !executableFolder.empty() && fs::exists(fs::path(executableFolder) / "CMakeCache.txt", error);
    if (portableAsked || buildTree || fs::exists(SETTINGS_FILE_NAME, error)) return {};

    const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
    const std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
    if (config.empty() || data.empty()) {
        problem = "there is no home folder";
        return {};
    }
    RunFolders user{false, config + "/" + APP_FOLDER + "/" + SETTINGS_FILE_NAME, data + "/" + APP_FOLDER};
    for (const std::string& folder :
         {config + "/" + APP_FOLDER, user.dataFolder, user.dataFolder + "/ROMS"}) {
        // Its result is not trusted alone: is_directory decides, so an existing folder passes. The
        // separate error code there keeps this one for the message.
        fs::create_directories(folder, error);
        std::error_code notFolder;
        if (!fs::is_directory(folder, notFolder)) {
            problem = "Unable to create " + folder + ": " + (error ? error.message() : "not a folder");
            return {};
        }
    }
    return user;
}

std::string ExecutableFolder() {
    std::error_code error;
    // The kernel keeps this link to the running program, so the answer does not depend on argv[0]
    // or the current folder.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}
