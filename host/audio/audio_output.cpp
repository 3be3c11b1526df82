#include "host/audio/audio_output.h"

// Stand-in audio output until the real one lands: streams accept data and play nothing.
bool AudioOutput::OpenStreams(App* a, int frames, int rate, float fps) {
    app = a;
    bufferFrames = frames;
    sampleRate = rate;
    framesPerSecond = fps;
    return true;
}

int32_t AudioOutput::CreateStream(int stream, int) {
    int bytes = static_cast<int>(sampleRate * 2 / framesPerSecond + 16.0);
    if (bytes & 1) bytes -= 1;
    bytes = (bytes + 15) & ~15;
    bytesPerFrame = bytes;
    bufferBytes = bufferFrames * bytesPerFrame;
    writeCursor[stream & 1] = 0;
    playing[stream & 1] = false;
    return bytesPerFrame;
}

void AudioOutput::WriteStream(int stream, const void*, int32_t bytes) {
    if (bufferBytes > 0) writeCursor[stream & 1] = (writeCursor[stream & 1] + bytes) % bufferBytes;
    playing[stream & 1] = true;
}

void AudioOutput::ReleaseStream(int stream) { playing[stream & 1] = false; }
AudioOutput::~AudioOutput() = default;
