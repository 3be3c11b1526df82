// velkor-run: the emulator without a window, a sound card or a keyboard, on the emulation core
// alone. It takes velkor's command line, always headless and unthrottled, runs in the current
// folder as velkor does and writes the same files; at exit it prints one line of speed.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/board_romsets.h"
#include "core/rom_set.h"
#include "demo/demo_image.h"
#include "platform/process_signals.h"
#include "runner/headless_frontend.h"
#include "session/command_line.h"
#include "session/run_folder.h"
#include "session/session.h"

namespace {
constexpr const char* kProgram = "velkor-run";
}  // namespace

int main(int argc, char** argv) {
    RunOptions options;
    std::string error;
    const int status =
        CommandLineExitStatus(kProgram, ParseCommandLine(kProgram, argc, argv, options, error), error);
    if (status >= 0) return status;
    // Before the program has its session, and a window for its lines: standard error.
    const RunFolders folders = UseRunFolders(kProgram, argc, argv, options, StandardErrorConsole());
    if (options.printFolders) {
        std::fputs(FolderLines(folders, options.romDir).c_str(), stdout);
        return 0;
    }
    // Nothing to show and no sound card to follow.
    options.headless = true;
    options.unthrottled = true;

    InstallProcessSignals();
    StartupRegistrations();
    PrepareRunFolder(folders.settingsFile);

    HeadlessFrontend frontend;
    Session session(frontend);
    session.SetSettingsFile(folders.settingsFile);
    session.SetOwnBios({BUILTIN_BIOS_IMAGE, BUILTIN_BIOS_IMAGE_SIZE});
    if (!folders.portable) session.SetBuiltInBios({BUILTIN_BIOS_IMAGE, BUILTIN_BIOS_IMAGE_SIZE});
    session.ReadSettings(true);
    if (!session.Start(options)) {
        // A script that cannot be read is a bad value of --input: its line, then the usage.
        std::fputs(UsageText(kProgram).c_str(), stderr);
        std::fflush(stderr);
        return session.ExitCode();
    }
    const auto start = std::chrono::steady_clock::now();
    session.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    session.SaveSettings();

    const double fps = seconds > 0 ? static_cast<double>(session.FramesRun()) / seconds : 0.0;
    const RomSet* set = session.CurrentRomSet();
    const double rate = set && set->frameRate > 0 ? set->frameRate : 60.0;
    // Standard output may be a pipe that nobody reads any more: the line says so, and the run
    // keeps its status (what it wrote is all there).
    const bool printed =
        std::printf("%s: %lld frames in %.3f s, %.1f frames/s, %.2f x real time\n", kProgram,
                    static_cast<long long>(session.FramesRun()), seconds, fps, fps / rate) > 0;
    if (std::fflush(stdout) != 0 || !printed)
        session.ConsoleMessage("Unable to write the speed line: %s", std::strerror(errno));
    return ExitStatusAfterSignals(session.ExitCode());
}
