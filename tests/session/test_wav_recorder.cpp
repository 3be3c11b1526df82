/*
 * Tests the WAV recorder by writing real files and reading their bytes back. The fixture gives the
 * tests one path in the temporary directory and removes the file afterwards. The tests decode
 * header fields and samples at fixed offsets: the header fills the first 44 bytes, then come pairs
 * of 16-bit samples, left before right. Between them they cover reading the file while it is still
 * open, a write cut short, and resuming an earlier file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/wav_recorder.h"
#include "tests/file_size_limit.h"

namespace {

// A file that can't be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

class WavTest : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time off each other's file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velkor_wav_" + std::to_string(::getpid()) + ".wav");
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(WavTest, HeaderAndInterleavedSamplesStayCurrentWhileOpen) {
    WavRecorder wav;
    ASSERT_TRUE(wav.Open(path.c_str(), 44100));
    std::vector<uint8_t> b = ReadFile(path);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, so an empty recording gives 44 - 8 = 36.
    EXPECT_EQ(Le32(b, 4), 36u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(b, 16), 16u);
    EXPECT_EQ(Le16(b, 20), 1);  // PCM
    EXPECT_EQ(Le16(b, 22), 2);  // stereo
    EXPECT_EQ(Le32(b, 24), 44100u);
    // Bytes per second: two channels of 2 bytes make 4 bytes for each sample pair.
    EXPECT_EQ(Le32(b, 28), 44100u * 4);
    EXPECT_EQ(Le16(b, 32), 4);
    EXPECT_EQ(Le16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Le32(b, 40), 0u);

    const int16_t left[3] = {1, -2, 32767};
    const int16_t right[3] = {-32768, 5, 6};
    wav.Append(left, right, 3);
    wav.Append(left, right, 2);
    // Still open: the sizes already cover both frames.
    b = ReadFile(path);
    ASSERT_EQ(b.size(), 44u + 20);
    EXPECT_EQ(Le32(b, 4), 36u + 20);
    EXPECT_EQ(Le32(b, 40), 20u);
    // Left and right alternate, with negatives as two's complement: -32768 reads as 0x8000 and -2
    // as 0xFFFE. The last four values are the second Append, which repeats the first two pairs.
    const uint16_t expected[] = {1, 0x8000, 0xFFFE, 5, 32767, 6, 1, 0x8000, 0xFFFE, 5};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Le16(b, 44 + 2 * i), expected[i]) << i;
    EXPECT_EQ(wav.DataBytes(), 20u);
    wav.Close();
    EXPECT_EQ(ReadFile(path).size(), 64u);
}

TEST_F(WavTest, LongFrameIsWrittenWhole) {
    // More samples than the recorder's staging block.
    std::vector<int16_t> left(5000), right(5000);
    for (int i = 0; i < 5000; ++i) {
        left[i] = static_cast<int16_t>(i);
        right[i] = static_cast<int16_t>(-i);
    }
    {
        WavRecorder wav;
        ASSERT_TRUE(wav.Open(path.c_str(), 22050));
        wav.Append(left.data(), right.data(), 5000);
    }  // the destructor closes
    std::vector<uint8_t> b = ReadFile(path);
    ASSERT_EQ(b.size(), 44u + 20000);
    EXPECT_EQ(Le32(b, 24), 22050u);
    EXPECT_EQ(Le32(b, 40), 20000u);
    // The last pair, index 4999, shows that nothing was lost or shifted where the staging block
    // was refilled.
    EXPECT_EQ(Le16(b, 44 + 4 * 4999), 4999);
    EXPECT_EQ(static_cast<int16_t>(Le16(b, 44 + 4 * 4999 + 2)), -4999);
}

// A disk that fills mid-frame: the recording ends after the last whole frame, which the header
// counts, and says why; later frames are not written.
TEST_F(WavTest, AFullDiskEndsTheRecordingAfterItsLastWholeFrame) {
    std::vector<int16_t> left(744, 7), right(744, -7);
    WavRecorder wav;
    ASSERT_TRUE(wav.Open(path.c_str(), 44100));
    {
        // A frame is 744 * 4 = 2976 bytes, so the limit admits the header, two frames and 1000
        // bytes of the third. Those 1000 bytes must be gone from the final file.
        FileSizeLimit full(44 + 2 * 2976 + 1000);
        ASSERT_TRUE(full.Set());
        for (int frame = 0; frame < 5; ++frame) wav.Append(left.data(), right.data(), 744);
    }
    ASSERT_NE(wav.Failure(), nullptr);
    EXPECT_STREQ(wav.Failure(), "File too large");
    wav.Append(left.data(), right.data(), 744);  // the recording is over
    wav.Close();
    const std::vector<uint8_t> b = ReadFile(path);
    ASSERT_EQ(b.size(), 44u + 2 * 2976);
    EXPECT_EQ(Le32(b, 4), 36u + 2 * 2976);
    EXPECT_EQ(Le32(b, 40), 2u * 2976);
    EXPECT_EQ(wav.DataBytes(), 2u * 2976);
}

TEST_F(WavTest, UnwritablePathFails) {
    WavRecorder wav;
    EXPECT_FALSE(wav.Open("/nonexistent-dir/x.wav", 44100));
    int16_t s[1] = {};
    wav.Append(s, s, 1);  // harmless
}

TEST_F(WavTest, ResumeContinuesAfterTheLastWholeSample) {
    const int16_t left[2] = {1, 2}, right[2] = {-1, -2};
    {
        WavRecorder wav;
        ASSERT_TRUE(wav.Open(path.c_str(), 44100));
        wav.Append(left, right, 2);
    }
    {
        // One stray byte makes 9 bytes of data; Resume must fall back to 8, the two whole pairs.
        std::FILE* f = std::fopen(path.c_str(), "ab");  // a torn sample left by a killed run
        ASSERT_NE(f, nullptr);
        std::fputc(0x55, f);
        std::fclose(f);
    }
    WavRecorder wav;
    ASSERT_TRUE(wav.Resume(path.c_str(), 44100));
    EXPECT_EQ(wav.DataBytes(), 8u);
    // The channels are swapped so that the resumed pair, -1 and 1, differs from the first one.
    wav.Append(right, left, 1);
    wav.Close();
    std::vector<uint8_t> b = ReadFile(path);
    ASSERT_EQ(b.size(), 44u + 12);
    EXPECT_EQ(Le32(b, 4), 36u + 12);
    EXPECT_EQ(Le32(b, 40), 12u);
    EXPECT_EQ(Le16(b, 44 + 4), 2);
    EXPECT_EQ(Le16(b, 44 + 8), 0xFFFF);  // the resumed sample: right[0] on the left
    EXPECT_EQ(Le16(b, 44 + 10), 1);
}

TEST_F(WavTest, ResumeOfAnythingElseStartsAfresh) {
    // The text is 56 bytes, longer than a header, so the 44 bytes expected below also prove that
    // the old tail was cut off.
    for (const char* content : {"", "not a wave file at all, but long enough to hold a header"}) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
        }
        WavRecorder wav;
        ASSERT_TRUE(wav.Resume(path.c_str(), 44100)) << content;
        wav.Close();
        std::vector<uint8_t> b = ReadFile(path);
        ASSERT_EQ(b.size(), 44u) << content;
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(Le32(b, 40), 0u);
    }
    std::filesystem::remove(path);
    WavRecorder wav;
    ASSERT_TRUE(wav.Resume(path.c_str(), 44100));  // missing: begun
    EXPECT_EQ(wav.DataBytes(), 0u);
}

}  // namespace
