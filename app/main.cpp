#include <QApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/leak_suppressions.h"
#include "core/startup.h"
#include "host/platform/directories.h"
#include "session/command_line.h"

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
    switch (ParseCommandLine(kProgram, argc, argv, options, error)) {
    case CommandLineResult::Help:
        std::fputs(UsageText(kProgram).c_str(), stdout);
        return 0;
    case CommandLineResult::Version:
        std::printf("%s 1.2\n", kProgram);
        return 0;
    case CommandLineResult::Error:
        std::fprintf(stderr, "%s\n%s", error.c_str(), UsageText(kProgram).c_str());
        return 2;
    case CommandLineResult::Run:
        break;
    }
    if (options.headless) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    StartupRegistrations();
    CreateDirectory("NVDATA");

    // Qt sees only the program name: every argument is ours.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    qInstallMessageHandler(QtMessages);
    QApplication application(qtArgc, qtArgv);

    App* app = new App();
    int status;
    if (app->Create(options)) {
        app->Run();
        app->SaveSettings();
        status = app->exitCode;
    } else {
        status = app->exitCode ? app->exitCode : 1;
        // Status 2 is a bad value (an --input script that cannot be read): its line was written.
        if (status == 2) std::fputs(UsageText(kProgram).c_str(), stderr);
    }
    delete app;
    return status;
}
