#pragma once
#include <cstdint>

class App;

// Two mono 16-bit streams, 0 panned left and 1 panned right, each a looping buffer of
// bufferFrames frames; writing stream 0 waits for room while the App's throttle is set.
class AudioOutput {
public:
    App* app = nullptr;
    float framesPerSecond = 0;
    int32_t bufferFrames = 0;
    int32_t writeCursor[2] = {};
    bool playing[2] = {};
    int32_t bufferBytes = 0;
    int32_t bytesPerFrame = 0;
    int16_t leftMix[88200] = {};
    int16_t rightMix[88200] = {};
    int32_t sampleRate = 0;

    bool OpenStreams(App* app, int bufferFrames, int sampleRate, float framesPerSecond);
    int32_t CreateStream(int stream, int pan);
    void WriteStream(int stream, const void* samples, int32_t bytes);
    void ReleaseStream(int stream);  // stop and forget one stream buffer
    ~AudioOutput();
};
