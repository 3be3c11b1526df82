#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_texture.h"
#include "core/host.h"
#include "core/state_file.h"
#include "session/frame_pacing.h"
#include "session/input_script.h"
#include "session/play_settings.h"
#include "session/profiler.h"
#include "session/rewind_buffer.h"
#include "session/run_options.h"
#include "session/state_undo.h"

class Frontend;
class Machine;
class RomLoader;
class WavRecorder;
struct InputState;
struct RomSet;

// Private messages of the session's queue, which the pumps drain.
enum : int {
    WM_EMU_QUIT = 1152,
    WM_EMU_LOAD = 1153,
    WM_EMU_UNLOAD = 1154,
};

// What every front end shares: the settings, the load sequence, the emulation loop with its
// frame pacing, status lines and input update, the exit actions of the command line, and the
// unload. It owns the running machine, its ROM loader and input state, and is the machine's
// Host; whatever needs a window, a sound card or a keyboard it asks of its Frontend. One
// thread runs it all.
class Session : public Host {
public:
    explicit Session(Frontend& frontend);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Frontend& frontend;
    RunOptions options;
    uint8_t quitRequested = 0;
    uint8_t running = 0;
    RomSet* romSet = nullptr;
    std::unique_ptr<RomLoader> romLoader;
    std::unique_ptr<Machine> machine;
    StateFile stateFile;
    uint8_t fullscreen = 0;
    // The largest picture in full screen: 0-3 640x480, 800x600, 1024x768, 1280x1024; any
    // other value (FULL_MODE_SCREEN, the default) the screen's own size.
    static constexpr int32_t FULL_MODE_SCREEN = -1;
    int32_t fullMode = FULL_MODE_SCREEN;
    uint8_t throttle = 0;
    uint8_t soundEnabled = 1;
    int32_t sampleRate = 44100;
    uint8_t showFps = 0;
    char romSetName[256] = {};
    // Searched before every other ROM folder by the next loads (the folder a romset was
    // dropped from); empty: none.
    std::string firstRomDir;
    int32_t gameActive = 0;
    int32_t stateSlot = 0;
    char message[256] = {};
    int32_t messageFrames = 0;
    Profiler profiler;
    FramePacing pacing;  // holds frameskip

    // Per load, beside the machine: the input state and one frame of silence.
    std::unique_ptr<InputState> input;
    std::vector<uint8_t> silenceBlock;

    int exitCode = 0;       // 1 also when a write at the end of a run failed
    int64_t framesRun = 0;  // emulation loop iterations since the load

    // Fast-forward, rewind, screenshots, state undo and volume (session/play_settings.h).
    PlaySettings play;
    PlaySettings playAsRead;         // what the settings file held: only changes are written back
    uint8_t fastForwardHeld = 0;     // the hotkey, this update
    uint8_t fastForwardToggled = 0;  // the menu's switch

    // The settings of Emulator.ini: FullMode, Sound and Frameskip of [Renderer], and the play
    // settings (whose defaults differ in a headless run: see PlaySettings).
    void ReadSettings(bool headless);
    // Writes them, keeping every other line of the file; false after a console line when
    // the file could not be written.
    bool WriteSettings();
    // The command line: the input script, then the romset named, which the first Run
    // loads. False (exitCode 2) when the script cannot be used; its console line is out.
    bool Start(const RunOptions& options);
    // The idle state and the emulation loop, until the program is to end.
    void Run();
    // At exit: the settings written, the state chunks released. False (exitCode 1, after a
    // console line) when Emulator.ini could not be written.
    bool SaveSettings();

    // The load sequence; false after its console line, with everything it made released.
    bool LoadRomSet();
    void Unload();
    // Leaving the loop as closing the window does.
    void CloseRunning();
    void ToggleFullscreen();
    // The machine's Reset, said on screen.
    void ResetMachine();
    // The input ports from the polled devices, then the hotkeys; once per frame.
    void UpdateInput();
    bool ShouldSkipFrame();

    // Fast-forward: no wait for the sound card, the speed held to the limit of the play
    // settings while the throttle is on, the sound muted (a window's title says so).
    bool FastForwarding() const { return fastForwardHeld || fastForwardToggled; }
    // The sound output waits for room (writing stream 0): the throttle is on and neither
    // fast-forward nor anything else runs the loop at its own pace.
    bool AudioPaced() const { return throttle && !FastForwarding(); }
    void SetFastForwardToggle(bool on);
    // Rewind while `on`: every loop iteration shows the picture of one frame further back, as
    // fast as it went forward, the machine stepping back a point of the rewind buffer at a
    // time; off, it plays on from the point it is at.
    void SetRewinding(bool on);
    bool Rewinding() const { return rewinding; }
    bool RewindAvailable() const { return rewind.Active(); }
    const RewindBuffer& Rewind() const { return rewind; }
    // After the play settings changed: the rewind buffer started anew or stopped, the volume
    // handed to the front end.
    void ApplyPlaySettings();
    // SCREENSHOTS/<romset>-<date>-<time>.png of the picture on screen, with a message saying
    // it was saved or why not.
    bool TakeScreenshot();
    // The state slots, with their undo: a save also writes the slot's picture beside the
    // state, and keeps the files it replaces; a load keeps the machine as it was.
    bool SaveState(int slot);
    StateLoadResult LoadState(int slot);
    bool CanUndoLoadState() const { return undo.CanUndoLoad(); }
    bool CanUndoSaveState() const { return undo.CanUndoSave(); }
    bool UndoLoadState();
    bool UndoSaveState();
    // The picture on screen: the last rendered frame (or the one rewound to), 320x240 RGB565,
    // black before the first.
    const uint16_t* Picture();

    void PostPrivateMessage(int message);
    int PumpMessagesWait();
    int PumpMessages();
    // For a front end that lets its window system run inside a machine operation (the wait
    // for sound room): the private messages that arrived are taken but not acted on, except
    // that an unload still clears `running` and a quit sets `quitRequested`.
    void ConsumePrivateMessages();

    // The machine's Host.
    FrameTexture* CreateFrameTexture(int width, int height, TextureFormat format) override;
    void ReleaseFrameTexture(FrameTexture* texture) override;
    void DrawFrame(FrameTexture* texture) override;
    int32_t FrameSkip() const override { return replaying ? replayInput.frameskip : pacing.frameskip; }
    int32_t SkipLevel() const override { return replaying ? replayInput.skipLevel : pacing.skipLevel; }
    int32_t CreateSoundStream(int stream, int pan) override;
    void ReleaseSoundStream(int stream) override;
    void SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) override;
    void WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) override;
    uint8_t InputPort(int port) override;
    void ProfileStart(int slot, const char* name) override { profiler.ProfileStart(slot, name); }
    void ProfileStop(int slot) override { profiler.ProfileStop(slot); }
    StateFile* States() override { return &stateFile; }
    void ShowMessage(const char* text, int frames) override;

private:
    std::deque<int> privateMessages;
    InputScript inputScript;
    std::unique_ptr<WavRecorder> recorder;
    bool recordingStarted = false;         // --record-audio: the file was begun by an earlier load
    bool traceStarted = false;             // --trace: the same for the trace
    bool frameHeld = false;                // a debugger holds the machine inside the frame
    FrameTexture* frameTexture = nullptr;  // the machine's, between its OpenVideo and CloseVideo
    // The picture on screen, kept apart from the frame texture, which a switch to or from full
    // screen makes anew (and empty): for --screenshot, screenshots, slot pictures and rewind.
    // It is copied from the picture the last rendered frame handed over only when wanted
    // (`handedPending`): that picture stays as it is until the next rendered frame, which
    // hands over a new one.
    struct HandedPicture {
        const uint8_t* pixels = nullptr;
        size_t pitch = 0;
        int width = 0, height = 0;
    };
    std::vector<uint16_t> keptPixels;
    HandedPicture handed;
    bool handedPending = false;
    bool pictureKept = false;  // a frame was rendered (or rewound to) since the load
    RewindBuffer rewind;
    bool rewinding = false;
    // While rewinding: the pictures of the frames after the point stepped back to, newest
    // first, and the next to show (rewindPictureCount: the point's own picture).
    std::vector<uint16_t> rewindPictures;
    size_t rewindPictureCount = 0;
    size_t rewindNext = 0;
    // Frames run again from a point for their pictures: the machine's host answers with the
    // frames' inputs and plays, records and shows nothing.
    bool replaying = false;
    RewindFrameInput replayInput{};
    uint16_t* replayPicture = nullptr;
    StateUndo undo;
    int64_t fastNextFrame = 0;         // counter value the next fast-forward frame may start at
    std::vector<int16_t> muteSamples;  // what fast-forward plays

    int TakePrivateMessage();
    bool ReleaseLoad();
    void RunEmulationLoop();
    bool LeaveLoop(int pumped);
    void StartTrace();
    void StopTrace();
    bool EmulateFrame();
    void RewindFrame();
    void ShowFrame();
    void WriteSilence();
    void StepBackOnePoint();
    void LimitFastForwardSpeed();
    void StartRewind();
    void CopyPictureToTexture(const uint16_t* pixels);
    static HandedPicture PictureOf(const FrameTexture* texture);
    static void CopyPicture(const HandedPicture& from, uint16_t* to);
    // The kept picture from now on is what was written into keptPixels.
    void PictureReplaced();
    void DrawStatusLines();
    void ApplyInputScript(int64_t frame);
    void WriteScreenshot(bool picture);
    bool SavePicture(const char* path, bool picture);
    void FinishRun();
};
