#pragma once
#include <filesystem>
#include <system_error>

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
