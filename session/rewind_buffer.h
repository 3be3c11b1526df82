#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class Machine;

// The recent past of a running machine, to step back in time. Every `interval` frames run,
// a point is taken: the machine's snapshot with the picture on screen after it. The newest
// point is held whole; each older one only as the bytes that differ, in 64-byte blocks, from
// the point after it, so a step back writes those bytes over the newest and loads the result.
// Everything held (the two whole buffers the comparison needs and every difference) stays
// within the budget: the oldest points go first.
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

    // After a frame was run: on every interval-th, the machine's state and the picture
    // (pictureBytes of it) become the newest point.
    void FrameRun(const Machine& machine, const void* picture);
    // Takes a point now, whatever the count of frames since the last one.
    void TakePoint(const Machine& machine, const void* picture);
    // The machine was changed since the newest point without a frame run (a state loaded):
    // the next step back goes to the newest point.
    void MachineChanged();
    // Back to the newest point when the machine changed since it, else to the one before
    // it: the machine is loaded with it and its picture copied to `picture`. False, nothing
    // changed, when there is no such point.
    bool StepBack(Machine& machine, void* picture);

    int Interval() const { return interval; }
    uint64_t Budget() const { return budget; }
    // Points held, the newest included.
    size_t Points() const { return Active() && havePoint ? differences.size() + 1 : 0; }
    uint64_t BytesHeld() const;

private:
    std::vector<uint8_t> newest;   // the newest point, whole
    std::vector<uint8_t> scratch;  // where the next point is taken
    std::deque<std::vector<uint8_t>> differences;  // oldest first; the last leads to `newest`
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // first block and count, while encoding
    uint64_t differenceBytes = 0;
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
};
