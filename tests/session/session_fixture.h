#pragma once
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/frontend.h"
#include "session/input_state.h"
#include "session/session.h"
#include "tests/temp_folder.h"

// A front end without a window: it records what the session asks of it, and its keyboard is
// whatever the test presses.
class TestFrontend : public Frontend {
public:
    uint8_t keys[256] = {};
    std::vector<std::string> calls;                  // the window, video, audio and input requests, in order
    std::vector<std::pair<std::string, int>> texts;  // status lines drawn: text and y
    int32_t streamBytes = 0;                         // what CreateSoundStream answers
    std::vector<int32_t> written[2];                 // byte counts written to each stream
    std::string title;
    int switchWidth = 0, switchHeight = 0;
    bool videoFails = false;
    int waits = 0;                    // ProcessEvents calls that wait for an event
    bool eventsWhileWaiting = false;  // what they answer: false, no event can ever come

    void SetTitle(const char* text) override { title = text; }
    void ResizeScreen(int width, int height) override {
        calls.push_back("ResizeScreen " + std::to_string(width) + "x" + std::to_string(height));
    }
    bool OpenVideo(int, int) override {
        calls.push_back("OpenVideo");
        return !videoFails;
    }
    void CloseVideo() override { calls.push_back("CloseVideo"); }
    void DrawText(const char* text, int, int y) override { texts.emplace_back(text, y); }
    void EndFrame() override { calls.push_back("EndFrame"); }
    void SwitchScreen(bool fullscreen, int width, int height) override {
        calls.push_back(fullscreen ? "SwitchScreen full" : "SwitchScreen window");
        switchWidth = width;
        switchHeight = height;
    }
    bool OpenAudio(int, int, float) override {
        calls.push_back("OpenAudio");
        return true;
    }
    void CloseAudio() override { calls.push_back("CloseAudio"); }
    int32_t CreateSoundStream(int, int) override { return streamBytes; }
    void WriteSoundStream(int stream, const void*, int32_t bytes) override {
        written[stream & 1].push_back(bytes);
    }
    bool OpenInput(InputState&) override {
        calls.push_back("OpenInput");
        return true;
    }
    void CloseInput(InputState&) override { calls.push_back("CloseInput"); }
    void PollInput(InputState& state) override { std::memcpy(state.keys, keys, sizeof keys); }
    void KeyEvent(uint8_t key, bool pressed) override { keys[key] = pressed ? 0x80 : 0; }
    bool ProcessEvents(bool wait) override {
        if (!wait) return true;
        ++waits;
        return eventsWhileWaiting;
    }
};

// Puts a new T into an owning slot of the session and gives it back, for tests that set up a
// running machine or input state by hand.
template <typename T, typename Base>
T& Install(std::unique_ptr<Base>& slot) {
    auto made = std::make_unique<T>();
    T& object = *made;
    slot = std::move(made);
    return object;
}
