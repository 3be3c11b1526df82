#include "session/rewind_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/machine.h"

namespace {

// Whether `bytes` could be had now. Taken and given back at once, untouched: the memory is
// never used, so it costs next to nothing.
bool RoomFor(uint64_t bytes) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]) != nullptr;
}

}  // namespace

bool RewindBuffer::Start(const Machine& machine, size_t picture, uint64_t budgetBytes, int framesApart) {
    Stop();
    memoryShort = false;
    const uint32_t size = machine.SnapshotSize();
    const size_t whole = WholeBlocks(size) + WholeBlocks(picture);
    if (size == 0 || framesApart < 1 || 2 * static_cast<uint64_t>(whole) > budgetBytes) return false;
    try {
        if (!RoomFor(2 * static_cast<uint64_t>(whole))) throw std::bad_alloc();
        // Zeroed once: the bytes past the picture, up to the whole block, stay zero in both.
        newestPicture.assign(WholeBlocks(picture), 0);
        pictureScratch.assign(WholeBlocks(picture), 0);
    } catch (const std::bad_alloc&) {
        Stop();
        memoryShort = true;
        return false;
    }
    pictureBytes = picture;
    pointBytes = whole;
    budget = limit = budgetBytes;
    interval = framesApart;
    return true;
}

void RewindBuffer::Stop() {
    newest.Release();
    newestPicture = {};
    newestShown = {};
    pictureScratch = {};
    newestFramesAfter = {};
    older.clear();
    spare = {};
    olderBytes = 0;
    lastStateBytes = lastPictureBytes = lastPointBytes = 0;
    pictureBytes = pointBytes = 0;
    framesSincePoint = 0;
    changedSincePoint = false;
    havePoint = false;
}

uint64_t RewindBuffer::Bytes(const OlderPoint& point) {
    return point.state.capacity() + point.picture.capacity() +
           point.framesAfter.capacity() * sizeof(RewindFrameInput);
}

uint64_t RewindBuffer::BytesHeld() const {
    return newest.BytesHeld() + newestPicture.capacity() + pictureScratch.capacity() + olderBytes +
           newestFramesAfter.capacity() * sizeof(RewindFrameInput);
}

bool RewindBuffer::FrameRun(const RewindFrameInput& input) {
    if (!Active()) return false;
    // After MachineChanged the inputs no longer lead on from the newest point, so they are not
    // recorded, but the frames still count towards the next one.
    if (!changedSincePoint) newestFramesAfter.push_back(input);
    // Stays true on later frames too, until TakePoint or StepBack resets the count.
    return ++framesSincePoint >= interval;
}

void RewindBuffer::MachineChanged() {
    // Without a point there is nothing to return to, so the flag stays false.
    changedSincePoint = havePoint;
    newestFramesAfter.clear();
}

// The differences back to the newest point from the one just captured (the machine and
// pictureScratch), as the newest older point, in the memory of the point given up last when
// there is one; false, with nothing changed, when memory for them cannot be had.
bool RewindBuffer::KeepDifference(Machine& machine) {
    OlderPoint point = std::move(spare);
    spare = {};
    point.framesAfter.clear();
    try {
        // Room for a little more than the last point's, so that one such point's memory does
        // for the next.
        const auto roomFor = [](std::vector<uint8_t>& bytes, size_t last) {
            if (bytes.capacity() != 0 && bytes.capacity() < last) bytes.reserve(last + last / 8);
        };
        roomFor(point.state, lastStateBytes);
        roomFor(point.picture, lastPictureBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    point.shown = newestShown;
    if (newestShown.pixels) point.picture = {};
    if (!machine.MarkDifference(newest, point.state) ||
        (!newestShown.pixels &&
         !BlockDifference(newestPicture.data(), pictureScratch.data(), newestPicture.size(), point.picture)))
        return false;
    lastStateBytes = point.state.size();
    lastPictureBytes = point.picture.size();
    try {
        older.push_back(std::move(point));
    } catch (const std::bad_alloc&) {
        return false;
    }
    older.back().framesAfter = std::move(newestFramesAfter);
    olderBytes += Bytes(older.back());
    lastPointBytes = Bytes(older.back());
    return true;
}

// Memory ran short: from now on at most three quarters of what is held. False, with rewind
// off and all of it freed, when that is less than two whole points.
bool RewindBuffer::HoldLess() {
    memoryShort = true;
    const uint64_t room = BytesHeld() / 4 * 3;
    if (room < 2 * static_cast<uint64_t>(pointBytes)) {
        Stop();
        return false;
    }
    limit = std::min(limit, room);
    DropOldestBeyondLimit();
    return true;
}

void RewindBuffer::DropOldestBeyondLimit(uint64_t more) {
    while (BytesHeld() + more > limit && !older.empty()) {
        olderBytes -= Bytes(older.front());
        spare = std::move(older.front());
        older.pop_front();
    }
}

// The newest point set where the machine is; when memory for it is short, the history holds
// less and tries once more.
bool RewindBuffer::MarkNewest(Machine& machine) {
    if (machine.SetMark(newest)) return true;
    return HoldLess() && machine.SetMark(newest);
}

PictureRows RewindBuffer::ShownInMachine(const Machine& machine, const PictureRows* shown) const {
    const StatePages* pages = machine.Pages();
    if (!shown || !shown->pixels || !pages || pictureBytes != PICTURE_PIXELS * 2 || shown->width <= 0 ||
        shown->width > SCREENSHOT_WIDTH || shown->height <= 0 || shown->height > SCREENSHOT_HEIGHT ||
        shown->pitch < size_t(shown->width) * 2)
        return {};
    const size_t extent = size_t(shown->height - 1) * shown->pitch + size_t(shown->width) * 2;
    if (!pages->Covers(shown->pixels, extent) ||
        !SamePicture(*shown, reinterpret_cast<const uint16_t*>(pictureScratch.data())))
        return {};
    return *shown;
}

bool RewindBuffer::TakePoint(Machine& machine, const void* picture, const PictureRows* shown) {
    if (!Active()) return true;
    if (picture)
        std::memcpy(pictureScratch.data(), picture, pictureBytes);
    else
        std::memset(pictureScratch.data(), 0, pictureBytes);
    const PictureRows scratchShown = picture ? ShownInMachine(machine, shown) : PictureRows{};
    bool enough = true;
    if (havePoint && !newest.Holds()) {
        // The newest point was given up for want of memory on the way, and every older one
        // with it: the history starts again from here.
        enough = false;
        if (!HoldLess()) return false;
        older.clear();
        olderBytes = 0;
    } else if (havePoint) {
        // Room made first for a point like the last, whose memory the new one takes.
        DropOldestBeyondLimit(lastPointBytes);
    }
    if (havePoint && newest.Holds() && !KeepDifference(machine)) {
        enough = false;
        if (!HoldLess()) return false;
        // Still no room: the history starts again from this point.
        if (!KeepDifference(machine)) {
            older.clear();
            olderBytes = 0;
        }
    }
    newestFramesAfter = {};
    newestFramesAfter.reserve(static_cast<size_t>(interval));
    newestPicture.swap(pictureScratch);
    newestShown = scratchShown;
    if (!MarkNewest(machine)) {
        Stop();
        return false;
    }
    havePoint = true;
    framesSincePoint = 0;
    changedSincePoint = false;
    DropOldestBeyondLimit();
    spare = {};
    return enough;
}

// A step back that the machine refused: rewind is off.
bool RewindBuffer::Fail(std::vector<RewindFrameInput>& framesAfter) {
    Stop();
    framesAfter.clear();
    return false;
}

bool RewindBuffer::StepBack(Machine& machine, void* picture, std::vector<RewindFrameInput>& framesAfter) {
    if (!Active() || !havePoint) return false;
    if (framesSincePoint > 0 || changedSincePoint) {
        framesAfter = std::move(newestFramesAfter);
        if (!machine.LoadMark(newest)) return Fail(framesAfter);
    } else {
        if (older.empty()) return false;
        OlderPoint& point = older.back();
        if (!machine.LoadMark(newest) || !machine.ApplyDifference(point.state) ||
            (!point.shown.pixels &&
             !ApplyBlockDifference(newestPicture.data(), newestPicture.size(), point.picture)))
            return Fail(framesAfter);
        // The machine's rows are as they were at the point again.
        if (point.shown.pixels)
            CopyPictureRows(point.shown, reinterpret_cast<uint16_t*>(newestPicture.data()));
        newestShown = point.shown;
        olderBytes -= Bytes(point);
        framesAfter = std::move(point.framesAfter);
        older.pop_back();
        if (!MarkNewest(machine)) return Fail(framesAfter);
    }
    newestFramesAfter = {};
    newestFramesAfter.reserve(static_cast<size_t>(interval));
    framesSincePoint = 0;
    changedSincePoint = false;
    if (picture) std::memcpy(picture, newestPicture.data(), pictureBytes);
    return true;
}

bool RewindBuffer::LoadOlder(Machine& machine, size_t back, std::vector<RewindFrameInput>& framesAfter) {
    if (back == 0 || back > OlderPoints() || !machine.LoadMark(newest)) return false;
    // What the differences write, the newest mark keeps: it stays the newest point.
    for (size_t i = 0; i < back; ++i)
        if (!machine.ApplyDifference(older[older.size() - 1 - i].state)) return false;
    framesAfter = older[older.size() - back].framesAfter;
    return true;
}

bool RewindBuffer::GoBackTo(Machine& machine, size_t back, std::vector<RewindFrameInput>& framesAfter) {
    if (back == 0 || back > OlderPoints()) return false;
    framesSincePoint = 0;  // what ran since the newest is given up with it
    changedSincePoint = false;
    for (size_t i = 0; i < back; ++i)
        if (!StepBack(machine, nullptr, framesAfter)) return false;
    return true;
}

bool RewindBuffer::ReloadNewest(Machine& machine) {
    return Active() && havePoint && machine.LoadMark(newest);
}
