/*
 * Stands in for the devices: KeyEvent fills the keyboard that PollInput reads.
 */
#include "runner/headless_frontend.h"

#include "core/host.h"
#include "session/input_state.h"

bool HeadlessFrontend::OpenAudio(int frames, int rate, float fps) {
    bufferFrames = frames;
    sampleRate = rate;
    framesPerSecond = fps;
    return true;
}

int32_t HeadlessFrontend::CreateSoundStream(int stream, int) {
    // Gives 0 until OpenAudio has stored a positive frame count, and for streams other than 0 and
    // 1.
    if (stream < 0 || stream > 1 || bufferFrames <= 0) return 0;
    return SoundStreamFrameBytes(sampleRate, framesPerSecond);
}

void HeadlessFrontend::PollInput(InputState& state) { keyboard.Poll(state.keys); }

void HeadlessFrontend::KeyEvent(uint8_t key, bool pressed) { keyboard.Set(key, pressed); }
