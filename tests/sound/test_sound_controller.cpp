/*
 * Drives the sound registers and the mixer through small hand-made cases and compares samples,
 * positions and the key-on mask with numbers worked out beforehand. SoundTest gives the mixer a
 * zeroed frame memory; a test puts sample words there, sets up channels by register writes and
 * calls Mix, which reads the channel records and writes moved positions and cleared key-on bits
 * back into them. BoardSoundTest adds a TestHost and goes through OpenSound, UpdateSound and
 * CloseSound instead. Channels must be set up after OpenSound, because it clears the registers,
 * and a chosen position must be written after key-on, because key-on zeroes it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "core/host.h"
#include "sound/sound_controller.h"
#include "tests/test_host.h"

namespace {

constexpr uint32_t SOUND_PAGE = 0x04800000;

// The board's frame memory of exactly its real size, so a read past its end is a sanitizer
// error.
class SoundTest : public ::testing::Test {
protected:
    // Made once per test. SetUp replaces the memory block inside the board and not the board
    // itself, so a reference to the board stays good when a test calls SetUp a second time.
    std::unique_ptr<BoardMachine> board = std::make_unique<BoardMachine>();
    // Borrowed from board->memory, which owns the block. SetUp assigns it again whenever it
    // allocates a new block, since the old address is stale by then.
    uint8_t* frame = nullptr;
    int16_t left[1024] = {};
    int16_t right[1024] = {};

    void SetUp() override {
        board->memory.frameMemory = AllocateBlock(FRAME_MEMORY_SIZE, 0);
        frame = board->memory.frameMemory.get();
        std::memset(board->sound.registers, 0, sizeof board->sound.registers);
        // Channels above this number are left out of the mix, so the zero left by the memset would
        // let channel 0 alone be heard.
        board->sound.registers[SOUND_LAST_CHANNEL] = 31;
        board->sound.mixer.sampleMemory = frame;
    }
    // The mixer holds a plain pointer into the board's block, so it is dropped before the board is
    // destroyed.
    void TearDown() override { board->sound.mixer.sampleMemory = nullptr; }

    // Copies the bytes out instead of casting the pointer, so the offset needs no alignment. It
    // bypasses SoundRead32 and so shows what is really stored.
    uint32_t Reg32(uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, board->sound.registers + offset, 4);
        return v;
    }
    // A position counts words in its bits from 10 up and 1/1024ths of a word in its low ten bits:
    // four samples at step 0x400 leave 0x1000, which is word 4.
    uint32_t Position(int channel) { return Reg32(SOUND_CHANNEL_BYTES * channel + SOUND_CH_POSITION); }

    // The address is in 16-bit words, as in the channel registers, so word 0x1000 lands at byte
    // 0x2000. The low byte goes first whatever the byte order of the computer.
    void PutWords(uint32_t word, const std::vector<uint16_t>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            frame[2 * (word + i)] = static_cast<uint8_t>(values[i]);
            frame[2 * (word + i) + 1] = static_cast<uint8_t>(values[i] >> 8);
        }
    }

    // Sets up a channel record through the register page, as a game would, and keys it on.
    void Channel(int k, uint32_t start, uint32_t end, uint16_t step, uint8_t flags, uint8_t leftVolume,
                 uint8_t rightVolume) {
        // The start and end registers carry a word address in their low bits and a volume in their
        // top byte, left with start and right with end. Key-on comes last because it zeroes the
        // position and makes the channel audible with whatever the record then holds.
        uint32_t base = SOUND_PAGE + SOUND_CHANNEL_BYTES * k;
        SoundWrite16(board.get(), base + SOUND_CH_STEP, step);
        SoundWrite8(board.get(), base + SOUND_CH_FLAGS, flags);
        SoundWrite32(board.get(), base + SOUND_CH_START, start | (static_cast<uint32_t>(leftVolume) << 24));
        SoundWrite32(board.get(), base + SOUND_CH_END, end | (static_cast<uint32_t>(rightVolume) << 24));
        SoundWrite16(board.get(), SOUND_PAGE + SOUND_KEY_ON, static_cast<uint16_t>(0x8000 | k));
    }
};

TEST_F(SoundTest, KeyOnAndOffByHalfwordCommands) {
    struct Case {
        uint32_t address;
        uint16_t value;
        uint32_t maskBefore;
        uint32_t maskAfter;
        bool positionZeroed;
    };
    // Bit 15 of the command chooses key-on or key-off and the low five bits choose the channel.
    // 0x0003 on mask 0xC clears bit 3 and leaves 4; 0x8023 names channel 35, which is 3 modulo 32.
    const Case cases[] = {
        {SOUND_PAGE + 0x404, 0x8003, 0x00000000, 0x00000008, true},
        {SOUND_PAGE + 0x404, 0x0003, 0x0000000C, 0x00000004, false},
        {SOUND_PAGE + 0x404, 0x8023, 0x00000000, 0x00000008, true},  // channel modulo 32
        {SOUND_PAGE + 0x406, 0x8003, 0x80000000, 0x80000008, true},  // upper half is a command too
        {SOUND_PAGE + 0x406, 0x001F, 0x80000001, 0x00000001, false},
        {0x04810404, 0x8003, 0, 0x00000008, true},  // offset within the page only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.value);
        std::memset(board->sound.registers, 0, 0x800);
        SetSoundKeyOnMask(board->sound.registers, c.maskBefore);
        const uint32_t oldPosition = 0x12345678;
        // Channel 3 starts from a position other than zero, so that a reset by key-on can be told
        // from a position left alone. The position is the first field of the record, so no further
        // offset is added.
        std::memcpy(board->sound.registers + 3 * SOUND_CHANNEL_BYTES, &oldPosition, 4);
        SoundWrite16(board.get(), c.address, c.value);
        EXPECT_EQ(SoundKeyOnMask(board->sound.registers), c.maskAfter);
        // A read gives back the resulting mask, not the halfword command written last.
        EXPECT_EQ(SoundRead32(board.get(), SOUND_PAGE + 0x404), c.maskAfter);
        EXPECT_EQ(Position(3), c.positionZeroed ? 0u : oldPosition);
    }
}

// The writes build on each other: the byte 0x80 replaces the low byte of 0xF00F0001 and leaves the
// other three, giving 0xF00F0080.
TEST_F(SoundTest, OtherWritesAndReadsArePlainStorage) {
    SoundWrite32(board.get(), SOUND_PAGE + 0x404, 0xF00F0001);  // replaces the whole mask
    EXPECT_EQ(SoundKeyOnMask(board->sound.registers), 0xF00F0001u);
    SoundWrite8(board.get(), SOUND_PAGE + 0x404, 0x80);  // a byte is data, not a command
    EXPECT_EQ(SoundKeyOnMask(board->sound.registers), 0xF00F0080u);
    // One halfword sets two registers, low byte first: 0x1E goes to the rate divisor at 0x600 and
    // 0x1F to the last channel at 0x601.
    SoundWrite16(board.get(), SOUND_PAGE + 0x600, 0x1F1E);
    EXPECT_EQ(board->sound.registers[SOUND_RATE_DIVISOR], 0x1E);
    EXPECT_EQ(board->sound.registers[SOUND_LAST_CHANNEL], 0x1F);
    SoundWrite16(board.get(), SOUND_PAGE + 0x405, 0x8003);  // not one of the two command offsets
    EXPECT_EQ(SoundRead16(board.get(), SOUND_PAGE + 0x405), 0x8003);
    EXPECT_EQ(Position(3), 0u);
    // Stored as DD CC BB AA, so the byte at 0x1235 is CC and the halfword at 0x1236 is 0xAABB.
    SoundWrite32(board.get(), SOUND_PAGE + 0x1234, 0xAABBCCDD);
    EXPECT_EQ(SoundRead8(board.get(), SOUND_PAGE + 0x1235), 0xCC);
    EXPECT_EQ(SoundRead16(board.get(), SOUND_PAGE + 0x1236), 0xAABB);
    // The page's last bytes: a wide access stays within the block's slack.
    SoundWrite32(board.get(), SOUND_PAGE + 0xFFFE, 0x11223344);
    EXPECT_EQ(SoundRead32(board.get(), SOUND_PAGE + 0xFFFE), 0x11223344u);
}

// The top three bits of the byte are a shift, bit 4 picks the half and the low four bits are the
// magnitude. 0x90 has shift 4 and magnitude 0 in the upper half: 16 * (1024 >> 4) = 1024. At shift
// 7 the halves trade signs, so 0xEF is positive and 0xF0 negative.
TEST(SoundLogTableTest, ListedValues) {
    const struct {
        uint8_t byte;
        int16_t value;
    } cases[] = {{0x00, -32768}, {0x1F, 31744}, {0x80, -2048}, {0x90, 1024},
                 {0xE0, 0},      {0xEF, 120},   {0xF0, -128},  {0xFF, -8}};
    for (const auto& c : cases) EXPECT_EQ(SoundLogTable.value[c.byte], c.value) << std::hex << int(c.byte);
}

// The factor has 16 fraction bits, so 0x10000 is one. Other divisors give 0x1E8000 / (n + 1)
// rounded down: for 30 that is 1998848 / 31 = 64478. Zero is a case of its own and does not follow
// the division.
TEST(SoundRateFactorTest, DivisorZeroIsUnityAndOthersDivide) {
    EXPECT_EQ(SoundRateFactor(0), 0x10000u);
    EXPECT_EQ(SoundRateFactor(30), 64478u);
    EXPECT_EQ(SoundRateFactor(1), 0x1E8000u / 2);
    EXPECT_EQ(SoundRateFactor(255), 0x1E8000u / 256);
}

// One channel on the left at volume 128 (output = sample / 2) and on the right at 64
// (sample / 4); the samples are multiples of 4 so both are exact. 8-bit formats play the
// low byte of each word first.
TEST_F(SoundTest, SampleFormatsAndSteps) {
    struct Case {
        const char* name;
        uint16_t step;
        uint8_t flags;
        std::vector<uint16_t> words;   // at word 0x1000
        std::vector<int32_t> samples;  // expected samples played, in order
        uint32_t positionAfter;
    };
    const uint8_t both8 = SOUND_FLAG_LOG8 | SOUND_FLAG_LINEAR8;
    // At step 0x200 a sample moves half a word: 8-bit formats play the next byte, and 16-bit data
    // halfway between 100 and 300 gives 200. In 0x8040 the byte 0x40 comes first and plays as 64 *
    // 256 = 16384, then 0x80 as -128 * 256.
    const Case cases[] = {
        {"16-bit, a word a sample", 0x400, 0, {40, 80, 0xFFC0, 160}, {40, 80, -64, 160}, 0x1000},
        {"16-bit interpolated", 0x200, 0, {100, 300, 500}, {100, 200, 300, 400}, 0x800},
        {"8-bit linear", 0x200, SOUND_FLAG_LINEAR8, {0x8040, 0x7F04}, {16384, -32768, 1024, 32512}, 0x800},
        {"8-bit logarithmic", 0x200, SOUND_FLAG_LOG8, {0x1F00, 0x90E0}, {-32768, 31744, 0, 1024}, 0x800},
        {"logarithmic wins", 0x200, both8, {0x1F00, 0x90E0}, {-32768, 31744, 0, 1024}, 0x800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed memory and cleared registers for the case, so that no sample words or
        // keyed channels remain from the one before.
        SetUp();
        PutWords(0x1000, c.words);
        Channel(0, 0x1000, 0x2000, c.step, c.flags, 128, 64);
        int count = static_cast<int>(c.samples.size());
        board->sound.mixer.Mix(board->sound.registers, left, right, count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(left[i], c.samples[i] / 2) << i;
            EXPECT_EQ(right[i], c.samples[i] / 4) << i;
        }
        EXPECT_EQ(Position(0), c.positionAfter);
        EXPECT_EQ(SoundKeyOnMask(board->sound.registers), 1u);
    }
}

// The factor for divisor 30 is 64478, and 0x400 * 64478 >> 16 is 1007, or 0x3EF, with the fraction
// dropped. Word i holds 4 * i, so at volume 128 an output of 2 * i tells which word was played.
TEST_F(SoundTest, Divisor30StepsBy0x3EF) {
    // Positions 0, 0x3EF, 0x7DE, 0xBCD: words 0, 0, 1, 2, and no interpolation at step 0x400.
    // 64 samples at 0x3EF reach word 62; at 0x3F0 they would reach 63, at 0x400 word 64.
    std::vector<uint16_t> words(80);
    for (int i = 0; i < 80; ++i) words[i] = static_cast<uint16_t>(4 * i);
    PutWords(0x1000, words);
    board->sound.registers[SOUND_RATE_DIVISOR] = 30;
    Channel(0, 0x1000, 0x2000, 0x400, 0, 128, 0);
    board->sound.mixer.Mix(board->sound.registers, left, right, 65);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 2);
    EXPECT_EQ(left[3], 4);
    EXPECT_EQ(left[64], 2 * 62);
    EXPECT_EQ(Position(0), 65u * 0x3EF);
}

// The end address is the last word, not one past it. Without looping, the sample that reaches it
// is dropped and the key-on bit cleared, so 20 is not heard; with looping it is played as 510 and
// the position then returns to zero.
TEST_F(SoundTest, EndOfSampleStopsOrLoops) {
    PutWords(0x1000, {4, 8, 12, 16, 20, 24});
    PutWords(0x3000, {1000});
    struct Case {
        uint8_t flags;
        std::vector<int16_t> expected;  // channel 0 at volume 128, plus 500 from channel 1
        uint32_t mask;
    };
    const Case cases[] = {
        {0, {502, 504, 506, 508, 500, 500, 500, 500}, 0x2},
        {SOUND_FLAG_LOOP, {502, 504, 506, 508, 510, 502, 504, 506}, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        std::memset(board->sound.registers, 0, 0x800);
        board->sound.registers[SOUND_LAST_CHANNEL] = 31;
        Channel(0, 0x1000, 0x1004, 0x400, c.flags, 128, 0);
        Channel(1, 0x3000, 0x3000, 0, SOUND_FLAG_LOOP, 128, 0);  // one looping word, always on
        board->sound.mixer.Mix(board->sound.registers, left, right, 8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(left[i], c.expected[i]) << i;
        EXPECT_EQ(SoundKeyOnMask(board->sound.registers), c.mask);
    }
    // The looping channel restarted at the fifth sample and is three words in again.
    EXPECT_EQ(Position(0), 3u * 0x400);
}

// The position moves on before the end is tested, so the dropped fifth sample still counts and the
// channel stops at 5 * 0x400.
TEST_F(SoundTest, StoppedChannelKeepsItsPosition) {
    PutWords(0x1000, {4, 8, 12, 16, 20});
    Channel(0, 0x1000, 0x1004, 0x400, 0, 128, 0);
    board->sound.mixer.Mix(board->sound.registers, left, right, 8);
    EXPECT_EQ(SoundKeyOnMask(board->sound.registers), 0u);
    EXPECT_EQ(Position(0), 5u * 0x400);
    board->sound.mixer.Mix(board->sound.registers, left, right, 4);  // keyed off: silent, position untouched
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(Position(0), 5u * 0x400);
}

// Clamping is applied to the sum of the channels: two of 32639 make 65278 on the left, and two of
// -32640 make -65280 on the right.
TEST_F(SoundTest, SumsClampPerOutputSample) {
    PutWords(0x1000, {0x7FFF});
    PutWords(0x2000, {0x8000});
    Channel(0, 0x1000, 0x1000, 0, SOUND_FLAG_LOOP, 255, 0);
    Channel(1, 0x1000, 0x1000, 0, SOUND_FLAG_LOOP, 255, 0);
    Channel(2, 0x2000, 0x2000, 0, SOUND_FLAG_LOOP, 0, 255);
    Channel(3, 0x2000, 0x2000, 0, SOUND_FLAG_LOOP, 0, 255);
    board->sound.mixer.Mix(board->sound.registers, left, right, 4);
    EXPECT_EQ(left[0], 32767);  // 2 x 32639 = 65278
    EXPECT_EQ(right[0], -32768);
    // One channel alone is scaled by 255/256, rounding toward minus infinity.
    SoundWrite16(board.get(), SOUND_PAGE + 0x404, 0x0001);
    SoundWrite16(board.get(), SOUND_PAGE + 0x404, 0x0003);
    board->sound.mixer.Mix(board->sound.registers, left, right, 1);
    EXPECT_EQ(left[0], 32639);
    EXPECT_EQ(right[0], -32640);
}

TEST_F(SoundTest, LastChannelLimitsTheMixAndIsClampedTo31) {
    PutWords(0x1000, {400});
    struct Case {
        uint8_t last;
        int channel;
        int16_t expected;
    };
    // A channel equal to the limit is still mixed, and a limit of 200 acts as 31. The value 200
    // heard is 400 at half volume.
    const Case cases[] = {{4, 5, 0}, {5, 5, 200}, {31, 31, 200}, {200, 31, 200}, {0, 0, 200}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.last) << " " << c.channel);
        std::memset(board->sound.registers, 0, 0x800);
        Channel(c.channel, 0x1000, 0x1000, 0, SOUND_FLAG_LOOP, 128, 0);
        board->sound.registers[SOUND_LAST_CHANNEL] = c.last;
        board->sound.mixer.Mix(board->sound.registers, left, right, 2);
        EXPECT_EQ(left[1], c.expected);
        EXPECT_EQ(SoundKeyOnMask(board->sound.registers),
                  1u << c.channel);  // an unmixed channel stays keyed on
    }
}

TEST_F(SoundTest, AddressesPastFrameMemoryWrapInsideIt) {
    PutWords(0x3FFFFE, {400, 800});
    PutWords(0, {1200});
    // Interpolating from the last word reads word 0 as the next one.
    Channel(0, 0x3FFFFF, 0x3FFFFF, 0x200, SOUND_FLAG_LOOP, 128, 0);
    // Written after Channel, whose key-on would have reset it. The bytes are 0x200, low byte
    // first.
    std::memcpy(board->sound.registers + SOUND_CH_POSITION, "\x00\x02\x00\x00", 4);  // f = half
    board->sound.mixer.Mix(board->sound.registers, left, right, 1);
    EXPECT_EQ(left[0], (800 + 1200) / 2 / 2);
    // start + position beyond 4M words reads the word it aliases.
    std::memset(board->sound.registers, 0, 0x800);
    board->sound.registers[SOUND_LAST_CHANNEL] = 31;
    Channel(1, 0x3FFFFF, 0x3FFFFF, 0x400, SOUND_FLAG_LOOP, 128, 0);
    // The address reached is already beyond the end word, so after this sample the loop restarts
    // at word 0x3FFFFF, which holds 800 and plays as 400.
    uint32_t position = 0x3FFFFFu << 10;  // word 0x7FFFFE = frame word 0x3FFFFE, then restart
    std::memcpy(board->sound.registers + SOUND_CHANNEL_BYTES + SOUND_CH_POSITION, &position, 4);
    board->sound.mixer.Mix(board->sound.registers, left, right, 2);
    EXPECT_EQ(left[0], 200);
    EXPECT_EQ(left[1], 400);
}

TEST_F(SoundTest, LargeStepTimesFactorIsExact) {
    // 0xFFFF x 0xF4000 needs 36 bits; a 32-bit product would give 0x3FF0.
    board->sound.registers[SOUND_RATE_DIVISOR] = 1;
    Channel(0, 0, 0x3FFFFF, 0xFFFF, 0, 128, 0);
    board->sound.mixer.Mix(board->sound.registers, left, right, 1);
    EXPECT_EQ(Position(0), 0xF3FF0u);
}

TEST_F(SoundTest, WithoutSampleMemoryChannelsPlaySilence) {
    board->sound.mixer.sampleMemory = nullptr;
    Channel(0, 0x3FFFFF, 0x3FFFFF, 0x100, SOUND_FLAG_LOOP, 255, 255);
    // A leftover value that Mix has to overwrite with zero; an untouched buffer would show 77.
    left[0] = 77;
    board->sound.mixer.Mix(board->sound.registers, left, right, 16);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(SoundKeyOnMask(board->sound.registers), 1u);
}

// The board's sound operations against a host that keeps what it is handed.
class BoardSoundTest : public SoundTest {
protected:
    TestHost host;
    // The base class is constructed first, so board already exists when this reference is bound.
    BoardMachine& machine = *board;

    void SetUp() override {
        SoundTest::SetUp();
        // CreateSoundStream answers with this size in bytes; 1488 bytes are the 744 samples of 16
        // bits that the tests expect in a frame.
        host.streamBytes = SoundStreamFrameBytes(44100, 60.0f);
        machine.host = &host;
    }
    void TearDown() override {
        // The host is a member of this class and is destroyed before the board, so sound is closed
        // while both still exist. Some tests have closed it already, and a second call must be
        // harmless.
        machine.CloseSound();
        SoundTest::TearDown();
    }
};

// At 44100 Hz and 60 frames, 735 samples take 1470 bytes; with 16 more that is 1486, rounded up to
// 1488. A zero rate on either side gives 0 and so no division by zero.
TEST(SoundStreamFrameBytes, AFrameAndSixteenBytesRoundedUpToSixteen) {
    EXPECT_EQ(SoundStreamFrameBytes(44100, 60.0f), 1488);  // 744 samples
    EXPECT_EQ(SoundStreamFrameBytes(44100, 30.0f), 2960);
    EXPECT_EQ(SoundStreamFrameBytes(22050, 60.0f), 752);
    EXPECT_EQ(SoundStreamFrameBytes(44100, 0.0f), 0);
    EXPECT_EQ(SoundStreamFrameBytes(0, 60.0f), 0);
    EXPECT_EQ(SoundStreamFrameBytes(44100, 0.1f), MIX_BUFFER_SAMPLES * 2);  // never past the buffers
}

TEST_F(BoardSoundTest, OpenSoundCreatesStreamsClearsRegistersAndRegistersTheChunk) {
    // A byte beyond the saved 0x800 and a full key-on mask are set first, to show that opening
    // clears both.
    board->sound.registers[0x1234] = 0x55;
    SetSoundKeyOnMask(board->sound.registers, 0xFFFFFFFF);
    EXPECT_EQ(machine.OpenSound(), 744);
    EXPECT_EQ(machine.sound.samplesPerFrame, 744);
    EXPECT_EQ(host.streamsCreated, 2);
    EXPECT_EQ(board->sound.registers[0x1234], 0);
    EXPECT_EQ(SoundKeyOnMask(board->sound.registers), 0u);
    EXPECT_EQ(board->sound.mixer.sampleMemory, frame);
    ASSERT_EQ(host.stateFile.chunks.size(), 1u);
    EXPECT_EQ(host.stateFile.chunks[0].name, "SOUNDREGS");
    EXPECT_EQ(host.stateFile.chunks[0].size, 0x800u);
    EXPECT_EQ(host.stateFile.chunks[0].data, board->sound.registers);
    EXPECT_TRUE(machine.CloseSound());
    EXPECT_EQ(host.streamsReleased, 2);
}

TEST_F(BoardSoundTest, UpdateSoundHandsOverTheFrameThenWritesBothStreams) {
    machine.OpenSound();
    PutWords(0x1000, {400});
    // Set up after OpenSound, which would have cleared it. 400 at volumes 128 and 64 gives 200 on
    // the left and 100 on the right.
    Channel(0, 0x1000, 0x1000, 0, SOUND_FLAG_LOOP, 128, 64);
    EXPECT_TRUE(machine.UpdateSound());
    ASSERT_EQ(host.mixedLeft.size(), 744u);  // one frame only
    ASSERT_EQ(host.mixedRight.size(), 744u);
    EXPECT_EQ(host.mixedLeft[743], 200);
    EXPECT_EQ(host.mixedRight[743], 100);
    EXPECT_EQ(host.written[0], host.mixedLeft);
    EXPECT_EQ(host.written[1], host.mixedRight);
}

TEST_F(BoardSoundTest, PausedUpdateSoundMixesAndWritesNothing) {
    machine.OpenSound();
    PutWords(0x1000, {400});
    // At this step a single mixed sample would move the position to 0x400, so zero at the end
    // proves that the mixer did not run.
    Channel(0, 0x1000, 0x2000, 0x400, 0, 128, 64);
    machine.paused = 1;
    EXPECT_TRUE(machine.UpdateSound());
    EXPECT_TRUE(host.mixedLeft.empty());
    EXPECT_TRUE(host.written[0].empty() && host.written[1].empty());
    EXPECT_EQ(Position(0), 0u);
}

TEST_F(BoardSoundTest, WithoutStreamsNothingIsMixed) {
    host.streamBytes = 0;  // the host has no sound
    // A stream size of 0 becomes 0 samples a frame, with which UpdateSound and CloseSound still
    // succeed and the channel stays keyed on at its start.
    EXPECT_EQ(machine.OpenSound(), 0);
    PutWords(0x1000, {400});
    Channel(0, 0x1000, 0x2000, 0x400, 0, 128, 64);
    EXPECT_TRUE(machine.UpdateSound());
    EXPECT_TRUE(host.mixedLeft.empty());
    EXPECT_EQ(Position(0), 0u);
    EXPECT_EQ(SoundKeyOnMask(board->sound.registers), 1u);
    EXPECT_TRUE(machine.CloseSound());
}

}  // namespace
