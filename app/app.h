#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "session/frontend.h"
#include "session/run_options.h"

class AudioOutput;
class JoystickSubsystem;
class MainWindow;
class Presenter;
class Session;

// The Qt program: the main window with its menus and dialogs, the presenter, the SDL sound
// output and joysticks, and the window's keyboard, as the front end of one session for the
// whole run. Menu commands that arrive while the sound output waits inside a machine
// operation are kept and run by the next pump, once the operation has returned.
class App : public Frontend {
public:
    App();
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    bool headless = false;
    std::unique_ptr<MainWindow> window;
    // Per load: made by the session's load sequence, released at unload.
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<JoystickSubsystem> joysticks;
    std::unique_ptr<Session> session;

    // Settings, the window with its menu, then the session's command line; false with the
    // exit status in the session when the command line cannot be used.
    bool Create(const RunOptions& options);

    // A command of the main menu (ids in app/main_menu.h).
    void MenuCommand(int id);
    void SetMenuMarks();
    void OpenControlsDialog();

    // The sound output's wait for room: the window system runs, menu commands are kept for
    // the next pump, and the private messages that arrived are taken as the session says.
    void PumpWhileWaiting();
    // Writing stream 0 waits while the session is paced by the sound (throttle on, no
    // fast-forward).
    bool Throttled() const;
    // The wait goes on while that holds and nobody closed the window or unloaded.
    bool KeepWaiting() const;

    // The session's front end.
    void SetTitle(const char* title) override;
    void ShowWarning(const char* text) override;
    void ResizeScreen(int width, int height) override;
    bool OpenVideo(int width, int height) override;
    void CloseVideo() override;
    void DrawFrame(FrameTexture* texture) override;
    void DrawText(const char* text, int x, int y) override;
    void EndFrame() override;
    void SwitchScreen(bool fullscreen, int width, int height) override;
    bool OpenAudio(int bufferFrames, int sampleRate, float framesPerSecond) override;
    void CloseAudio() override;
    int32_t CreateSoundStream(int stream, int pan) override;
    void ReleaseSoundStream(int stream) override;
    void WriteSoundStream(int stream, const void* samples, int32_t bytes) override;
    void SetVolume(int percent) override;
    bool OpenInput(InputState& state) override;
    void CloseInput(InputState& state) override;
    void PollInput(InputState& state) override;
    void KeyEvent(uint8_t key, bool pressed) override;
    bool ProcessEvents(bool wait) override;

private:
    std::deque<int> deferredCommands;
    bool deferCommands = false;
    void RunDeferredCommands();
};
