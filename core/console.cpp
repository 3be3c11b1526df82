/*
 * Formats a line once, writes it to standard error and then passes the same text to at most one
 * listener; the two report functions go through that path too.
 */
#include "core/console.h"

#include <cstdarg>
#include <cstdio>

namespace {
ConsoleListener listener = nullptr;
void* listenerContext = nullptr;
}  // namespace

void ConsoleMessage(const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
    // The text lives in this call's stack buffer, so a listener that keeps it must copy it.
    if (listener) listener(listenerContext, line);
}

void SetConsoleListener(ConsoleListener l, void* context) {
    listener = l;
    // Clearing the listener drops its context too.
    listenerContext = l ? context : nullptr;
}

void ReportReadFailure(const char* path, const char* reason) {
    ConsoleMessage("Unable to read %s: %s", path ? path : "", reason ? reason : "");
}

void ReportWriteFailure(const char* path, const char* reason) {
    ConsoleMessage("Unable to write %s: %s", path ? path : "", reason ? reason : "");
}
