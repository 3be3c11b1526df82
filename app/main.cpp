#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/command_line.h"
#include "core/startup.h"
#include "host/platform/directories.h"

// In the sanitizer build: allocations that system libraries keep for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus\nleak:libSDL2\nleak:libxkbcommon\n";
}

namespace {

// Standard error carries the console lines of loading, one message a line; Qt's notices (the
// platform plugin's, the runtime folder's) would be mixed into them and tell the user nothing
// about the game, so only its critical and fatal messages get through.
void FilterQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg && type != QtCriticalMsg) return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool PrivateFolder(const char* path) {
    struct stat info;
    return path && *path && stat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 0777) == 0700;
}

// Qt wants a runtime folder that only this user can enter; when the environment names none, one
// is made under the temporary folder, as the session manager would have done.
void PrepareRuntimeFolder() {
    if (PrivateFolder(std::getenv("XDG_RUNTIME_DIR"))) return;
    if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set) return;  // the user's choice stands
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/velkor-runtime-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    if (PrivateFolder(folder.c_str())) setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace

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
    PrepareRuntimeFolder();
    qInstallMessageHandler(FilterQtMessages);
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
