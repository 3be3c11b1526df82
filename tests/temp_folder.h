#pragma once
#include <stdlib.h>

#include <filesystem>
#include <system_error>

// A fresh folder under /tmp that is the current directory while this lives, removed with
// everything in it afterwards.
class InTempFolder {
public:
    InTempFolder() : previous(std::filesystem::current_path()) {
        char name[] = "/tmp/velkor_test_XXXXXX";
        if (mkdtemp(name)) folder = name;
        std::filesystem::current_path(folder);  // throws, failing the test, when none was made
    }
    ~InTempFolder() {
        std::error_code error;
        std::filesystem::current_path(previous, error);
        std::filesystem::remove_all(folder, error);
    }
    InTempFolder(const InTempFolder&) = delete;
    InTempFolder& operator=(const InTempFolder&) = delete;

    const std::filesystem::path& Path() const { return folder; }

private:
    std::filesystem::path previous, folder;
};
