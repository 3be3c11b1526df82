#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "core/state_pages.h"
#include "session/screenshot.h"

class Machine;

// What a frame ran with, so that the frames after a point can be run again to show them
// while rewinding: the input port bytes, the frame-skip values the machine read, and whether
// it was rendered (its sound is always mixed).
struct RewindFrameInput {
    uint8_t ports[8];
    int8_t frameskip;
    int8_t skipLevel;
    bool rendered;
};

// The recent past of a running machine, to step back in time. Every `interval` frames run,
// a point is taken: the machine's state with the picture on screen after it; the inputs of
// the frames in between are kept with the point before them. The newest point is a mark on
// the machine (core/state_pages.h), which keeps only what the frames since write, and the
// picture whole; each older one only as the bytes that differ, in 64-byte blocks, from the
// point after it (the machine's difference and the picture's), so a step back puts the
// machine back at the newest point, writes those bytes over it and its picture, and marks it
// there. A point's picture that is what the machine's own memory shows (its framebuffer) is not
// kept at all: it is read from there again once the machine is back at that point. Everything
// held (the mark, the pictures, the differences and the inputs) stays within
// the budget: the oldest points go first. Nothing large is taken before it is needed.
//
// Memory may run short before the budget is reached (a limit on the process, a busy host).
// Then the history holds less from then on: at most three quarters of what it held when an
// allocation failed, which leaves the rest of the program room, the oldest points going at
// once; where that is less than two whole points (a difference may be as large as the whole
// state, and the mark may have to keep as much), or room for two cannot be had at Start,
// rewind is off. No allocation failure of the history reaches the caller.
class RewindBuffer {
public:
    static constexpr uint32_t BLOCK_BYTES = StatePages::BLOCK_BYTES;

    // Empties the buffer and sets its limits for the machine's snapshot size and a picture
    // of pictureBytes. False (and nothing is kept) when the machine takes no snapshots, two
    // whole points do not fit in the budget, or the memory for them could not be had
    // (MemoryShort).
    bool Start(const Machine& machine, size_t pictureBytes, uint64_t budgetBytes, int interval);
    void Stop();
    bool Active() const { return pointBytes != 0; }

    // After a frame was run with `input`: true on every interval-th, when the caller takes
    // the point.
    bool FrameRun(const RewindFrameInput& input);
    // The machine's state and the picture (pictureBytes of it) become the newest point; with
    // `shown`, where the picture lies in the machine as it made it (a kept picture of
    // PICTURE_PIXELS), which is then read back from there when it is the same picture and the
    // machine's state holds those rows. False when memory ran short on the way: the history
    // holds at most Limit() from now on, or rewind is off (not Active).
    bool TakePoint(Machine& machine, const void* picture, const PictureRows* shown = nullptr);
    // The machine was changed since the newest point other than by running frames (a state
    // was loaded): the next step back goes to the newest point, and the frames since cannot
    // be run again from it.
    void MachineChanged();
    // Back to the newest point when the machine changed since it, else to the one before
    // it: the machine is loaded with it, its picture copied to `picture`, and `framesAfter`
    // given the inputs of the frames that followed it up to where the machine was (empty
    // when they cannot be run again). False, nothing changed, when there is no such point.
    bool StepBack(Machine& machine, void* picture, std::vector<RewindFrameInput>& framesAfter);
    // Loads the newest point into the machine again (after frames were run from it to show
    // them); false when the machine refused it.
    bool ReloadNewest(Machine& machine);
    // The frames run since the newest point, to run again from it (empty, and false, when
    // the machine changed otherwise since).
    const std::vector<RewindFrameInput>& FramesSinceNewest() const { return newestFramesAfter; }
    bool RunsOnFromNewest() const { return Active() && havePoint && !changedSincePoint; }
    // The points before the newest.
    size_t OlderPoints() const { return Active() && havePoint ? older.size() : 0; }
    // The point `back` points before the newest (1: the one before it) loaded into the machine,
    // nothing of the history changed; `framesAfter` the frames from it to the point after it.
    bool LoadOlder(Machine& machine, size_t back, std::vector<RewindFrameInput>& framesAfter);
    // That point becomes the newest, the points after it and the frames since given up, the
    // machine loaded with it; `framesAfter` as LoadOlder gives them.
    bool GoBackTo(Machine& machine, size_t back, std::vector<RewindFrameInput>& framesAfter);

    int Interval() const { return interval; }
    // What Start was asked for, and what the history holds at most: less once memory ran
    // short (MemoryShort).
    uint64_t Budget() const { return budget; }
    uint64_t Limit() const { return limit; }
    bool MemoryShort() const { return memoryShort; }
    // Points held, the newest included.
    size_t Points() const { return Active() && havePoint ? older.size() + 1 : 0; }
    uint64_t BytesHeld() const;

private:
    struct OlderPoint {
        std::vector<uint8_t> state;                 // the machine's difference back from the point after it
        std::vector<uint8_t> picture;               // the picture's, as runs of blocks (BlockDifference)
        PictureRows shown;                          // or where the machine holds it (pixels set)
        std::vector<RewindFrameInput> framesAfter;  // the frames from it to the point after it
    };
    StateMark newest;                     // the machine at the newest point
    std::vector<uint8_t> newestPicture;   // its picture, in whole blocks
    PictureRows newestShown;              // where the machine holds it, when it does
    std::vector<uint8_t> pictureScratch;  // where the next point's picture is taken
    std::vector<RewindFrameInput> newestFramesAfter;
    std::deque<OlderPoint> older;  // oldest first; the last leads to the newest
    OlderPoint spare;              // the oldest given up, whose memory the next point takes
    uint64_t olderBytes = 0;
    // Of the newest older point: its two differences, and all it holds.
    size_t lastStateBytes = 0, lastPictureBytes = 0;
    uint64_t lastPointBytes = 0;
    uint64_t budget = 0;
    uint64_t limit = 0;
    bool memoryShort = false;
    size_t pictureBytes = 0;
    size_t pointBytes = 0;  // a whole point: the snapshot and the picture, each in whole blocks
    int interval = 1;
    int framesSincePoint = 0;
    bool changedSincePoint = false;
    bool havePoint = false;

    bool KeepDifference(Machine& machine);
    // The rows, when the picture is theirs and lie in the machine's state, else none.
    PictureRows ShownInMachine(const Machine& machine, const PictureRows* shown) const;
    bool HoldLess();
    // The oldest points go while more than the limit is held, with `more` bytes to come.
    void DropOldestBeyondLimit(uint64_t more = 0);
    bool MarkNewest(Machine& machine);
    bool Fail(std::vector<RewindFrameInput>& framesAfter);
    static uint64_t Bytes(const OlderPoint& point);
};
