// The rewind buffer on a machine whose whole state is a small block of bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "session/rewind_buffer.h"
#include "tests/fake_machine.h"

namespace {

// A snapshot is the state block itself; one of another size is refused, and so is any while
// `refuse` is set.
class BlockMachine : public FakeMachine {
public:
    std::vector<uint8_t> state = std::vector<uint8_t>(1024, 0);
    bool refuse = false;
    uint32_t SnapshotSize() const override { return static_cast<uint32_t>(state.size()); }
    void SaveSnapshot(uint8_t* out) const override { std::memcpy(out, state.data(), state.size()); }
    bool LoadSnapshot(const uint8_t* in, uint32_t size) override {
        if (refuse || size != state.size()) return false;
        std::memcpy(state.data(), in, size);
        return true;
    }
};

constexpr size_t PICTURE = 128;
// Two whole points: the state and the picture, 18 blocks of 64 bytes.
constexpr uint64_t WHOLE = 2 * 18 * RewindBuffer::BLOCK_BYTES;

RewindFrameInput Input(uint8_t port0) {
    RewindFrameInput input{};
    std::memset(input.ports, 0xFF, sizeof input.ports);
    input.ports[0] = port0;
    return input;
}

// The machine's frame f: one byte of state changes, and the picture says which frame it is.
void RunFrame(BlockMachine& machine, std::vector<uint8_t>& picture, int f) {
    machine.state[static_cast<size_t>(f * 37) % machine.state.size()] = static_cast<uint8_t>(f);
    std::fill(picture.begin(), picture.end(), static_cast<uint8_t>(f));
}

TEST(RewindBuffer, StepsBackPointByPointToTheOldestWithEachStateItsPictureAndTheFramesAfterIt) {
    BlockMachine machine;
    std::vector<uint8_t> picture(PICTURE, 0);
    RewindBuffer buffer;
    ASSERT_TRUE(buffer.Start(machine, PICTURE, 1 << 20, 3));
    buffer.TakePoint(machine, picture.data());
    std::vector<std::vector<uint8_t>> states = {machine.state};  // at frames 0, 3, 6, ...
    for (int f = 1; f <= 10; ++f) {
        RunFrame(machine, picture, f);
        if (buffer.FrameRun(Input(static_cast<uint8_t>(f)))) buffer.TakePoint(machine, picture.data());
        if (f % 3 == 0) states.push_back(machine.state);
    }
    EXPECT_EQ(buffer.Points(), 4u);

    // Frame 10 ran after the point of frame 9: the first step goes to 9 and gives frame 10.
    std::vector<RewindFrameInput> after;
    std::vector<uint8_t> shown(PICTURE);
    ASSERT_TRUE(buffer.StepBack(machine, shown.data(), after));
    EXPECT_EQ(machine.state, states[3]);
    EXPECT_EQ(shown, std::vector<uint8_t>(PICTURE, 9));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].ports[0], 10);
    for (int point = 2; point >= 0; --point) {
        ASSERT_TRUE(buffer.StepBack(machine, shown.data(), after)) << point;
        EXPECT_EQ(machine.state, states[static_cast<size_t>(point)]) << point;
        EXPECT_EQ(shown, std::vector<uint8_t>(PICTURE, static_cast<uint8_t>(point * 3))) << point;
        ASSERT_EQ(after.size(), 3u) << point;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i].ports[0], point * 3 + 1 + static_cast<int>(i));
    }
    machine.state[0] = 0xAB;
    EXPECT_FALSE(buffer.StepBack(machine, shown.data(), after));
    EXPECT_EQ(machine.state[0], 0xAB);
    EXPECT_EQ(buffer.Points(), 1u);

    // Playing on from the oldest point: the buffer grows again from there.
    RunFrame(machine, picture, 20);
    if (buffer.FrameRun(Input(20))) buffer.TakePoint(machine, picture.data());
    ASSERT_TRUE(buffer.StepBack(machine, shown.data(), after));
    EXPECT_EQ(machine.state, states[0]);
}

TEST(RewindBuffer, KeepsOnlyTheChangedBlocksAndDropsTheOldestPointsPastItsBudget) {
    BlockMachine machine;
    std::vector<uint8_t> picture(PICTURE, 0);
    // Each frame changes one state block and the two picture blocks: a difference of two
    // runs, 8 + 64 and 8 + 128 bytes, with the frame's input beside it.
    constexpr uint64_t difference = 8 + 64 + 8 + 128 + sizeof(RewindFrameInput);
    RewindBuffer buffer;
    ASSERT_TRUE(buffer.Start(machine, PICTURE, WHOLE + 5 * difference + difference / 2, 1));
    buffer.TakePoint(machine, picture.data());
    for (int f = 1; f <= 20; ++f) {
        RunFrame(machine, picture, f);
        if (buffer.FrameRun(Input(0))) buffer.TakePoint(machine, picture.data());
        EXPECT_LE(buffer.BytesHeld(), buffer.Budget()) << f;
    }
    EXPECT_EQ(buffer.Points(), 6u);
    std::vector<RewindFrameInput> after;
    int steps = 0;
    while (buffer.StepBack(machine, nullptr, after)) ++steps;
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(machine.state[static_cast<size_t>(15 * 37) % 1024], 15);  // the oldest left: frame 15
    EXPECT_EQ(machine.state[static_cast<size_t>(16 * 37) % 1024], 0);
}

TEST(RewindBuffer, AfterAChangeOutsideTheFramesTheNextStepGoesToTheNewestPointWithNoFramesToRunAgain) {
    BlockMachine machine;
    std::vector<uint8_t> picture(PICTURE, 0);
    RewindBuffer buffer;
    ASSERT_TRUE(buffer.Start(machine, PICTURE, 1 << 20, 4));
    buffer.TakePoint(machine, picture.data());
    const std::vector<uint8_t> atPoint = machine.state;
    RunFrame(machine, picture, 1);
    if (buffer.FrameRun(Input(1))) buffer.TakePoint(machine, picture.data());
    machine.state.assign(machine.state.size(), 0x55);  // a state was loaded
    buffer.MachineChanged();
    RunFrame(machine, picture, 2);
    if (buffer.FrameRun(Input(2))) buffer.TakePoint(machine, picture.data());

    std::vector<RewindFrameInput> after(3);
    ASSERT_TRUE(buffer.StepBack(machine, nullptr, after));
    EXPECT_EQ(machine.state, atPoint);
    EXPECT_TRUE(after.empty());
    EXPECT_FALSE(buffer.StepBack(machine, nullptr, after));
}

TEST(RewindBuffer, NeedsSnapshotsAndRoomForTwoWholePointsAndStopsWhenTheMachineRefusesOne) {
    RewindBuffer buffer;
    FakeMachine noSnapshots;
    EXPECT_FALSE(buffer.Start(noSnapshots, PICTURE, 1 << 20, 1));
    BlockMachine machine;
    EXPECT_FALSE(buffer.Start(machine, PICTURE, WHOLE - 1, 1));
    EXPECT_FALSE(buffer.Active());
    EXPECT_FALSE(buffer.Start(machine, PICTURE, 1 << 20, 0));
    std::vector<uint8_t> picture(PICTURE, 0);
    std::vector<RewindFrameInput> after;
    // Room for the two whole points alone: every difference goes at once.
    ASSERT_TRUE(buffer.Start(machine, PICTURE, WHOLE, 1));
    buffer.TakePoint(machine, picture.data());
    RunFrame(machine, picture, 1);
    if (buffer.FrameRun(Input(1))) buffer.TakePoint(machine, picture.data());
    EXPECT_EQ(buffer.Points(), 1u);
    EXPECT_FALSE(buffer.StepBack(machine, nullptr, after));

    ASSERT_TRUE(buffer.Start(machine, PICTURE, 1 << 20, 2));
    buffer.TakePoint(machine, picture.data());
    RunFrame(machine, picture, 2);
    if (buffer.FrameRun(Input(2))) buffer.TakePoint(machine, picture.data());
    machine.refuse = true;
    EXPECT_FALSE(buffer.StepBack(machine, nullptr, after));
    EXPECT_FALSE(buffer.Active());
    EXPECT_TRUE(after.empty());
}

}  // namespace
