#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/host.h"
#include "session/play_settings.h"

struct AudioDevice;
struct AudioStream;

// What the pacing wait asks of the program that plays the streams.
class AudioPacing {
public:
    // Writing stream 0 waits for room now (the emulation is paced by the sound card).
    virtual bool Throttled() const = 0;
    // Once each pass of the wait: the program's window system runs meanwhile.
    virtual void PumpWhileWaiting() = 0;
    // False ends the wait (the program is closing, or the romset is unloaded).
    virtual bool KeepWaiting() const = 0;

protected:
    ~AudioPacing() = default;
};

// Two mono 16-bit streams, 0 panned left and 1 panned right, each a looping buffer of
// bufferFrames frames played by the host's audio device; writing stream 0 waits for room
// while its pacing says so, which paces the emulation by the sound card. The wait lets the
// program's window system run.
//
// How far ahead the streams are written is the latency: a write waits until what is written
// and not yet played, the new frame included, is at most latencyFrames frames plus the one
// block of samples the device takes at a time (and at most the loop less a frame). A device
// that has played past what was written (an underrun: the writes came late, or the machine
// was paused) takes the next frame where it plays next.
class AudioOutput {
public:
    AudioPacing* pacing = nullptr;
    float framesPerSecond = 0;
    int32_t bufferFrames = 0;
    std::unique_ptr<AudioDevice> device;           // the output device and its callback
    std::unique_ptr<AudioStream> streamBuffer[2];  // the looping buffers, null until created
    int32_t writeCursor[2] = {};
    bool playing[2] = {};
    int32_t bufferBytes = 0;
    int32_t bytesPerFrame = 0;
    int32_t sampleRate = 0;
    int32_t deviceSamples = 0;  // stereo samples the device takes at a time
    int32_t latencyFrames = AUDIO_LATENCY_DEFAULT;
    uint64_t written[2] = {};      // bytes written to each stream since it was created
    uint64_t underruns = 0;        // writes of stream 0 that found the device past what was written
    std::atomic<int> volume{100};  // read by the device's callback

    // Where the bytes each stream has played come from; null reads the device's. Tests
    // replace it to drive the pacing wait by hand (and the wait then polls without yielding).
    using PlayedSource = uint64_t (*)(void* context, int stream);
    PlayedSource playedSource = nullptr;
    void* playedContext = nullptr;

    bool OpenStreams(AudioPacing* pacing, int bufferFrames, int sampleRate, float framesPerSecond);
    int32_t CreateStream(int stream, int pan);
    void WriteStream(int stream, const void* samples, int32_t bytes);
    // Stops and forgets one stream buffer, when there is one.
    void ReleaseStream(int stream);
    // The byte offset in the stream's buffer that the device plays next.
    uint32_t GetCurrentPosition(int stream);
    // The bytes of the stream the device has played since the stream was created.
    uint64_t Played(int stream);
    // Frames written ahead of the device beyond its own block, 1 or more; the loop's length
    // stays.
    void SetLatency(int frames);
    // The most bytes of a stream written and not yet played after a paced write.
    uint32_t QueueLimit() const;
    // The bytes of a stream's buffer (bufferBytes of them), null when it has none.
    const uint8_t* StreamData(int stream) const;
    // Stereo samples the device has taken from the callback since it opened.
    uint64_t DevicePlayedSamples() const;
    // The loudness of what the device plays, 0-100 %; the streams keep what was written.
    void SetVolume(int percent);
    // What the device's callback does with `frames` stereo samples of `out`: silence, then
    // each started stream from its play cursor, panned and at the volume, the cursors moving
    // on.
    void PlayInto(int16_t* out, int frames);

    AudioOutput();
    // Closes the device, then frees the stream buffers.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

private:
    void WaitForRoom(int32_t bytes);
    // Before a paced write: what is unplayed is at most one loop, and a device that has
    // played past what was written takes the write where it plays next (an underrun,
    // counted for stream 0).
    void CatchUp(int stream);
};
