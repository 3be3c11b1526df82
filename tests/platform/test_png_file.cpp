/*
 * Checks the PNG writer by reading its files back with a separate decoder that shares no code with
 * it and uses only zlib. Pictures of several shapes are written, decoded and compared pixel by
 * pixel, with the alpha byte expected to be lost. Calls that cannot succeed must return false and
 * leave no file. Decode stops at its first fatal failure, but that returns only from Decode, so
 * its caller has to check for one before using the result.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/png_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// PNG stores numbers with the high byte first: 00 00 01 2C is 300. The first byte is made unsigned
// before the shift, since 0x80 or more shifted by 24 does not fit in an int.
uint32_t Big32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Decode adds to the pixels and the chunk count without clearing them, so each picture needs a new
// object.
struct Decoded {
    uint32_t width = 0, height = 0;
    int idatChunks = 0;
    std::vector<uint32_t> pixels;  // 0xFFRRGGBB
};

// An independent reader of 8-bit RGB PNGs: checks the signature, the order of the chunks and
// every CRC, inflates the IDAT data and undoes all five filter types.
void Decode(const std::string& path, Decoded& png) {
    std::ifstream in(path, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(data.size(), 8u);
    ASSERT_TRUE(std::equal(signature, signature + 8, data.begin()));
    Bytes stream;
    std::vector<std::string> types;
    for (size_t pos = 8; pos < data.size();) {
        // A chunk has 12 bytes besides its data: length, type and CRC, 4 each. Both checks come
        // before the bytes they cover are read.
        ASSERT_LE(pos + 12, data.size());
        const uint32_t length = Big32(&data[pos]);
        ASSERT_LE(pos + 12 + length, data.size());
        const std::string type(data.begin() + pos + 4, data.begin() + pos + 8);
        const uint8_t* body = &data[pos + 8];
        // The CRC covers the type and the data but not the length field, hence the start at pos +
        // 4 and the 4 extra bytes.
        EXPECT_EQ(Big32(body + length), crc32(0, &data[pos + 4], length + 4)) << "CRC of " << type;
        if (type == "IHDR") {
            ASSERT_EQ(length, 13u);
            png.width = Big32(body);
            png.height = Big32(body + 4);
            EXPECT_EQ(body[8], 8) << "bit depth";
            EXPECT_EQ(body[9], 2) << "colour type RGB";
            EXPECT_EQ(body[10] | body[11] | body[12], 0) << "compression, filter method, interlace";
        } else if (type == "IDAT") {
            ASSERT_TRUE(!types.empty() && (types.back() == "IHDR" || types.back() == "IDAT"))
                << "IDAT chunks come together, after IHDR";
            // The IDAT chunks are pieces of one zlib stream and may be cut anywhere, so they are
            // joined before inflating.
            stream.insert(stream.end(), body, body + length);
            ++png.idatChunks;
        }
        types.push_back(type);
        pos += 12 + length;
    }
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");

    // Three bytes a pixel; in the inflated data each row has one more byte in front, its filter
    // type.
    const size_t stride = 3 * static_cast<size_t>(png.width);
    Bytes raw(png.height * (stride + 1) + 1);  // one byte over: a stream that is too long fails
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, stream.data(), stream.size()), Z_OK);
    ASSERT_EQ(rawSize, png.height * (stride + 1));

    // The row above the first one counts as all zeros.
    Bytes previous(stride, 0), row(stride);
    for (uint32_t y = 0; y < png.height; ++y) {
        const uint8_t* line = &raw[y * (stride + 1)];
        for (size_t i = 0; i < stride; ++i) {
            // The neighbours are the same colour byte of the pixel to the left (a), above (b) and
            // above left (c), with 0 beyond the left edge.
            const int a = i >= 3 ? row[i - 3] : 0, b = previous[i], c = i >= 3 ? previous[i - 3] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Indexed by filter type: none, left, up, average, Paeth. Paeth takes the neighbour
            // nearest to a + b - c, ties going to a, then b: for a = 10, b = 20, c = 5 the
            // estimate is 25, the distances are 15, 5 and 20, and b is taken.
            const int predictor[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            ASSERT_LT(line[0], 5) << "filter type of row " << y;
            // The sum wraps modulo 256, as the filters are defined on bytes.
            row[i] = static_cast<uint8_t>(line[1 + i] + predictor[line[0]]);
        }
        for (uint32_t x = 0; x < png.width; ++x)
            png.pixels.push_back(0xFF000000u | row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]);
        previous = row;
    }
}

class PngFileTest : public ::testing::Test {
protected:
    std::string path =
        (std::filesystem::temp_directory_path() / ("velkor_png_" + std::to_string(::getpid()) + ".png"))
            .string();
    // Also runs for tests that wrote nothing; removing a file that does not exist is not an error.
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(PngFileTest, ThePictureReadsBackPixelForPixel) {
    struct Case {
        int width, height;
        bool noise;  // incompressible: a big picture of it spans several IDAT chunks
    } cases[] = {{1, 1, false},  {3, 2, false},     {7, 5, true},    {1, 300, false},
                 {513, 1, true}, {320, 240, false}, {401, 301, true}};
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height);
        // A fixed seed gives the same noise in every run, so a failure can be repeated.
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < static_cast<uint32_t>(c.height); ++y)
            for (uint32_t x = 0; x < static_cast<uint32_t>(c.width); ++x) {
                seed = seed * 1103515245u + 12345u;
                // Alpha varies too: it must not reach the file.
                pixels[y * c.width + x] = c.noise ? seed : (x * 0x030507u + y * 0x110D01u) ^ (x * y) << 24;
            }
        ASSERT_TRUE(WritePngFile(path.c_str(), c.width, c.height, pixels.data()))
            << c.width << "x" << c.height;
        Decoded png;
        Decode(path, png);
        // Without this the comparisons would go on with a half-filled picture and index past its
        // pixels.
        if (HasFatalFailure()) return;
        ASSERT_EQ(png.width, static_cast<uint32_t>(c.width));
        ASSERT_EQ(png.height, static_cast<uint32_t>(c.height));
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(png.pixels[i], pixels[i] | 0xFF000000u) << c.width << "x" << c.height << " pixel " << i;
        // Only the 401x301 noise reaches this, with 362,103 bytes of colour; the 513x1 one has
        // 1,539.
        if (c.noise && c.width * c.height * 3 > (1 << 16)) {
            EXPECT_GT(png.idatChunks, 1) << c.width << "x" << c.height;
        }
    }
}

TEST_F(PngFileTest, NothingIsWrittenForAMissingFolderOrAnEmptyPicture) {
    const uint32_t pixel = 0xFF123456;
    const std::string missing =
        (std::filesystem::temp_directory_path() / "velkor-no-such-folder" / "shot.png").string();
    std::string failure;
    EXPECT_FALSE(WritePngFile(missing.c_str(), 1, 1, &pixel, &failure));
    EXPECT_EQ(failure, "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(missing));
    // There is only one pixel behind the pointer, so these sizes must be refused before any pixel
    // is read.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 3}, {3, -1}}) {
        EXPECT_FALSE(WritePngFile(path.c_str(), w, h, &pixel)) << w << "x" << h;
        EXPECT_FALSE(std::filesystem::exists(path)) << w << "x" << h;
    }
    // The size is valid here, so the null pointer alone must cause the refusal.
    EXPECT_FALSE(WritePngFile(path.c_str(), 1, 1, nullptr));
}

}  // namespace
