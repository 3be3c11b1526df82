#pragma once
#include <cstdint>
#include <ctime>

#include "core/console.h"
#include "core/frame_texture.h"

class StateFile;

// Samples per channel that one frame of sound may carry: the machine's mix buffers hold
// this many, and no stream is made for more.
constexpr int32_t MIX_BUFFER_SAMPLES = 88200;

// The bytes of one frame of one 16-bit mono sound stream at sampleRate and framesPerSecond:
// a frame's worth and 16 bytes more, even, then rounded up to 16 bytes (744 samples at
// 44,100 Hz and 60 frames per second), never more than the mix buffers hold; 0 when either
// rate is not positive.
int32_t SoundStreamFrameBytes(int32_t sampleRate, float framesPerSecond);

// The profiling slots the machine marks.
enum ProfileSlot : int {
    PROFILE_VIDEO = 1,
    PROFILE_FRAMEBUFFER_COPY = 2,
    PROFILE_CPU = 3,
    PROFILE_SOUND = 4,
};

// Everything a machine needs of the program that runs it. The machine never calls a front
// end any other way; each front end (the window, the headless runner, the libretro core, the
// tests) implements this. Every operation has a default that does nothing, or keeps the
// frame in plain memory, so a host implements only what it uses. The host is the machine's
// console too (its error lines, standard error by default).
class Host : public Console {
public:
    ~Host() override = default;

    // Video: the frame texture the machine fills (OpenVideo makes it, CloseVideo releases
    // it), and the finished frame, once per rendered frame.
    virtual FrameTexture* CreateFrameTexture(int width, int height, TextureFormat format);
    virtual void ReleaseFrameTexture(FrameTexture* texture);
    virtual void DrawFrame(FrameTexture* texture);
    // The frame-skip setting (-1 automatic, 0-9) and the automatic skip level (0-9): while
    // frames are skipped the machine draws straight into the displayed framebuffer.
    virtual int32_t FrameSkip() const;
    virtual int32_t SkipLevel() const;

    // Sound: two mono 16-bit streams, 0 played left and 1 right (pan 0 and 255). Creating one
    // gives the bytes of one frame of it, 0 when there is no sound. Each mixed frame is first
    // handed over whole (for recording), then written to stream 0 and to stream 1; writing
    // stream 0 may wait for room, which paces the emulation.
    virtual int32_t CreateSoundStream(int stream, int pan);
    virtual void ReleaseSoundStream(int stream);
    virtual void SoundMixed(const int16_t* left, const int16_t* right, int32_t samples);
    virtual void WriteSoundStream(int stream, const int16_t* samples, int32_t bytes);

    // Input: the byte of input port 0-7 (bit clear = pressed for the active-low controls);
    // 0xFF when nothing is pressed.
    virtual uint8_t InputPort(int port);

    // Profiling marks around the machine's work, by ProfileSlot.
    virtual void ProfileStart(int slot, const char* name);
    virtual void ProfileStop(int slot);

    // Where the machine registers its state chunks at Init and OpenSound; null: none.
    virtual StateFile* States();

    // NVRAM, the battery-backed memory of the romset named, kept between runs by the host:
    // Read fills `memory` with what the host keeps (at most size bytes) and leaves the rest,
    // or all of it when it keeps nothing; Write keeps it and is false, after its console line,
    // when it could not. By default nothing is kept.
    virtual void ReadNvram(const char* romSetShortName, uint8_t* memory, uint32_t size);
    virtual bool WriteNvram(const char* romSetShortName, const uint8_t* memory, uint32_t size);

    // The local date and time (the board's serial clock); the host's own by default.
    virtual void LocalTime(std::tm& out);

    // On-screen text for `frames` rendered frames.
    virtual void ShowMessage(const char* text, int frames);
};
