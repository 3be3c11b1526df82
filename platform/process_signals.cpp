#include "platform/process_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int LEAVE_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t leaveSignal = 0;
int wakeRead = -1;
int wakeWrite = -1;

void OnLeaveSignal(int number) {
    if (leaveSignal != 0) _exit(128 + number);
    leaveSignal = number;
    const int saved = errno;
    if (wakeWrite >= 0) {
        const char byte = 1;
        // Full (a byte already waits) or not: the reader wakes either way.
        [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    }
    errno = saved;
}

}  // namespace

void InstallProcessSignals() {
    int fds[2];
    if (wakeRead < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = OnLeaveSignal;
    sigemptyset(&action.sa_mask);
    // The other two wait while one is handled; reads and writes under way go on.
    for (int number : LEAVE_SIGNALS) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int number : LEAVE_SIGNALS) sigaction(number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int LeaveSignal() { return leaveSignal; }

int LeaveSignalDescriptor() { return wakeRead; }

int ExitStatusAfterSignals(int status) { return leaveSignal != 0 ? 128 + leaveSignal : status; }
