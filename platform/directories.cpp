#include "platform/directories.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

bool CreateDirectory(const char* path) {
    std::error_code error;
    std::filesystem::create_directory(path, error);
    return !error || std::filesystem::is_directory(path, error);
}

bool MarkFolderInUse() {
    // Kept open for the rest of the process: the lock goes with it.
    static const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return true;  // nothing to tell
    return flock(folder, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}
