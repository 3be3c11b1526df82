// The movie file: what is written reads back as it was, a ten-minute movie stays small, and a
// file that is damaged, cut short or not a movie is refused with why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/zip_writer.h"
#include "session/movie_file.h"
#include "tests/temp_folder.h"

namespace {

Movie Sample(uint32_t frames) {
    Movie movie;
    movie.romSet = "crysking";
    movie.roms = {{0, 0x20000, 0x9D6F1A2Bu}, {1, 0x3000000, 0x1234ABCDu}};
    movie.clockStart = -1234567;  // before 1970: the field is signed
    movie.rerecords = 7;
    movie.startState.resize(MOVIE_SRAM_BYTES);
    std::mt19937 random(5);
    for (uint8_t& b : movie.startState) b = static_cast<uint8_t>(random());  // as good as incompressible
    // A player's ten minutes: a control pressed or let go every few frames, a reset now and then.
    uint8_t ports[MOVIE_PORTS] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint32_t f = 0; f < frames; ++f) {
        if (random() % 4 == 0) ports[random() % MOVIE_PORTS] ^= uint8_t(1u << (random() % 8));
        movie.frames.insert(movie.frames.end(), ports, ports + MOVIE_PORTS);
        movie.frames.push_back(f % 1000 == 999 ? MOVIE_RESET : 0);
        if ((f + 1) % MOVIE_HASH_INTERVAL == 0) movie.hashes.push_back(uint64_t(random()) << 32 | random());
    }
    return movie;
}

void ExpectSame(const Movie& a, const Movie& b) {
    EXPECT_EQ(a.romSet, b.romSet);
    EXPECT_EQ(a.roms, b.roms);
    EXPECT_EQ(a.clockStart, b.clockStart);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.startState, b.startState);
    EXPECT_EQ(a.rerecords, b.rerecords);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.hashes, b.hashes);
}

TEST(MovieFile, ReadsBackAsWrittenAndTenMinutesStayUnderAMegabyte) {
    InTempFolder temp;
    const Movie movie = Sample(10 * 60 * 60);
    std::string failure;
    ASSERT_TRUE(WriteMovie("ten.vkm", movie, failure)) << failure;
    EXPECT_LT(std::filesystem::file_size("ten.vkm"), 1u << 20);
    Movie read;
    ASSERT_TRUE(ReadMovie("ten.vkm", read, failure)) << failure;
    ExpectSame(read, movie);

    // A movie from a snapshot, no frames yet, cut back to fewer frames than a hash needs.
    Movie snapshot = Sample(130);
    snapshot.start = Movie::Start::Snapshot;
    snapshot.startState.assign(1000, 0x5A);
    snapshot.Truncate(119);
    EXPECT_EQ(snapshot.Frames(), 119u);
    EXPECT_EQ(snapshot.hashes.size(), 1u);
    ASSERT_TRUE(WriteMovie("snapshot.vkm", snapshot, failure)) << failure;
    ASSERT_TRUE(ReadMovie("snapshot.vkm", read, failure)) << failure;
    ExpectSame(read, snapshot);
    snapshot.Truncate(0);
    ASSERT_TRUE(WriteMovie("empty.vkm", snapshot, failure)) << failure;
    ASSERT_TRUE(ReadMovie("empty.vkm", read, failure)) << failure;
    ExpectSame(read, snapshot);
}

// What a file that is not a whole movie of this kind is refused with.
TEST(MovieFile, AFileThatIsNotAWholeMovieIsRefusedWithWhy) {
    InTempFolder temp;
    std::string failure;
    const Movie movie = Sample(600);
    ASSERT_TRUE(WriteMovie("good.vkm", movie, failure)) << failure;
    std::ifstream in("good.vkm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto write = [](const char* name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    };
    // Somewhere in the middle of the compressed ports: the entry's CRC no longer matches.
    std::string damaged = bytes;
    damaged[bytes.size() / 2] = static_cast<char>(damaged[bytes.size() / 2] ^ 0x40);
    write("damaged.vkm", damaged);
    write("short.vkm", bytes.substr(0, bytes.size() - 30));
    write("text.vkm", "frame 1\n");
    ZipWriter nvram;  // an archive as the NVRAM file is
    ASSERT_TRUE(nvram.Begin("foreign.DAT") &&
                nvram.AddEntry("SRAM", movie.startState.data(), MOVIE_SRAM_BYTES) && nvram.Commit());

    // Headers that say something else than the entries.
    Movie other = movie;
    other.hashes.pop_back();
    ASSERT_TRUE(WriteMovie("hashes.vkm", other, failure)) << failure;
    other = movie;
    other.startState.resize(100);
    ASSERT_TRUE(WriteMovie("sram.vkm", other, failure)) << failure;

    struct Case {
        const char* path;
        const char* failure;
    };
    const Case cases[] = {
        {"missing.vkm", "no such file"},
        {"damaged.vkm", "damaged"},
        {"short.vkm", "not a zip archive"},
        {"text.vkm", "not a zip archive"},
        {"foreign.DAT", "it has no entry MOVIE"},
        {"hashes.vkm", "its entries do not agree with its header"},
        {"sram.vkm", "its entries do not agree with its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Movie read = movie;
        read.romSet = "untouched";
        EXPECT_FALSE(ReadMovie(c.path, read, failure));
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        EXPECT_EQ(read.romSet, "untouched");
    }
}

}  // namespace
