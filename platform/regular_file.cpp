/*
 * Opens a path without waiting, checks what was opened, and only then hands it out as a descriptor
 * or a stream. OpenRegularStream builds on OpenRegularFile and shares its results. For Failed the
 * reason lives in errno alone, so the error paths preserve it until OpenFailureReason turns it
 * into words.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// close may overwrite errno, which the caller still needs; the -1 lets a failing open return this
// call directly.
int CloseKeepingErrno(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

}  // namespace

int OpenRegularFile(const char* path, OpenResult& result) {
    result = OpenResult::Failed;
    if (!path || !*path) {
        result = OpenResult::Missing;
        return -1;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) result = OpenResult::Missing;
        if (errno == ENXIO) result = OpenResult::NotRegular;  // a socket
        return -1;
    }
    struct stat info;
    // Asks the descriptor, not the path, so the file checked is the one that will be read even if
    // the path changes meanwhile.
    if (fstat(fd, &info) != 0) return CloseKeepingErrno(fd);
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        result = OpenResult::NotRegular;
        return -1;
    }
    // Reads of a regular file never wait anyway; blocking mode keeps them whole.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return CloseKeepingErrno(fd);
    result = OpenResult::Opened;
    return fd;
}

std::FILE* OpenRegularStream(const char* path, OpenResult& result) {
    const int fd = OpenRegularFile(path, result);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        // A failed fdopen has not taken over the descriptor, so it is still ours to close.
        CloseKeepingErrno(fd);
        result = OpenResult::Failed;
    }
    return file;
}

const char* OpenFailureReason(OpenResult result) {
    switch (result) {
    case OpenResult::Opened:
        return "";
    case OpenResult::Missing:
        return "no such file";
    case OpenResult::NotRegular:
        return NOT_A_REGULAR_FILE;
    case OpenResult::Failed:
        break;
    }
    return std::strerror(errno);
}
