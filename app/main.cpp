#include <QApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app.h"
#include "app/leak_suppressions.h"
#include "core/startup.h"
#include "session/command_line.h"
#include "session/run_folder.h"
#include "session/session.h"

extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }

namespace {
constexpr const char* kProgram = "velkor";

// Qt's own notices (runtime folders, platform plugin remarks) would mix with the program's
// console lines on standard error; only its critical errors are passed on, unless
// VELKOR_QT_MESSAGES is set.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    static const bool all = std::getenv("VELKOR_QT_MESSAGES") != nullptr;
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
    if (options.headless) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    StartupRegistrations();
    PrepareRunFolder();

    // Qt sees only the program name: every argument is ours.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    qInstallMessageHandler(QtMessages);
    QApplication application(qtArgc, qtArgv);

    auto app = std::make_unique<App>();
    Session& session = *app->session;
    if (!app->Create(options)) {
        // A script that cannot be read is a bad value of --input: its line, then the usage.
        std::fputs(UsageText(kProgram).c_str(), stderr);
        std::fflush(stderr);
        return session.ExitCode();
    }
    session.Run();
    session.SaveSettings();
    app->SaveSettings();
    return session.ExitCode();
}
