#pragma once
#include <cstddef>
#include <cstdint>

// Writes 16-bit PCM stereo to a WAV file:
//   0  "RIFF", 32-bit size of what follows (36 + data bytes), "WAVE"
//  12  "fmt ", 32-bit 16, 16-bit 1 (PCM), 16-bit 2 channels, 32-bit rate, 32-bit rate * 4,
//      16-bit block alignment 4, 16-bit 16 bits per sample
//  36  "data", 32-bit data bytes, then the samples, left first, little-endian
// Each frame's samples go straight to the file, then the two sizes are rewritten, so the file
// is a complete WAV whenever the run ends, also when the recorder is never closed. A write
// that fails (a full disk) ends the recording there: the file is cut back to the frames
// written whole, which its header counts. Into a pipe the header keeps its first sizes.
class WavRecorder {
public:
    // False when the file cannot be opened (errno says why; a FIFO that nothing reads is
    // refused at once) or its header cannot be written (Failure says why).
    bool Open(const char* path, uint32_t sampleRate);
    // Continues a recording this recorder's format wrote before (a later load of the same run);
    // a file that is missing or not such a recording is started afresh.
    bool Resume(const char* path, uint32_t sampleRate);
    // Appends samples frames taken from left[i] and right[i].
    void Append(const int16_t* left, const int16_t* right, int32_t samples);
    // Closes the file (the destructor does too); Failure then says whether all went well.
    void Close();
    uint32_t DataBytes() const { return dataBytes; }
    // Why a write of the recording failed (errno's text), or null while none did.
    const char* Failure() const;
    ~WavRecorder() { Close(); }

private:
    int fd = -1;
    bool seekable = false;
    uint32_t dataBytes = 0;
    bool full = false;
    int writeError = 0;

    bool WriteAll(const uint8_t* bytes, size_t size);
    void Fail(int error);
    bool WriteSizes();
};
