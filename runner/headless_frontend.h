#pragma once
#include <cstdint>

#include "session/frontend.h"
#include "session/keyboard_state.h"

// The front end of velkor-run: no window, no sound card, no joysticks, and a keyboard that
// only the input script presses. The sound streams have the sizes the sound card's would,
// so the machine mixes the same frames; nothing waits for them.
class HeadlessFrontend : public Frontend {
public:
    bool ReadsFrameSource() const override { return true; }  // it shows nothing
    bool OpenAudio(int bufferFrames, int sampleRate, float framesPerSecond) override;
    int32_t CreateSoundStream(int stream, int pan) override;
    void PollInput(InputState& state) override;
    void KeyEvent(uint8_t key, bool pressed) override;

private:
    KeyboardState keyboard;
    int bufferFrames = 0;
    int sampleRate = 0;
    float framesPerSecond = 0;
};
