#pragma once
#include <signal.h>
#include <sys/resource.h>

// Stands for a full disk while it lives: no file of this process may grow past `bytes`, and a
// write past it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = bytes;
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        set = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return set; }

private:
    struct rlimit old;
    sighandler_t oldHandler;
    bool set = false;
};
