#pragma once
#include <cstdint>
#include <cstdio>

// Writes 16-bit PCM stereo to a WAV file:
//   0  "RIFF", 32-bit size of what follows (36 + data bytes), "WAVE"
//  12  "fmt ", 32-bit 16, 16-bit 1 (PCM), 16-bit 2 channels, 32-bit rate, 32-bit rate * 4,
//      16-bit block alignment 4, 16-bit 16 bits per sample
//  36  "data", 32-bit data bytes, then the samples, left first, little-endian
// The two sizes are rewritten after every frame, so the file is a complete WAV whenever the
// run ends, also when the recorder is never closed.
class WavRecorder {
public:
    bool Open(const char* path, uint32_t sampleRate);
    // Continues a recording this recorder's format wrote before (a later load of the same run);
    // a file that is missing or not such a recording is started afresh.
    bool Resume(const char* path, uint32_t sampleRate);
    // Appends samples frames taken from left[i] and right[i].
    void Append(const int16_t* left, const int16_t* right, int32_t samples);
    void Close();
    uint32_t DataBytes() const { return dataBytes; }
    ~WavRecorder() { Close(); }

private:
    std::FILE* file = nullptr;
    uint32_t dataBytes = 0;
    bool full = false;
    void WriteSizes();
};
