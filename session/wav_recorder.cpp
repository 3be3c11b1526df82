/*
 * Records stereo samples into a WAV file whose header is patched in place as the data grows. Open
 * writes a header for zero data, Resume picks up an existing file at its last whole frame, and
 * Append interleaves and writes samples. They share dataBytes, the count behind both header sizes,
 * and the rule that the stream stands at the end of the file between calls. After a failed write
 * or at the size limit, full stops further appends until the next Open or Resume.
 */
#include "session/wav_recorder.h"

#include <unistd.h>

#include <algorithm>

namespace {

constexpr uint32_t HEADER_BYTES = 44;
// The RIFF size field is 32 bits; stop adding frames before it would overflow.
constexpr uint32_t MAX_DATA_BYTES = 0xFFFFFFFFu - HEADER_BYTES;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Low half first gives little-endian order on every host: 44100 is 0x0000AC44 and is stored as 44
// AC 00 00.
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

}  // namespace

bool WavRecorder::Open(const char* path, uint32_t sampleRate) {
    Close();
    file = std::fopen(path, "wb");
    if (!file) return false;
    uint8_t header[HEADER_BYTES] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(header + 4, HEADER_BYTES - 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, 2);
    Put32(header + 24, sampleRate);
    // Bytes per second: two channels of two bytes make 4 per frame, so 44100 gives 176400.
    Put32(header + 28, sampleRate * 4);
    Put16(header + 32, 4);
    Put16(header + 34, 16);
    std::copy_n("data", 4, header + 36);
    Put32(header + 40, 0);
    dataBytes = 0;
    full = false;
    if (std::fwrite(header, 1, HEADER_BYTES, file) != HEADER_BYTES || std::fflush(file) != 0) {
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

bool WavRecorder::Resume(const char* path, uint32_t sampleRate) {
    Close();
    // This mode keeps the contents and fails when the file is missing, while Open's mode creates
    // or empties it.
    file = std::fopen(path, "r+b");
    if (!file) return Open(path, sampleRate);
    uint8_t header[HEADER_BYTES];
    long size = -1;
    // The order matters: a short read ends the chain before any header byte is examined. A
    // different sample rate also fails the test, since the header holds a single rate for the
    // whole file.
    bool ours = std::fread(header, 1, HEADER_BYTES, file) == HEADER_BYTES &&
                std::fseek(file, 0, SEEK_END) == 0 &&
                (size = std::ftell(file)) >= static_cast<long>(HEADER_BYTES) &&
                std::equal(header, header + 4, "RIFF") && std::equal(header + 8, header + 16, "WAVEfmt ") &&
                std::equal(header + 36, header + 40, "data") && header[22] == 2 && header[34] == 16 &&
                (uint32_t{header[24]} | uint32_t{header[25]} << 8 | uint32_t{header[26]} << 16 |
                 uint32_t{header[27]} << 24) == sampleRate;
    if (!ours) {
        std::fclose(file);
        file = nullptr;
        return Open(path, sampleRate);
    }
    // Whole stereo samples only: a torn tail is cut off, so the next frame follows the last whole one.
    uint64_t data =
        std::min<uint64_t>(static_cast<uint64_t>(size) - HEADER_BYTES, MAX_DATA_BYTES) & ~uint64_t{3};
    if (std::fflush(file) != 0 || ftruncate(fileno(file), static_cast<off_t>(HEADER_BYTES + data)) != 0) {
        std::fclose(file);
        file = nullptr;
        return false;
    }
    dataBytes = static_cast<uint32_t>(data);
    full = false;
    // Besides correcting the sizes, this moves the stream to the end, where Append continues.
    WriteSizes();
    return true;
}

void WavRecorder::Append(const int16_t* left, const int16_t* right, int32_t samples) {
    if (!file || full || samples <= 0) return;
    uint8_t block[4096];
    int32_t done = 0;
    while (done < samples) {
        // The block holds 1024 frames, so 2500 samples go out as 1024, 1024 and 452.
        int32_t chunk = std::min<int32_t>(samples - done, sizeof block / 4);
        // Subtracting from the limit avoids the 32-bit wrap that adding to dataBytes could cause.
        if (dataBytes > MAX_DATA_BYTES - static_cast<uint32_t>(chunk) * 4) {
            full = true;
            break;
        }
        for (int32_t i = 0; i < chunk; ++i) {
            Put16(block + 4 * i, static_cast<uint16_t>(left[done + i]));
            Put16(block + 4 * i + 2, static_cast<uint16_t>(right[done + i]));
        }
        size_t bytes = static_cast<size_t>(chunk) * 4;
        if (std::fwrite(block, 1, bytes, file) != bytes) {
            // A short write leaves a torn frame; keep the sizes at what was written whole.
            full = true;
            break;
        }
        dataBytes += static_cast<uint32_t>(bytes);
        done += chunk;
    }
    WriteSizes();
}

void WavRecorder::WriteSizes() {
    uint8_t size[4];
    Put32(size, HEADER_BYTES - 8 + dataBytes);
    std::fseek(file, 4, SEEK_SET);
    std::fwrite(size, 1, 4, file);
    Put32(size, dataBytes);
    std::fseek(file, 40, SEEK_SET);
    std::fwrite(size, 1, 4, file);
    // Without this seek the next Append would overwrite the samples that follow the header.
    std::fseek(file, 0, SEEK_END);
    std::fflush(file);
}

void WavRecorder::Close() {
    if (!file) return;
    WriteSizes();
    std::fclose(file);
    file = nullptr;
}
