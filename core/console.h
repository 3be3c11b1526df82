#pragma once

// Where error lines go. Each line is formatted into a 4096-character buffer and written to
// standard error, flushed; an owner that also wants the lines (a log window, a libretro front
// end's log) overrides ConsoleLine and passes them on. A machine's console is its host
// (core/host.h); code outside a machine is handed the console of whoever runs it. Nothing of
// it is process-wide: two consoles never hear each other's lines.
class Console {
public:
    virtual ~Console() = default;

    // One line, already formatted: standard error, flushed.
    virtual void ConsoleLine(const char* line);

    void ConsoleMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The lines of a file that could not be used, in the same words wherever it is read or
    // written: "Unable to read PATH: REASON" and "Unable to write PATH: REASON".
    void ReportReadFailure(const char* path, const char* reason);
    void ReportWriteFailure(const char* path, const char* reason);
};

// A console that writes standard error and nothing else, for code run without an owner of
// its own (a tool, a test, a machine without a host). It keeps nothing.
Console& StandardErrorConsole();
