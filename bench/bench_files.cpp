// Files with a million directory entries: the ROM load of a romset whose archive holds its
// files after a million others, and the load of a state file of the same shape. Before the
// directory was read into an index, each lookup walked it from the start: 4.2 s and 20 s.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "core/state_file.h"

namespace {

constexpr int JUNK_ENTRIES = 1000000;
constexpr uint32_t FILE_SIZE = 0x10000;
const char* const FILES[] = {"a.u1", "b.u2", "c.u3", "d.u4"};
// The archive is written and the state's chunks are registered from this one list, so names and
// order agree on both sides.
const char* const CHUNKS[] = {"RAM",     "FRAMEBUF", "TEXTURE", "SYSREGS", "VIDEOREGS",
                              "BACKRAM", "TIMCNT",   "BANK",    "SE3208",  "SOUNDREGS"};

// The pattern rises by 7 a byte and wraps at 256, starting at n: Contents(1) begins 1, 8, 15. A
// different n below 256 changes every byte, so files mixed up with each other would not compare
// equal.
std::vector<uint8_t> Contents(int n) {
    std::vector<uint8_t> bytes(FILE_SIZE);
    for (uint32_t i = 0; i < FILE_SIZE; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + n);
    return bytes;
}

// A million empty stored entries, then the entries given, deflated.
void WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tail) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) std::abort();
    zip_fileinfo info{};
    char name[32];
    // The names run from junk0000000 to junk0999999, all distinct. Method 0 stores without
    // compressing, and nothing is written between open and close, so each entry is empty.
    for (int i = 0; i < JUNK_ENTRIES; ++i) {
        std::snprintf(name, sizeof name, "junk%07d", i);
        zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
        zipCloseFileInZip(zip);
    }
    // Written last, so a walk of the directory from its start passes all the junk before it meets
    // these.
    for (const auto& [entry, data] : tail) {
        zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, without which the archive cannot be read.
    zipClose(zip, nullptr);
}

// A folder of its own with ROMS/benchset.zip and STATES/benchset1.sta, made once.
class MillionEntryFiles {
public:
    RomSet set;

    MillionEntryFiles() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/velkor_bench_files_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        // All later paths, including the "ROMS" given to the loader, are relative, so the working
        // directory must change before any of them is used.
        std::filesystem::current_path(folder);
        std::filesystem::create_directories("ROMS");
        std::filesystem::create_directories("STATES");
        std::vector<std::pair<std::string, std::vector<uint8_t>>> roms, chunks;
        set.shortName = "benchset";
        // One region of 0x40000 bytes takes the four files end to end, at 0, 0x10000, 0x20000 and
        // 0x30000.
        set.files.push_back(RomFile::MakeRegion(0, FILE_SIZE * 4));
        for (int i = 0; i < 4; ++i) {
            roms.emplace_back(FILES[i], Contents(i));
            // The checksum is of the uncompressed contents, as the zip format also records it.
            const uint32_t crc = static_cast<uint32_t>(crc32(0, roms.back().second.data(), FILE_SIZE));
            set.files.push_back(RomFile::MakeFile(FILES[i], i * FILE_SIZE, FILE_SIZE, crc));
        }
        for (int i = 0; i < 10; ++i) chunks.emplace_back(CHUNKS[i], Contents(10 + i));
        WriteArchive("ROMS/benchset.zip", roms);
        WriteArchive("STATES/benchset1.sta", chunks);
        // Registers a pointer to the member, so this object has to stay alive and in place while
        // the set is in use; the static in Files() sees to that.
        RegisterRomSet(set.shortName, &set);
    }
    // Leaves the folder before deleting it. The error_code overloads report failures without
    // throwing, which a destructor must not do.
    ~MillionEntryFiles() {
        std::error_code error;
        std::filesystem::current_path("/", error);
        std::filesystem::remove_all(folder, error);
    }

private:
    std::filesystem::path folder;
};

// Built on the first call and shared by both benchmarks, which call it ahead of their timed loops
// so that writing the archives is not measured.
MillionEntryFiles& Files() {
    static MillionEntryFiles files;
    return files;
}

void BM_RomSetFromAMillionEntryArchive(benchmark::State& state) {
    Files();
    for (auto _ : state) {
        RomLoader loader({"ROMS"});
        if (!loader.LoadRomSet("benchset")) state.SkipWithError("the romset did not load");
    }
}
BENCHMARK(BM_RomSetFromAMillionEntryArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StateFromAMillionEntryFile(benchmark::State& state) {
    Files();
    // The chunks are registered with pointers into these blocks, so the blocks must not be resized
    // while states is in use.
    std::vector<std::vector<uint8_t>> blocks(10, std::vector<uint8_t>(FILE_SIZE));
    StateFile states;
    states.Begin("benchset");
    for (int i = 0; i < 10; ++i) states.AddMemoryChunk(CHUNKS[i], blocks[i].data(), FILE_SIZE);
    for (auto _ : state) {
        // Slot 1 is the benchset1.sta written above. Its last chunk, index 9, was filled with
        // Contents(10 + 9), hence the 19.
        if (states.Load(1) != StateLoadResult::Loaded || blocks[9] != Contents(19))
            state.SkipWithError("the state did not load");
    }
}
BENCHMARK(BM_StateFromAMillionEntryFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
