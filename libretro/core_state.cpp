#include "libretro/core_state.h"

#include <cstring>

#include "core/machine.h"

namespace {

constexpr uint32_t STATE_MAGIC = 0x53524C56;  // "VLRS"
constexpr uint32_t STATE_VERSION = 1;
constexpr size_t CHECKED_FROM = 16;

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

uint64_t StateChecksum(const uint8_t* data, size_t size) {
    uint64_t plain[4] = {1, 2, 3, 4};
    uint64_t running[4] = {};
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        uint64_t words[4];
        std::memcpy(words, data + i, 32);
        for (int lane = 0; lane < 4; ++lane) {
            plain[lane] += words[lane];
            running[lane] += plain[lane];
        }
    }
    uint64_t sum = size;
    for (int lane = 0; lane < 4; ++lane) sum = sum * 0x9E3779B185EBCA87ull + plain[lane] * 3 + running[lane];
    for (; i < size; ++i) sum = (sum ^ data[i]) * 0x9E3779B185EBCA87ull;
    return sum;
}

size_t CoreStateSize(const Machine& machine) {
    const uint32_t snapshot = machine.SnapshotSize();
    return snapshot ? CORE_STATE_HEADER_BYTES + snapshot : 0;
}

bool SaveCoreState(const Machine& machine, uint32_t frameCounter, uint8_t* out, size_t size) {
    const size_t total = CoreStateSize(machine);
    if (!out || total == 0 || size < total) return false;
    Put32(out, STATE_MAGIC);
    Put32(out + 4, STATE_VERSION);
    Put32(out + 16, frameCounter);
    Put32(out + 20, 0);
    machine.SaveSnapshot(out + CORE_STATE_HEADER_BYTES);
    const uint64_t checksum = StateChecksum(out + CHECKED_FROM, total - CHECKED_FROM);
    std::memcpy(out + 8, &checksum, 8);
    std::memset(out + total, 0, size - total);
    return true;
}

bool LoadCoreState(Machine& machine, uint32_t& frameCounter, const uint8_t* in, size_t size) {
    const size_t total = CoreStateSize(machine);
    if (!in || total == 0 || size < total) return false;
    if (Get32(in) != STATE_MAGIC || Get32(in + 4) != STATE_VERSION || Get32(in + 20) != 0) return false;
    uint64_t checksum;
    std::memcpy(&checksum, in + 8, 8);
    if (checksum != StateChecksum(in + CHECKED_FROM, total - CHECKED_FROM)) return false;
    // The machine checks its own header and refuses, unchanged, what it did not make.
    if (!machine.LoadSnapshot(in + CORE_STATE_HEADER_BYTES, static_cast<uint32_t>(total - CORE_STATE_HEADER_BYTES)))
        return false;
    frameCounter = Get32(in + 16);
    return true;
}
