#pragma once
#include <cstdint>
#include <string>

#include "platform/replacement_file.h"

// Writes a zip archive the way state and NVRAM files are made: each entry deflated at the
// default level, with zeroed date, time and attributes, no extra fields and no comments, and
// no archive comment. The archive is a ReplacementFile: it takes the old file's place only
// once complete, so a failed write (full disk, crash) leaves the previous file as it was.
class ZipWriter {
public:
    // `unnamedFiles`: as for ReplacementFile.
    explicit ZipWriter(bool unnamedFiles = true) : file(unnamedFiles) {}
    ~ZipWriter();  // an archive not committed is dropped
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool Begin(const char* path);
    bool AddEntry(const char* name, const void* data, uint32_t size);
    // Finishes the archive and puts it in place; false (old file kept) if any step failed.
    bool Commit();
    void Abandon();
    // Why the archive could not be written, for the console line.
    const std::string& Failure() const { return file.Failure(); }

private:
    void* zip = nullptr;
    ReplacementFile file;
};
