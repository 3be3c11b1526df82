#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class Machine;

// What a frame ran with, so that the frames after a point can be run again to show them
// while rewinding: the input port bytes, the frame-skip values the machine read, whether it
// was rendered and whether its sound was mixed.
struct RewindFrameInput {
    uint8_t ports[8];
    int8_t frameskip;
    int8_t skipLevel;
    bool rendered;
    bool sound;
};

// The recent past of a running machine, to step back in time. Every `interval` frames run,
// a point is taken: the machine's snapshot with the picture on screen after it; the inputs of
// the frames in between are kept with the point before them. The newest point is held whole;
// each older one only as the bytes that differ, in 64-byte blocks, from the point after it,
// so a step back writes those bytes over the newest and loads the result. Everything held
// (the two whole buffers the comparison needs, the differences and the inputs) stays within
// the budget: the oldest points go first.
//
// A difference is a list of runs, each
//   32-bit first block, 32-bit block count, then count x 64 bytes of the older point
class RewindBuffer {
public:
    static constexpr uint32_t BLOCK_BYTES = 64;

    // Empties the buffer and sets its limits for the machine's snapshot size and a picture
    // of pictureBytes. False (and nothing is kept) when the machine takes no snapshots or
    // two whole points do not fit in the budget.
    bool Start(const Machine& machine, size_t pictureBytes, uint64_t budgetBytes, int interval);
    void Stop();
    bool Active() const { return snapshotBytes != 0; }

    // After a frame was run with `input`: true on every interval-th, when the caller takes
    // the point.
    bool FrameRun(const RewindFrameInput& input);
    // The machine's state and the picture (pictureBytes of it) become the newest point.
    void TakePoint(const Machine& machine, const void* picture);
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
    bool ReloadNewest(Machine& machine) const;
    // The frames run since the newest point, to run again from it (empty, and false, when
    // the machine changed otherwise since).
    const std::vector<RewindFrameInput>& FramesSinceNewest() const { return newestFramesAfter; }
    bool RunsOnFromNewest() const { return Active() && havePoint && !changedSincePoint; }
    // The points before the newest.
    size_t OlderPoints() const { return Active() && havePoint ? older.size() : 0; }
    // The point `back` points before the newest (1: the one before it) loaded into the machine,
    // nothing of the buffer changed; `framesAfter` the frames from it to the point after it.
    bool LoadOlder(Machine& machine, size_t back, std::vector<RewindFrameInput>& framesAfter) const;
    // That point becomes the newest, the points after it and the frames since given up, the
    // machine loaded with it; `framesAfter` as LoadOlder gives them.
    bool GoBackTo(Machine& machine, size_t back, std::vector<RewindFrameInput>& framesAfter);

    int Interval() const { return interval; }
    uint64_t Budget() const { return budget; }
    // Points held, the newest included.
    size_t Points() const { return Active() && havePoint ? older.size() + 1 : 0; }
    uint64_t BytesHeld() const;

private:
    struct OlderPoint {
        std::vector<uint8_t> difference;            // back from the point after it
        std::vector<RewindFrameInput> framesAfter;  // the frames from it to the point after it
    };
    std::vector<uint8_t> newest;   // the newest point, whole
    std::vector<uint8_t> scratch;  // where the next point is taken
    std::vector<RewindFrameInput> newestFramesAfter;
    std::deque<OlderPoint> older;                     // oldest first; the last leads to `newest`
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // first block and count, while encoding
    uint64_t olderBytes = 0;
    uint64_t budget = 0;
    uint32_t snapshotBytes = 0;
    size_t pictureBytes = 0;
    size_t pointBytes = 0;  // snapshot and picture, rounded up to whole blocks
    int interval = 1;
    int framesSincePoint = 0;
    bool changedSincePoint = false;
    bool havePoint = false;

    void Capture(const Machine& machine, const void* picture);
    std::vector<uint8_t> EncodeDifference();
    static uint64_t Bytes(const OlderPoint& point);
    static void ApplyDifference(std::vector<uint8_t>& point, const std::vector<uint8_t>& difference);
};
