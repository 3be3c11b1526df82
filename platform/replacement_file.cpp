/*
 * Writes a file's new version out of sight and swaps it in at the end. Begin picks the unnamed or
 * the named route, Write and Seek fill the descriptor, and Commit syncs, links or renames, then
 * closes. The first failure sets a flag that turns later writes and seeks away and makes Commit
 * leave the name alone. Every way out passes through CloseAndDrop, which removes whatever tempPath
 * still names.
 */
#include "platform/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/regular_file.h"

namespace {

constexpr char TEMP_MARK[] = ".tmp";
constexpr size_t TEMP_LETTERS = 6;  // after the mark, as mkstemp makes them

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name "<target>.tmpXXXXXX" that nothing has yet, for linking an unnamed file in under.
std::string TemporaryName(const std::string& target, unsigned attempt) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Clock, process id and attempt are mixed so that names rarely clash; a clash shows up as
    // EEXIST in Commit, which tries the next attempt. Each remainder by 62 picks one letter.
    uint64_t v = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(getpid()) << 32) ^ (attempt * 0x9E3779B97F4A7C15ull);
    std::string name = target + TEMP_MARK;
    for (size_t i = 0; i < TEMP_LETTERS; ++i, v /= 62) name += letters[v % 62];
    return name;
}

}  // namespace

ReplacementFile::~ReplacementFile() { CloseAndDrop(); }

void ReplacementFile::FailWithErrno() { Fail(std::strerror(errno)); }

void ReplacementFile::Fail(const char* reason) {
    // Keeps the first reason, as later failures tend to be its consequences.
    if (!failed) failure = reason ? reason : "failed";
    failed = true;
}

bool ReplacementFile::Begin(const char* path) {
    // Begin may be called again on the same object; an unfinished earlier file is dropped first.
    CloseAndDrop();
    failed = false;
    failure.clear();
    finalPath = path ? path : "";
    if (finalPath.empty()) {
        Fail("no file name");
        return false;
    }
    // Nothing but a regular file is replaced: a FIFO or a device there is the user's.
    struct stat info;
    // A stat that fails passes, since the target need not exist yet; a missing folder is then
    // caught by the open below.
    if (stat(finalPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        Fail(NOT_A_REGULAR_FILE);
        return false;
    }
    const std::string folder = FolderOf(finalPath);
    // The unnamed file is linked in through /proc, so both must be there.
    if (unnamedFiles && access("/proc/self/fd", X_OK) == 0) {
        fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            unnamed = true;
            return true;
        }
        // Other errors (no folder, no permission, a full disk) would stop a named file too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            FailWithErrno();
            return false;
        }
    }
    // mkstemp writes its letters over the six X's, so it needs a writable, null-terminated copy.
    // The file sits beside the target because rename cannot cross file systems.
    std::vector<char> name(finalPath.begin(), finalPath.end());
    const std::string pattern = std::string(TEMP_MARK) + std::string(TEMP_LETTERS, 'X');
    name.insert(name.end(), pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) {
        FailWithErrno();
        return false;
    }
    // mkstemp makes the file private; give it the mode an ordinary create would.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one goes straight back. With a mask of
    // 022 the file gets mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    unnamed = false;
    tempPath = name.data();
    return true;
}

bool ReplacementFile::Write(const void* data, size_t size) {
    if (fd < 0 || failed) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // write may take only part of the data, so the loop goes on from where it stopped; a signal
    // before the first byte just repeats the call.
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the failure text.
            if (done == 0) errno = ENOSPC;
            FailWithErrno();
            return false;
        }
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool ReplacementFile::Seek(uint64_t offset) {
    if (fd < 0 || failed) return false;
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        FailWithErrno();
        return false;
    }
    return true;
}

uint64_t ReplacementFile::Position() const {
    const off_t at = fd >= 0 ? lseek(fd, 0, SEEK_CUR) : -1;
    // UINT64_MAX stands for no open file or a failed lseek, as 0 is a valid position.
    return at < 0 ? UINT64_MAX : static_cast<uint64_t>(at);
}

bool ReplacementFile::Commit() {
    if (fd < 0) {
        Fail("not written");
        return false;
    }
    // The bytes must be on disk before the name points at them.
    if (!failed && fsync(fd) != 0) FailWithErrno();
    if (!failed && unnamed) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        // Straight to the name when nothing is there; else under a free temporary name that
        // is renamed over the old file at once, so the old file is replaced in one step.
        if (linkat(AT_FDCWD, self, AT_FDCWD, finalPath.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST) {
                FailWithErrno();
            } else {
                // Only a taken name is worth another attempt. Any other error leaves the loop with
                // errno intact for the FailWithErrno below.
                for (unsigned attempt = 0; tempPath.empty() && attempt < 100; ++attempt) {
                    std::string name = TemporaryName(finalPath, attempt);
                    if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                        tempPath = name;
                    else if (errno != EEXIST)
                        break;
                }
                if (tempPath.empty()) FailWithErrno();
            }
        }
    }
    // tempPath is set here on the named route, or when the unnamed file met an existing target.
    // Clearing it after the rename tells CloseAndDrop there is nothing to remove; after a failure
    // it stays set and the temporary file is unlinked.
    if (!failed && !tempPath.empty()) {
        if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0)
            FailWithErrno();
        else
            tempPath.clear();
    }
    if (close(fd) != 0 && !failed) FailWithErrno();
    // Reset before CloseAndDrop, which would otherwise close the same number twice.
    fd = -1;
    CloseAndDrop();
    return !failed;
}

void ReplacementFile::Abandon() {
    // Dropping the descriptor is enough for an unnamed file, which vanishes with it; a named one
    // is unlinked.
    CloseAndDrop();
    failed = false;
}

void ReplacementFile::CloseAndDrop() {
    // Cleanup must not change the errno a caller may still want to report.
    const int error = errno;
    if (fd >= 0) close(fd);
    fd = -1;
    if (!tempPath.empty()) unlink(tempPath.c_str());
    tempPath.clear();
    unnamed = false;
    errno = error;
}

bool ReplaceFileContents(const char* path, const void* data, size_t size, std::string& failure) {
    ReplacementFile file;
    if (file.Begin(path) && file.Write(data, size) && file.Commit()) return true;
    failure = file.Failure();
    return false;
}

void RemoveStaleReplacements(const char* folder, const char* suffix) {
    DIR* dir = folder ? opendir(folder) : nullptr;
    if (!dir) return;
    const std::string tail = std::string(suffix ? suffix : "") + TEMP_MARK;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < tail.size() + TEMP_LETTERS) continue;
        // With suffix ".sta", "game.sta.tmpa1B2c3" has 18 characters and a tail of 8, so the tail
        // must start at 18 - 6 - 8 = 4. The length check above keeps this from wrapping below
        // zero.
        const size_t at = name.size() - TEMP_LETTERS - tail.size();
        if (name.compare(at, tail.size(), tail) != 0) continue;
        bool letters = true;
        for (size_t i = name.size() - TEMP_LETTERS; i < name.size(); ++i)
            letters = letters && std::isalnum(static_cast<unsigned char>(name[i]));
        if (letters) stale.push_back(std::string(folder) + "/" + name);
    }
    closedir(dir);
    // Removal waits until the listing is closed, so the folder does not change while it is being
    // read.
    for (const std::string& path : stale) {
        struct stat info;
        // lstat does not follow links, so a symbolic link with a matching name is left alone.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
    }
}
