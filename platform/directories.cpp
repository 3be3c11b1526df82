#include "platform/directories.h"

#include <filesystem>
#include <system_error>

bool CreateDirectory(const char* path) {
    std::error_code error;
    std::filesystem::create_directory(path, error);
    return !error || std::filesystem::is_directory(path, error);
}
