#pragma once
// Shared by the fuzz targets: each process works in a private temporary folder (its current
// directory), removed when the process ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

inline void EnterScratchFolder() {
    static std::string folder;
    if (!folder.empty()) return;
    char pattern[] = "/tmp/velkor_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    folder = pattern;
    std::filesystem::current_path(folder);
    atexit([] {
        std::error_code error;
        std::filesystem::current_path("/", error);
        std::filesystem::remove_all(folder, error);
    });
}

inline void WriteBytes(const char* path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path, "wb");
    if (!file) abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace fuzz
