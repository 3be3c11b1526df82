#include "core/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

ZipWriter::~ZipWriter() { Abandon(); }

bool ZipWriter::Begin(const char* path) {
    Abandon();
    if (!path || !*path) return false;
    finalPath = path;
    // A unique name beside the target, so that the rename stays within one file system.
    std::vector<char> name(finalPath.begin(), finalPath.end());
    const char suffix[] = ".tmpXXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; give it the mode an ordinary create would.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    tempPath = name.data();
    zip = zipOpen(tempPath.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        std::remove(tempPath.c_str());
        tempPath.clear();
        return false;
    }
    failed = false;
    return true;
}

bool ZipWriter::AddEntry(const char* name, const void* data, uint32_t size) {
    if (!zip || failed) return false;
    if (!name || (!data && size)) {
        failed = true;
        return false;
    }
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    if (zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK) {
        failed = true;
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size && !failed) {
        uint32_t part = size - done > 0x40000000u ? 0x40000000u : size - done;
        if (zipWriteInFileInZip(zip, bytes + done, part) != ZIP_OK) failed = true;
        done += part;
    }
    if (zipCloseFileInZip(zip) != ZIP_OK) failed = true;
    return !failed;
}

bool ZipWriter::Commit() {
    if (!zip) return false;
    int closed = zipClose(zip, nullptr);
    zip = nullptr;
    if (failed || closed != ZIP_OK) {
        Abandon();
        return false;
    }
    // The data must be on disk before the rename makes it the file of record.
    int fd = open(tempPath.c_str(), O_RDONLY);
    bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced || std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        Abandon();
        return false;
    }
    tempPath.clear();
    return true;
}

void ZipWriter::Abandon() {
    if (zip) zipClose(zip, nullptr);
    zip = nullptr;
    if (!tempPath.empty()) std::remove(tempPath.c_str());
    tempPath.clear();
    failed = false;
}
