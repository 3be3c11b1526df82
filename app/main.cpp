#include <QApplication>
#include <QIcon>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/leak_suppressions.h"
#include "board/board_romsets.h"
#include "demo/demo_image.h"
#include "platform/process_signals.h"
#include "session/command_line.h"
#include "session/run_folder.h"
#include "session/session.h"

extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }

namespace {
constexpr const char* kProgram = "velkor";

// While Qt starts its window system: a fatal error then means that no window can be opened.
bool startingWindowSystem = false;

// Qt's own notices (runtime folders, platform plugin remarks) would mix with the program's
// console lines on standard error; only its critical errors are passed on, unless
// VELKOR_QT_MESSAGES is set. Where Qt cannot reach a display it would abort with advice that
// does not help ("Reinstalling the application may fix this problem"): the program says in
// one line what to do instead, and ends with status 1.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    static const bool all = std::getenv("VELKOR_QT_MESSAGES") != nullptr;
    if (type == QtFatalMsg && startingWindowSystem && !all) {
        const char* display = std::getenv("DISPLAY");
        const std::string which =
            display && *display ? std::string("DISPLAY=") + display : "DISPLAY is not set";
        std::fprintf(stderr,
                     "%s: no display to open the window on (%s): set DISPLAY to a running X server's, "
                     "or run without a window with velkor-run or %s --headless\n",
                     kProgram, which.c_str(), kProgram);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type == QtCriticalMsg || type == QtFatalMsg || all) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}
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
    if (options.headless) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    InstallProcessSignals();
    StartupRegistrations();
    PrepareRunFolder(folders.settingsFile);

    // Qt sees only the program name: every argument is ours.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    qInstallMessageHandler(QtMessages);
    startingWindowSystem = true;
    QApplication application(qtArgc, qtArgv);
    startingWindowSystem = false;
    // The installed desktop entry and icon (dist/): what a desktop shows for the window.
    QGuiApplication::setDesktopFileName(VELKOR_APP_ID);
    QApplication::setWindowIcon(QIcon::fromTheme(VELKOR_APP_ID));

    auto app = std::make_unique<App>();
    app->folders = folders;
    Session& session = *app->session;
    session.SetSettingsFile(folders.settingsFile);
    session.SetOwnBios({BUILTIN_BIOS_IMAGE, BUILTIN_BIOS_IMAGE_SIZE});
    if (!folders.portable) session.SetBuiltInBios({BUILTIN_BIOS_IMAGE, BUILTIN_BIOS_IMAGE_SIZE});
    if (!app->Create(options)) {
        // A script that cannot be read is a bad value of --input: its line, then the usage.
        std::fputs(UsageText(kProgram).c_str(), stderr);
        std::fflush(stderr);
        return session.ExitCode();
    }
    session.Run();
    session.SaveSettings();
    app->SaveSettings();
    return ExitStatusAfterSignals(session.ExitCode());
}
