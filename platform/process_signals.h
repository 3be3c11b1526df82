#pragma once

// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP): the first is kept, for the
// program to leave in order as closing its window does and then exit with 128 + its number;
// a second one while it leaves ends it at once, with 128 + the second's number. SIGPIPE is
// ignored, so that a write to a pipe nobody reads any more fails (EPIPE) and is reported
// like any other failed write, instead of ending the program with nothing saved.
//
// Installed first thing in main, before any library sets up handlers of its own (SDL takes
// SIGINT and SIGTERM only when nobody has).
void InstallProcessSignals();
// The signal that asked the program to leave, or 0.
int LeaveSignal();
// A descriptor that becomes readable when that signal arrives, for an event loop that waits
// on descriptors; -1 before InstallProcessSignals.
int LeaveSignalDescriptor();
// The program's exit status: 128 + the signal when one asked it to leave, else `status`.
int ExitStatusAfterSignals(int status);
