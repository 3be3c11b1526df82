#pragma once
#include <cstdint>
#include <string>

// Writes a zip archive the way state and NVRAM files are made: each entry deflated at the
// default level, with zeroed date, time and attributes, no extra fields and no comments, and
// no archive comment. The archive is written to a temporary file in the same folder and
// renamed over the old file only once it is complete, so a failed write (full disk, crash)
// leaves the previous file as it was.
class ZipWriter {
public:
    ZipWriter() = default;
    ~ZipWriter();  // an archive not committed is removed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool Begin(const char* path);
    bool AddEntry(const char* name, const void* data, uint32_t size);
    // Finishes the archive and puts it in place; false (old file kept) if any step failed.
    bool Commit();
    void Abandon();

private:
    void* zip = nullptr;
    std::string finalPath;
    std::string tempPath;
    bool failed = false;
};
