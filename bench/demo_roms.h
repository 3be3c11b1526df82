#pragma once
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "board/board_romsets.h"
#include "platform/directories.h"

// build/demo-roms, found from the benchmark's own place in the build folder; empty when the
// demo is not built.
inline std::filesystem::path FindDemoRoms() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::canonical("/proc/self/exe", ec).parent_path();
    for (int i = 0; i < 4 && !dir.empty(); ++i, dir = dir.parent_path()) {
        if (fs::is_regular_file(dir / "demo-roms" / "velkorbios" / "mx27l1000.u14")) return dir / "demo-roms";
    }
    return {};
}

// A fresh run folder for one benchmark, made the current one while it lives: the demo's
// settings (Emulator.ini's `[Emulator]` lines after the renderer's, every frame drawn and
// mixed), an NVDATA folder.
class DemoFolder {
public:
    DemoFolder(const char* name, const std::string& emulatorLines)
        : dir(std::filesystem::temp_directory_path() /
              (std::string("velkor-bench-") + name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        std::ofstream("Emulator.ini") << "[Renderer]\nFrameskip=0\nSound=1\n[Emulator]\n" << emulatorLines;
        StartupRegistrations();
        CreateDirectory("NVDATA");
    }
    ~DemoFolder() {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

private:
    std::filesystem::path dir;
};

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
