#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A new version of a file (a state, the NVRAM, the settings, a mapping file, a screenshot),
// written beside it and put in its place only once complete, so that a failed or interrupted
// write leaves the old file as it was. The new bytes go to an unnamed file in the target's
// folder, linked in by Commit: a crash leaves nothing behind. Where the file system has no
// unnamed files they go to "<target>.tmpXXXXXX" instead, and RemoveStaleReplacements clears
// what a crash left of those. A path that holds anything but a regular file is not replaced.
class ReplacementFile {
public:
    // With `unnamedFiles` false the file takes the named route even where unnamed files
    // exist (for tests of that route).
    explicit ReplacementFile(bool unnamedFiles = true) : unnamedFiles(unnamedFiles) {}
    ~ReplacementFile();  // what was not committed is dropped
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool Begin(const char* path);
    // At the current position; a failed step spoils the file, and Commit then fails.
    bool Write(const void* data, size_t size);
    bool Seek(uint64_t offset);
    uint64_t Position() const;
    // A failure of the layer that writes through this file, with its reason.
    void Fail(const char* reason);
    bool Failed() const { return failed; }
    // Makes the new bytes the file of record; false (old file kept) if any step failed.
    bool Commit();
    void Abandon();
    // Why Begin, a write or Commit failed, for the console line ("No space left on device").
    const std::string& Failure() const { return failure; }

private:
    void FailWithErrno();
    void CloseAndDrop();

    bool unnamedFiles;
    int fd = -1;
    bool unnamed = false;
    bool failed = false;
    std::string finalPath;
    std::string tempPath;  // the named route's file
    std::string failure;
};

// The whole new version of the file at path, in one piece; false (old file kept) with
// `failure` saying why.
bool ReplaceFileContents(const char* path, const void* data, size_t size, std::string& failure);

// Removes from folder the temporary files "*<suffix>.tmpXXXXXX" that an interrupted write
// left (* any name, also none; XXXXXX six letters or digits); regular files only.
void RemoveStaleReplacements(const char* folder, const char* suffix);
