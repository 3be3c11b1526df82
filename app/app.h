#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/state_file.h"
#include "host/video/presenter.h"
#include "session/run_options.h"

class MainWindow;
class Presenter;
class AudioOutput;
struct InputState;
struct RomSet;
class Machine;

// Private window messages.
enum : int {
    WM_EMU_QUIT = 1152,
    WM_EMU_LOAD = 1153,
    WM_EMU_UNLOAD = 1154,
};

struct ProfileTimer {
    int64_t start = 0;
    int64_t stop = 0;
    const char* name = nullptr;
};

// Rows: skip level; columns: frame number modulo 10; 1 = the frame is skipped.
extern const uint8_t SkipTable[10][10];

// The host program: one main window, at most one running romset, one thread. It is the
// running machine's Host.
class App : public Host {
public:
    MainWindow* window = nullptr;
    uint8_t quitRequested = 0;
    uint8_t running = 0;
    double ticksPerMs = 0.0;
    ProfileTimer timers[9];
    RomSet* romSet = nullptr;
    Presenter* presenter = nullptr;
    AudioOutput* audio = nullptr;
    Machine* machine = nullptr;
    StateFile stateFile;
    uint8_t fullscreen = 0;
    int32_t fullMode = 0;
    uint8_t throttle = 0;
    uint8_t soundEnabled = 1;
    int32_t sampleRate = 44100;
    uint8_t showFps = 0;
    uint8_t showProfile = 0;
    char romSetName[256] = {};
    int32_t gameActive = 0;
    int32_t stateSlot = 0;
    char message[256] = {};
    int32_t messageFrames = 0;
    int32_t frameskip = -1;
    int32_t skipLevel = 0;
    int64_t tenFrameStart = 0;
    int64_t thirtyFrameStart = 0;
    int32_t frameCount = 0;
    double measuredRate = 0.0;

    // Per load, beside the machine: the input state and one frame of silence.
    InputState* inputState = nullptr;
    uint8_t* silenceBlock = nullptr;
    int32_t silenceBytes = 0;

    RunOptions options;
    int exitCode = 0;
    int64_t framesRun = 0;  // emulation loop iterations since the load

    bool Create(const RunOptions& options);
    void Run();
    void SaveSettings();

    void ShowMessage(const char* text, int frames) override;
    void ProfileStart(int slot, const char* name) override;
    void ProfileStop(int slot) override;
    double ProfileMs(int slot) const;
    bool ShouldSkipFrame();

    // The private message queue, drained by the pumps.
    void PostPrivateMessage(int message);
    int PumpMessagesWait();
    int PumpMessages();
    // Lets the window system run while the audio output waits; private messages that
    // arrive here are consumed, an unload still takes effect through `running`.
    void ProcessPendingMessages();

    void ToggleFullscreen();
    // A command of the main menu (ids in app/main_menu.h).
    void MenuCommand(int id);
    void SetMenuMarks();
    void OpenControlsDialog();

    // The load sequence; false after its console line, with everything it made released.
    bool LoadRomSet();
    void Unload();
    // Leaving the loop as closing the window does.
    void CloseRunning();

    // The rest of the machine's Host.
    FrameTexture* CreateFrameTexture(int width, int height, TextureFormat format) override;
    void ReleaseFrameTexture(FrameTexture* texture) override;
    void DrawFrame(FrameTexture* texture) override;
    int32_t FrameSkip() const override { return frameskip; }
    int32_t SkipLevel() const override { return skipLevel; }
    int32_t CreateSoundStream(int stream, int pan) override;
    void ReleaseSoundStream(int stream) override;
    void SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) override;
    void WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) override;
    uint8_t InputPort(int port) override;
    StateFile* States() override { return &stateFile; }

    ~App() override;

private:
    std::deque<int> privateMessages;
    int TakePrivateMessage();
    bool recordingStarted = false;  // --record-audio: the file was begun by an earlier load
    FrameTexture keptPicture;       // --screenshot: the last rendered frame's picture
    std::vector<uint16_t> keptPixels;
    void KeepPicture(const FrameTexture* texture);
    bool ReleaseLoad();
    void RunEmulationLoop();
    void WriteScreenshot(const FrameTexture* picture);
    void FinishRun();
};
