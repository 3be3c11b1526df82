#pragma once

// One error line for the user: formatted into a 4096-character buffer and written to
// standard error, flushed, then handed to the listener if one is set.
void ConsoleMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where a front end also wants the lines (a log window, a libretro front end's log): called
// with each line after it went to standard error. Null stops the listening. One listener.
using ConsoleListener = void (*)(void* context, const char* line);
void SetConsoleListener(ConsoleListener listener, void* context);

// The lines of a file that could not be used, in the same words wherever it is read or
// written: "Unable to read PATH: REASON" and "Unable to write PATH: REASON".
void ReportReadFailure(const char* path, const char* reason);
void ReportWriteFailure(const char* path, const char* reason);
