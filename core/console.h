#pragma once

// One error line for the user: formatted into a 4096-character buffer and written to
// standard error, flushed.
void ConsoleMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
