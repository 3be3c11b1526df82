/*
 * Builds the whole PNG in memory and hands it to ReplaceFileContents in one call, so a picture
 * that cannot be compressed never touches the path. WritePngFile lays down the signature and
 * header, PutImageData turns the pixels into compressed chunks, and PutChunk frames each piece.
 * All of them append to one byte vector, so the order of the calls is the order in the file.
 */
#include "platform/png_file.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/replacement_file.h"

namespace {

// The deflate output is cut into IDAT chunks of this size (the last one shorter).
constexpr size_t IDAT_BYTES = 1 << 16;

void PutBig32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The CRC runs over the type and the data but not the length, hence its start at head + 4.
void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    uint8_t head[8], tail[4];
    PutBig32(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    // crc32 with a null buffer would restart the CRC, so an empty chunk skips the call.
    if (length) crc = crc32(crc, data, static_cast<uInt>(length));
    PutBig32(tail, static_cast<uint32_t>(crc));
    out.insert(out.end(), head, head + 8);
    if (length) out.insert(out.end(), data, data + length);
    out.insert(out.end(), tail, tail + 4);
}

// The rows through deflate, each full output buffer as one IDAT chunk.
bool PutImageData(std::vector<uint8_t>& file, int width, int height, const uint32_t* pixels) {
    // A row of width 2 takes 7 bytes: the filter byte and two RGB triples.
    const size_t rowBytes = 1 + 3 * static_cast<size_t>(width);
    std::vector<uint8_t> row(rowBytes, 0), out(IDAT_BYTES);  // row[0]: filter type 0
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        const uint32_t* line = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[1 + 3 * x] = static_cast<uint8_t>(line[x] >> 16);
            row[2 + 3 * x] = static_cast<uint8_t>(line[x] >> 8);
            row[3 + 3 * x] = static_cast<uint8_t>(line[x]);
        }
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(rowBytes);
        // Only the last row finishes the stream; until then zlib may hold data back to compress it
        // better.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        int result;
        // The output buffer carries over from row to row, so one row may complete no chunk or
        // several. The last row keeps looping with no input left until zlib reports the end of the
        // stream, since its pending output may need more than one buffer.
        do {
            result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            if (z.avail_out == 0 || result == Z_STREAM_END) {
                PutChunk(file, "IDAT", out.data(), out.size() - z.avail_out);
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
            }
        } while (ok && (z.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END)));
    }
    deflateEnd(&z);
    return ok;
}

}  // namespace

bool WritePngFile(const char* path, int width, int height, const uint32_t* pixels, std::string* failure) {
    auto fail = [failure](const std::string& why) {
        if (failure) *failure = why;
        return false;
    };
    // deflate takes a row in one piece: its length must fit zlib's 32-bit counts.
    if (!path || !pixels || width < 1 || height < 1 ||
        1 + 3 * static_cast<uint64_t>(width) > std::numeric_limits<uInt>::max())
        return fail("no picture");
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Zeroed because compression, filter method and interlace, the last three bytes, are never set
    // below.
    uint8_t header[13] = {};
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    std::vector<uint8_t> bytes(signature, signature + 8);
    PutChunk(bytes, "IHDR", header, sizeof header);
    if (!PutImageData(bytes, width, height, pixels)) return fail("cannot compress the picture");
    PutChunk(bytes, "IEND", nullptr, 0);
    std::string why;
    // fail returns false, so the right side only passes the reason on.
    return ReplaceFileContents(path, bytes.data(), bytes.size(), why) || fail(why);
}
