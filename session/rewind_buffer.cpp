#include "session/rewind_buffer.h"

#include <cstring>

#include "core/host_order.h"
#include "core/machine.h"

namespace {

// A 64-byte block compared as eight words: the compiler keeps it in registers, where a call
// to memcmp for each of the hundreds of thousands of blocks costs more than the comparing.
bool SameBlock(const uint8_t* a, const uint8_t* b) {
    uint64_t differ = 0;
    for (uint32_t i = 0; i < RewindBuffer::BLOCK_BYTES; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        differ |= x ^ y;
    }
    return differ == 0;
}

}  // namespace

bool RewindBuffer::Start(const Machine& machine, size_t picture, uint64_t budgetBytes, int framesApart) {
    Stop();
    const uint32_t size = machine.SnapshotSize();
    const size_t whole = (static_cast<size_t>(size) + picture + BLOCK_BYTES - 1) / BLOCK_BYTES * BLOCK_BYTES;
    if (size == 0 || framesApart < 1 || 2 * static_cast<uint64_t>(whole) > budgetBytes) return false;
    snapshotBytes = size;
    pictureBytes = picture;
    pointBytes = whole;
    budget = budgetBytes;
    interval = framesApart;
    // Zeroed once: the bytes past the picture, up to the whole block, stay zero in both.
    newest.assign(pointBytes, 0);
    scratch.assign(pointBytes, 0);
    return true;
}

void RewindBuffer::Stop() {
    newest = {};
    scratch = {};
    newestFramesAfter = {};
    older.clear();
    runs = {};
    olderBytes = 0;
    snapshotBytes = 0;
    pictureBytes = pointBytes = 0;
    framesSincePoint = 0;
    changedSincePoint = false;
    havePoint = false;
}

uint64_t RewindBuffer::Bytes(const OlderPoint& point) {
    return point.difference.size() + point.framesAfter.size() * sizeof(RewindFrameInput);
}

uint64_t RewindBuffer::BytesHeld() const {
    return newest.capacity() + scratch.capacity() + olderBytes +
           newestFramesAfter.capacity() * sizeof(RewindFrameInput);
}

bool RewindBuffer::FrameRun(const RewindFrameInput& input) {
    if (!Active()) return false;
    if (!changedSincePoint) newestFramesAfter.push_back(input);
    return ++framesSincePoint >= interval;
}

void RewindBuffer::MachineChanged() {
    changedSincePoint = havePoint;
    newestFramesAfter.clear();
}

void RewindBuffer::Capture(const Machine& machine, const void* picture) {
    machine.SaveSnapshot(scratch.data());
    uint8_t* after = scratch.data() + snapshotBytes;
    if (picture)
        std::memcpy(after, picture, pictureBytes);
    else
        std::memset(after, 0, pictureBytes);
}

// The blocks of `newest` that `scratch` does not share, as runs: one pass compares, then
// only the changed blocks are copied, into a difference of exactly their size.
std::vector<uint8_t> RewindBuffer::EncodeDifference() {
    const uint8_t* older = newest.data();
    const uint8_t* newer = scratch.data();
    const size_t blocks = pointBytes / BLOCK_BYTES;
    auto same = [&](size_t block) {
        return SameBlock(older + block * BLOCK_BYTES, newer + block * BLOCK_BYTES);
    };
    runs.clear();
    size_t bytes = 0;
    for (size_t block = 0; block < blocks;) {
        if (same(block)) {
            ++block;
            continue;
        }
        const size_t first = block;
        while (block < blocks && !same(block)) ++block;
        runs.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(block - first));
        bytes += 8 + (block - first) * BLOCK_BYTES;
    }
    std::vector<uint8_t> difference(bytes);
    uint8_t* out = difference.data();
    for (const auto& [first, count] : runs) {
        PutHost32(out, first);
        PutHost32(out + 4, count);
        std::memcpy(out + 8, older + static_cast<size_t>(first) * BLOCK_BYTES, count * BLOCK_BYTES);
        out += 8 + static_cast<size_t>(count) * BLOCK_BYTES;
    }
    return difference;
}

void RewindBuffer::TakePoint(const Machine& machine, const void* picture) {
    if (!Active()) return;
    Capture(machine, picture);
    if (havePoint) {
        older.push_back({EncodeDifference(), std::move(newestFramesAfter)});
        olderBytes += Bytes(older.back());
    }
    newestFramesAfter = {};
    newestFramesAfter.reserve(static_cast<size_t>(interval));
    newest.swap(scratch);
    havePoint = true;
    framesSincePoint = 0;
    changedSincePoint = false;
    while (BytesHeld() > budget && !older.empty()) {
        olderBytes -= Bytes(older.front());
        older.pop_front();
    }
}

// The older point over the one after it. Made by EncodeDifference from blocks inside the point,
// so every run fits.
void RewindBuffer::ApplyDifference(std::vector<uint8_t>& point, const std::vector<uint8_t>& difference) {
    for (size_t at = 0; at + 8 <= difference.size();) {
        const size_t first = GetHost32(&difference[at]);
        const size_t count = GetHost32(&difference[at + 4]);
        std::memcpy(point.data() + first * BLOCK_BYTES, &difference[at + 8], count * BLOCK_BYTES);
        at += 8 + count * BLOCK_BYTES;
    }
}

bool RewindBuffer::StepBack(Machine& machine, void* picture, std::vector<RewindFrameInput>& framesAfter) {
    if (!Active() || !havePoint) return false;
    if (framesSincePoint > 0 || changedSincePoint) {
        framesAfter = std::move(newestFramesAfter);
    } else {
        if (older.empty()) return false;
        OlderPoint& point = older.back();
        ApplyDifference(newest, point.difference);
        olderBytes -= Bytes(point);
        framesAfter = std::move(point.framesAfter);
        older.pop_back();
    }
    newestFramesAfter = {};
    newestFramesAfter.reserve(static_cast<size_t>(interval));
    framesSincePoint = 0;
    changedSincePoint = false;
    if (!ReloadNewest(machine)) {
        Stop();
        framesAfter.clear();
        return false;
    }
    if (picture) std::memcpy(picture, newest.data() + snapshotBytes, pictureBytes);
    return true;
}

bool RewindBuffer::LoadOlder(Machine& machine, size_t back,
                             std::vector<RewindFrameInput>& framesAfter) const {
    if (back == 0 || back > OlderPoints()) return false;
    std::vector<uint8_t> point = newest;
    for (size_t i = 0; i < back; ++i) ApplyDifference(point, older[older.size() - 1 - i].difference);
    framesAfter = older[older.size() - back].framesAfter;
    return machine.LoadSnapshot(point.data(), snapshotBytes);
}

bool RewindBuffer::GoBackTo(Machine& machine, size_t back, std::vector<RewindFrameInput>& framesAfter) {
    if (back == 0 || back > OlderPoints()) return false;
    framesSincePoint = 0;  // what ran since the newest is given up with it
    changedSincePoint = false;
    for (size_t i = 0; i < back; ++i)
        if (!StepBack(machine, nullptr, framesAfter)) return false;
    return true;
}

bool RewindBuffer::ReloadNewest(Machine& machine) const {
    return Active() && havePoint && machine.LoadSnapshot(newest.data(), snapshotBytes);
}
