/*
 * Packs the frame counter, the picture and the machine's snapshot into one flat buffer, and puts
 * them back. Saving and loading both take the expected length from the live machine and picture
 * through CoreStateSize, so the caller's picture must already have its final size. Saving writes
 * the checksum last, once all that it covers is in place. Loading makes every check before it
 * changes anything, the machine first and the caller's counter and picture only after that.
 */
#include "libretro/core_state.h"

#include <cstring>

#include "core/host_order.h"
#include "core/machine.h"
#include "core/state_hash.h"

namespace {

constexpr uint32_t STATE_MAGIC = 0x53524C56;  // "VLRS"
constexpr uint32_t STATE_VERSION = 2;
// The checksum field at 8 to 15 cannot cover itself; magic and version before it are compared by
// value.
constexpr size_t CHECKED_FROM = 16;

size_t PictureBytes(const std::vector<uint16_t>& picture) { return picture.size() * sizeof(uint16_t); }

}  // namespace

size_t CoreStateSize(const Machine& machine, const std::vector<uint16_t>& picture) {
    const uint32_t snapshot = machine.SnapshotSize();
    // A 320x240 picture takes 153600 bytes, so its snapshot starts at 153624.
    return snapshot ? CORE_STATE_HEADER_BYTES + PictureBytes(picture) + snapshot : 0;
}

bool SaveCoreState(const Machine& machine, uint32_t frameCounter, const std::vector<uint16_t>& picture,
                   uint8_t* out, size_t size) {
    const size_t total = CoreStateSize(machine, picture);
    if (!out || total == 0 || size < total) return false;
    const size_t pictureBytes = PictureBytes(picture);
    PutHost32(out, STATE_MAGIC);
    PutHost32(out + 4, STATE_VERSION);
    PutHost32(out + 16, frameCounter);
    PutHost32(out + 20, static_cast<uint32_t>(pictureBytes));
    if (pictureBytes) std::memcpy(out + CORE_STATE_HEADER_BYTES, picture.data(), pictureBytes);
    // Hashed as it is written: the snapshot hands its bytes over while they are in the cache.
    StateHasher hasher;
    // Covers counter, picture size and picture, P + 8 bytes. It must run before the snapshot is
    // hashed, because loading hashes the same bytes in one pass in buffer order.
    hasher.Update(out + CHECKED_FROM, CORE_STATE_HEADER_BYTES + pictureBytes - CHECKED_FROM);
    machine.SaveSnapshotHashed(out + CORE_STATE_HEADER_BYTES + pictureBytes, hasher);
    const uint64_t checksum = hasher.Digest();
    std::memcpy(out + 8, &checksum, 8);
    std::memset(out + total, 0, size - total);
    return true;
}

bool LoadCoreState(Machine& machine, uint32_t& frameCounter, std::vector<uint16_t>& picture,
                   const uint8_t* in, size_t size) {
    const size_t total = CoreStateSize(machine, picture);
    const size_t pictureBytes = PictureBytes(picture);
    if (!in || total == 0 || size < total) return false;
    if (GetHost32(in) != STATE_MAGIC || GetHost32(in + 4) != STATE_VERSION ||
        GetHost32(in + 20) != pictureBytes)
        return false;
    uint64_t checksum;
    std::memcpy(&checksum, in + 8, 8);
    if (checksum != StateHash(in + CHECKED_FROM, total - CHECKED_FROM)) return false;
    // The machine checks its own header and refuses, unchanged, what it did not make.
    const size_t snapshotAt = CORE_STATE_HEADER_BYTES + pictureBytes;
    // The last step that can fail, so a refusal leaves frameCounter and picture as they were.
    if (!machine.LoadSnapshot(in + snapshotAt, static_cast<uint32_t>(total - snapshotAt))) return false;
    frameCounter = GetHost32(in + 16);
    // Fits without a resize: the stored byte count was found equal to this picture's.
    if (pictureBytes) std::memcpy(picture.data(), in + CORE_STATE_HEADER_BYTES, pictureBytes);
    return true;
}
