// Arbitrary bytes as a save-state file (and as an NVRAM file): loading must never read or write
// outside the chunks, whatever the archive holds.
#include <cstring>
#include <memory>

#include "core/nvram.h"
#include "core/state_file.h"
#include "fuzz_support.h"

namespace {

struct Owner {
    uint8_t state[56] = {};
};

void SaveOwner(void* owner, uint8_t* buffer, uint32_t size) {
    std::memcpy(buffer, static_cast<Owner*>(owner)->state, size < 56 ? size : 56);
}

void LoadOwner(void* owner, uint8_t* buffer, uint32_t size) {
    std::memcpy(static_cast<Owner*>(owner)->state, buffer, size < 56 ? size : 56);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnterScratchFolder();
    std::filesystem::create_directory("STATES");
    // An NVRAM file that cannot be read is kept aside: start each input without those.
    std::filesystem::remove_all("NVDATA");
    std::filesystem::create_directory("NVDATA");
    fuzz::WriteBytes("STATES/fz0.sta", data, size);
    fuzz::WriteBytes("NVDATA/fz.DAT", data, size);

    // Exactly sized heap blocks, so that the sanitizer sees any byte written past one.
    auto ram = std::make_unique<uint8_t[]>(4096);
    auto regs = std::make_unique<uint8_t[]>(16);
    auto one = std::make_unique<uint8_t[]>(1);
    Owner owner;
    StateFile state;
    state.Begin("fz");
    state.AddMemoryChunk("RAM", ram.get(), 4096);
    state.AddMemoryChunk("SYSREGS", regs.get(), 16);
    state.AddMemoryChunk("BANK", one.get(), 1);
    state.AddMemoryChunk("EMPTY", nullptr, 0);
    state.AddCallbackChunk("SE3208", &owner, 56, LoadOwner, SaveOwner);
    state.AddCallbackChunk("NOCALL", nullptr, 8, nullptr, nullptr);
    state.Load(0);

    auto sram = std::make_unique<uint8_t[]>(65536);
    ReadNvramFile("fz", sram.get(), 65536, StandardErrorConsole());
    return 0;
}
