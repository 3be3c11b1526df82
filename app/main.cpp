#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/command_line.h"
#include "core/startup.h"
#include "host/platform/directories.h"

// In the sanitizer build: allocations that system libraries keep for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus\nleak:libSDL2\nleak:libxkbcommon\n";
}

int main(int argc, char** argv) {
    AppOptions options;
    std::string error;
    switch (ParseCommandLine(argc, argv, options, error)) {
    case CommandLineResult::Help:
        std::fputs(UsageText(), stdout);
        return 0;
    case CommandLineResult::Version:
        std::puts("velkor 1.2");
        return 0;
    case CommandLineResult::Error:
        std::fprintf(stderr, "velkor: %s\n%s", error.c_str(), UsageText());
        return 2;
    case CommandLineResult::Run:
        break;
    }
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    if (options.headless) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    StartupRegistrations();
    CreateDirectory("NVDATA");

    // Qt sees only the program name: every argument is ours.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);

    App* app = new App();
    int status;
    if (app->Create(options)) {
        app->Run();
        app->SaveSettings();
        status = app->exitCode;
    } else {
        status = app->exitCode ? app->exitCode : 1;
    }
    delete app;
    return status;
}
