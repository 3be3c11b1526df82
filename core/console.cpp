/*
 * Formats error lines and sends them through the virtual ConsoleLine, so an override also receives
 * the read and write failure reports.
 */
#include "core/console.h"

#include <cstdarg>
#include <cstdio>

void Console::ConsoleLine(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

void Console::ConsoleMessage(const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 4095 characters and stays terminated.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ConsoleLine(line);
}

void Console::ReportReadFailure(const char* path, const char* reason) {
    ConsoleMessage("Unable to read %s: %s", path ? path : "", reason ? reason : "");
}

void Console::ReportWriteFailure(const char* path, const char* reason) {
    ConsoleMessage("Unable to write %s: %s", path ? path : "", reason ? reason : "");
}

// The one instance is built at the first call.
Console& StandardErrorConsole() {
    static Console console;
    return console;
}
