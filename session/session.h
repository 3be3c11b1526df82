#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/frame_texture.h"
#include "core/host.h"
#include "core/state_file.h"
#include "platform/settings.h"
#include "session/frame_pacing.h"
#include "session/input_script.h"
#include "session/movie_run.h"
#include "session/play_settings.h"
#include "session/profiler.h"
#include "session/rewind_buffer.h"
#include "session/run_options.h"
#include "session/screenshot.h"
#include "session/state_undo.h"

class Frontend;
class Machine;
class RomLoader;
class WavRecorder;
struct InputState;
struct RomSet;
enum class StopReason : uint8_t;

// Private messages of the session's queue, which the pumps drain. A pump answers None when
// nothing is queued and WindowClosed when no event can ever arrive.
enum class PrivateMessage : int {
    WindowClosed = -1,
    None = 0,
    Quit = 1152,
    Load = 1153,
    Unload = 1154,
};

// What every front end shares: the settings, the load sequence, the emulation loop with its
// frame pacing, status lines and input update, the play features, the exit actions of the
// command line, and the unload. It owns the running machine (with its ROM loader) and input
// state, and is the machine's Host; whatever needs a window, a sound card or a keyboard it asks of
// its Frontend. One thread runs it all.
//
// Its operations are written by concept: session_settings.cpp (Emulator.ini),
// load_sequence.cpp (command line, load, unload, the exit actions), frame_loop.cpp (the
// emulation loop, the pumps, status lines, input update and the picture on screen),
// play_features.cpp (fast-forward, rewind, screenshots, state slots and their undo),
// hotkeys.cpp and play_hotkeys.cpp (the keys of both), session.cpp (the machine's Host).
class Session : public Host {
public:
    explicit Session(Frontend& frontend);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- Settings (session_settings.cpp) ---

    // The settings file this session reads and writes (Emulator.ini in the current folder
    // unless the program chose another: platform/run_folders.h).
    void SetSettingsFile(std::string path) { settingsFile = std::move(path); }
    const std::string& SettingsFile() const { return settingsFile; }
    // The settings of Emulator.ini: FullMode, Sound and Frameskip of [Renderer], and the play
    // settings (whose defaults differ in a headless run: see PlaySettings).
    void ReadSettings(bool headless);
    // Writes them, keeping every other line of the file; false after a console line when
    // the file could not be written.
    bool WriteSettings();
    // At exit: the settings written, the state chunks released. False (exit status 1, after
    // a console line) when Emulator.ini could not be written.
    bool SaveSettings();

    // The largest picture in full screen: 0-3 640x480, 800x600, 1024x768, 1280x1024; any
    // other value (FULL_MODE_SCREEN, the default) the screen's own size.
    static constexpr int32_t FULL_MODE_SCREEN = -1;
    int32_t FullMode() const { return fullMode; }
    void SetFullMode(int32_t mode) { fullMode = mode; }
    bool SoundEnabled() const { return soundEnabled; }
    void SetSoundEnabled(bool on) { soundEnabled = on; }
    // -1 automatic, 0-9 a fixed row of the skip table.
    int32_t Frameskip() const { return pacing.frameskip; }
    void SetFrameskip(int32_t frameskip) { pacing.frameskip = frameskip; }
    // Fast-forward, rewind, screenshots, state undo and volume; after a change,
    // ApplyPlaySettings.
    PlaySettings& Play() { return play; }
    const PlaySettings& Play() const { return play; }

    // A romset's own settings (CFG/<romset>.ini beside its mapping file): its frame skip,
    // fast-forward limit and rewind, over the global ones from its load to its unload (a
    // front end keeps its own keys there too: the picture). Emulator.ini keeps the global
    // ones meanwhile. SetOwnSettings(true) makes the values in force the running romset's own
    // and writes the file; false removes it and brings the global ones back.
    bool OwnSettings() const { return globalWhileOwn.has_value(); }
    void SetOwnSettings(bool on);
    std::string OwnSettingsPath() const;
    // The own settings in force into their file; false after a console line.
    bool WriteOwnSettings();

    // --- Command line, load sequence and unload (load_sequence.cpp) ---

    // The command line: the input script, then the romset named, which the first Run
    // loads. False (exit status 2) when the script cannot be used; its console line is out.
    bool Start(const RunOptions& options);
    // The idle state and the emulation loop, until the program is to end.
    void Run();
    const RunOptions& Options() const { return options; }
    // 0, 1 when a romset named was not run or a write at the end of a run failed, 2 for a
    // bad command line.
    int ExitCode() const { return exitCode; }
    // Emulation loop iterations since the last load.
    int64_t FramesRun() const { return framesRun; }

    // The romset the next load loads (as its short name was given), and the folder searched
    // before every other ROM folder by the next loads (where a romset was dropped from);
    // empty: none.
    const std::string& RomSetName() const { return romSetName; }
    void SetRomSetName(const std::string& name) { romSetName = name.substr(0, MAX_TEXT); }
    const std::string& FirstRomDir() const { return firstRomDir; }
    void SetFirstRomDir(const std::string& folder) { firstRomDir = folder; }
    // A BIOS image that the loads run in place of the BIOS set where no ROM folder holds the
    // set (with a console line saying so); empty: none, the set's files are looked for as
    // always. velkor and velkor-run give the demo they have built in to a run in the user's
    // folders (session/run_folder.h); a portable run has none.
    void SetBuiltInBios(std::span<const uint8_t> image) { builtInBios = image; }
    // The demo BIOS the program has built in, in any run: found as a file in the BIOS's place
    // (a portable run's demo-roms), it loads without the warning of a file whose CRC-32 is not
    // the romset's.
    void SetOwnBios(std::span<const uint8_t> image) { ownBios = image; }
    // A ROM loader searching the folders the next load searches (the Load Rom dialog checks
    // the romsets with one).
    std::unique_ptr<RomLoader> MakeRomLoader();
    // The load sequence for RomSetName(); false after its console line, with everything it
    // made released. A load that succeeds makes the game active.
    bool LoadRomSet();
    // Whether romset `name` would load from the ROM folders the next load searches:
    // registered, every file of it found. Each missing file has its console line;
    // nothing of the running game changes.
    bool RomSetLoadable(const std::string& name);
    void Unload();
    // Leaving the loop as closing the window does.
    void CloseRunning();
    // Resume: the running game's state is kept at every unload and exit, in a file of its own
    // beside the slots (STATES/<romset>-resume.sta), and the next load of the romset goes on
    // from it (unless --load-slot names a slot). Off unless a front end turns it on.
    static constexpr const char* RESUME_SUFFIX = "-resume.sta";
    void SetResume(bool on) { resume = on; }
    std::string ResumePath() const;
    // The program is to end: the loop leaves at its next pump, and a wait for sound room
    // gives up. A signal that asks the program to end (platform/process_signals.h) does the
    // same, taken by the next pump.
    void RequestQuit();
    bool QuitRequested() const { return quitRequested; }
    // For a wait inside the loop that watches for it.
    const bool* QuitFlag() const { return &quitRequested; }

    // A romset was asked for or runs (from the load message until the unload).
    bool GameActive() const { return gameActive; }
    // The loop runs a loaded romset; an unload message ends it.
    bool Running() const { return running; }
    // The machine of the current load, or null; the romset last looked for (it stays after
    // the unload), or null.
    Machine* LoadedMachine() const { return machine.get(); }
    const RomSet* CurrentRomSet() const { return romSet; }
    InputState* Input() const { return input.get(); }

    // --- The emulation loop (frame_loop.cpp) ---

    bool Fullscreen() const { return fullscreen; }
    void ToggleFullscreen();
    // Game > Reset and its hotkey: the machine reset, said on screen (a debugger holding it
    // holds it again at the first instruction).
    void ResetMachine();
    bool Throttle() const { return throttle; }
    void SetThrottle(bool on) { throttle = on; }
    bool ShowFps() const { return showFps; }
    void SetShowFps(bool on) { showFps = on; }
    // The input ports from the polled devices, then the hotkeys; once per frame.
    void UpdateInput();
    bool ShouldSkipFrame();
    // The on-screen message and the rendered frames it has left.
    const std::string& Message() const { return message; }
    int32_t MessageFrames() const { return messageFrames; }
    // The state slot of the hotkeys and of the menu's last save or load.
    int32_t StateSlot() const { return stateSlot; }
    void SetStateSlot(int32_t slot) { stateSlot = slot; }
    // The picture on screen: the last rendered frame (or the one rewound to), 320x240 RGB565,
    // black before the first.
    const uint16_t* Picture();

    void PostPrivateMessage(PrivateMessage message);
    PrivateMessage PumpMessagesWait();
    PrivateMessage PumpMessages();
    // For a front end that lets its window system run inside a machine operation (the wait
    // for sound room): the private messages that arrived are taken but not acted on, except
    // that an unload still ends `Running` and a quit is still requested.
    void ConsumePrivateMessages();

    // --- Play features (play_features.cpp) ---

    // Fast-forward: no wait for the sound card, the speed held to the limit of the play
    // settings while the throttle is on, the sound muted (a window's title says so).
    bool FastForwarding() const { return fastForwardHeld || fastForwardToggled; }
    bool FastForwardToggled() const { return fastForwardToggled; }
    void SetFastForwardToggle(bool on) { fastForwardToggled = on; }
    // The sound output waits for room (writing stream 0): the throttle is on and neither
    // fast-forward nor anything else runs the loop at its own pace.
    bool AudioPaced() const { return throttle && !FastForwarding(); }
    // A debugger holds the machine inside a frame.
    bool FrameHeld() const { return frameHeld; }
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
    void MachineReplaced();
    // The debugger's Step Back (to the state before the last instruction) and Reverse
    // Continue (to the last breakpoint or watchpoint hit), while a frame is held: from the
    // newest rewind point, what ran since is run again exactly. False, with why in `why`,
    // when the rewind history cannot say.
    bool StepBackInstruction(std::string& why);
    bool ReverseContinue(std::string& why);
    bool UndoSaveState();

    // --- Input movies (session_movies.cpp, session/movie_run.h) ---

    // Recording from power-on, and playing, start the romset anew (the movie's, for playing)
    // unless it has just been loaded for the movie; recording from now starts at the frame the
    // machine is at. While a movie runs every frame is drawn and its sound mixed, whatever
    // frame skip, fast-forward and the sound switch say, so that the machine goes the same way
    // on every playback; played, the recorded ports stand for the controls. PlayMovie is false,
    // after a console line, when the file is not a movie that can be played.
    void RecordMovie(const std::string& path, bool fromPowerOn);
    bool PlayMovie(const std::string& path);
    // Ends the movie: a recording is written (false after a console line when it could not be).
    bool StopMovie();
    MovieRun::Mode MovieMode() const { return movie.GetMode(); }

    // --- The machine's Host (session.cpp) ---

    FrameTexture* CreateFrameTexture(int width, int height, TextureFormat format) override;
    void ReleaseFrameTexture(FrameTexture* texture) override;
    void DrawFrame(FrameTexture* texture) override;
    int32_t FrameSkip() const override;
    int32_t SkipLevel() const override;
    int32_t CreateSoundStream(int stream, int pan) override;
    void ReleaseSoundStream(int stream) override;
    void SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) override;
    void WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) override;
    uint8_t InputPort(int port) override;
    void ProfileStart(int slot, const char* name) override { profiler.ProfileStart(slot, name); }
    void ProfileStop(int slot) override { profiler.ProfileStop(slot); }
    StateFile* States() override { return &stateFile; }
    const StateFile* States() const { return &stateFile; }
    void ShowMessage(const char* text, int frames) override;
    // NVDATA/<romset>.DAT (core/nvram.h).
    void ReadNvram(const char* romSetShortName, uint8_t* memory, uint32_t size) override;
    bool WriteNvram(const char* romSetShortName, const uint8_t* memory, uint32_t size) override;
    // Standard error, then the front end.
    void ConsoleLine(const char* line) override;
    void LocalTime(std::tm& out) override;  // the front end's

private:
    // Tests reach the state of a running loop through it (tests/session_probe.h).
    friend struct SessionProbe;

    // The longest romset name and message kept: what the fixed text buffers always held.
    static constexpr size_t MAX_TEXT = 255;
    static constexpr size_t PICTURE_BYTES = PICTURE_PIXELS * 2;

    // Settings.
    int32_t fullMode = FULL_MODE_SCREEN;
    bool soundEnabled = true;
    PlaySettings play;
    PlaySettings playAsRead;  // what the settings file held: only changes are written back

    // The run and its load.
    Frontend& frontend;
    RunOptions options;
    int exitCode = 0;
    std::string romSetName;
    std::string firstRomDir;
    std::span<const uint8_t> builtInBios;
    std::span<const uint8_t> ownBios;
    bool gameActive = false;
    bool running = false;
    bool quitRequested = false;
    const RomSet* romSet = nullptr;
    std::unique_ptr<Machine> machine;  // with the ROM loader of its load
    StateFile stateFile;
    // Per load, beside the machine: the input state and one frame of silence.
    std::unique_ptr<InputState> input;
    std::vector<uint8_t> silenceBlock;
    int32_t sampleRate = 44100;
    std::unique_ptr<WavRecorder> recorder;
    bool recordingStarted = false;  // --record-audio: the file was begun by an earlier load
    bool recordingFailed = false;   // and a write of it failed: the recording is over
    bool traceStarted = false;      // --trace: the same for the trace

    // The loop.
    std::deque<PrivateMessage> privateMessages;
    bool leaveSignalTaken = false;
    InputScript inputScript;
    Profiler profiler;
    FramePacing pacing;  // holds frameskip
    int64_t framesRun = 0;
    bool frameHeld = false;  // a debugger holds the machine inside the frame
    uint64_t stopsTold = 0;  // the debugger's stops told to the front end
    std::string heldShown;   // what the picture shown while held says
    // For running again what ran since the newest rewind point: the debugger's instruction
    // count at the point (NO_COUNT: not known), and the ports the frame under way began with.
    static constexpr uint64_t NO_COUNT = ~0ull;
    uint64_t instructionsAtPoint = NO_COUNT;
    uint8_t framePorts[8] = {};
    static constexpr int HELD_LINE_Y = 228;  // where the screen says what holds the machine
    bool fullscreen = false;
    bool throttle = false;
    bool showFps = false;
    int32_t stateSlot = 0;
    std::string message;
    int32_t messageFrames = 0;
    FrameTexture* frameTexture = nullptr;  // the machine's, between its OpenVideo and CloseVideo
    // The picture on screen, kept apart from the frame texture, which a switch to or from full
    // screen makes anew (and empty): for --screenshot, screenshots, slot pictures and rewind.
    // It is copied from the picture the last rendered frame handed over only when wanted
    // (`handedPending`): that picture stays as it is until the next rendered frame, which
    // hands over a new one.
    std::vector<uint16_t> keptPixels;
    PictureRows handed;  // the picture the frame texture holds, in the texture or the machine
    bool handedPending = false;
    bool pictureKept = false;  // a frame was rendered (or rewound to) since the load

    // The hotkeys in this update (held, pressed since the last), and the confirmation the
    // message on screen asks for, if any.
    struct HotkeyState {
        bool held = false, pressed = false;
    };
    HotkeyState hotkeys[HOTKEY_COUNT];
    enum class Prompt { None, Load, Save } prompt = Prompt::None;
    std::string messageHint;  // drawn under the message while it shows
    void ShowPrompt(Prompt which, const char* what);
    bool muted = false;
    bool resume = false;
    struct GameSettings {
        int32_t frameskip, fastForwardLimit;
        bool rewindEnabled;
        int32_t rewindMegabytes;
    };
    std::string settingsFile = SETTINGS_FILE_NAME;
    std::optional<GameSettings> globalWhileOwn;  // the global values, while a romset's own are in force
    GameSettings CurrentGameSettings() const;
    static void ApplyGameSettings(const GameSettings& values, PlaySettings& to, int32_t& frameskip);
    void ReadOwnSettings();
    void LeaveOwnSettings();
    void Resume();
    // The machine's frames run since the load, and the game's speed measured from them.
    int64_t framesEmulated = 0;
    struct GameSpeed {
        int64_t since = 0;  // counter value of the last measure
        int64_t framesThen = 0;
        double framesPerSecond = 0, percent = 0;
    } gameSpeed;
    void MeasureGameSpeed();

    // Play features.
    bool fastForwardHeld = false;      // the hotkey, this update
    bool fastForwardToggled = false;   // the menu's switch
    int64_t fastNextFrame = 0;         // counter value the next fast-forward frame may start at
    std::vector<int16_t> muteSamples;  // what fast-forward plays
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
    // Run-ahead: the machine's state before the frames run ahead (a mark, which keeps what they
    // write), and the picture they end with, which is shown (aheadShown) in place of the
    // frame's own.
    StateMark aheadMark;
    std::vector<uint16_t> aheadPicture;
    bool aheadShown = false;
    bool RunAgainTo(uint64_t count, StopReason reason, std::vector<uint64_t>* hits, std::string& why);
    bool RunFramesAgain(const std::vector<RewindFrameInput>& frames, bool record,
                        uint16_t* pictures = nullptr);
    void RecordFrame(const RewindFrameInput& ran, const uint16_t* picture);
    StateUndo undo;

    // Input movies.
    MovieRun movie;
    // What the next load begins: the command line's movie at the first, a menu's after.
    struct MovieRequest {
        std::string path;
        bool record = false;
        bool fromPowerOn = true;
        Movie played;  // read, for playing
    };
    std::unique_ptr<MovieRequest> movieRequest;
    uint8_t moviePorts[MOVIE_PORTS] = {};  // the played frame's
    bool sramFromMovie = false;            // this load's SRAM is a played movie's

    // Load sequence, in its order.
    bool MakeMachine();
    bool LoadRomsInto(RomLoader& loader, const RomSet* set);
    bool LoadRoms();
    void ResetForLoad();
    bool OpenOutputs();
    void StartRecording();
    void RecordingFailed();
    bool OpenInput();
    bool StartMachine();
    // Memory for the load could not be had: its line, and what the load made released.
    bool LoadShortOfMemory();
    void LoadSymbolsBesideRoms();
    void StartLoop();
    bool ReleaseLoad();
    void StartTrace();
    bool StopTrace();
    void TraceFrame(int64_t frame);
    void BeginMovie();
    void FinishRun();
    void LeaveOutOfMemory();

    // Loop.
    PrivateMessage TakePrivateMessage();
    void RunEmulationLoop();
    bool LeaveLoop(PrivateMessage pumped);
    bool ReplacementLoadable();
    bool EmulateFrame();
    void TakeRewindPoint(bool rendered);
    void ShowFrame();
    void WriteSilence();
    void DrawStatusLines(bool counted = true);
    void WhileHeld();
    void ApplyInputScript(int64_t frame);
    // The emulator's own keys, from the input state after its poll (key edges against the
    // previous update): pause and single step, reset, the FPS and profiling lines, the
    // throttle, state slots with a confirming second press to load or save, frame skip and
    // the full-screen switch. Only the left Ctrl and Alt keys count.
    void HandleHotkeys();
    // The keys beside those, as PlaySettings maps them: fast-forward while held, rewind while
    // held, a screenshot on the press, mute and the volume, the menu bar and the menu. A
    // control that a game control is mapped to stays the game's: these hotkeys on it do
    // nothing.
    void HandlePlayHotkeys();
    // Every hotkey's binding as it is in this update, into `hotkeys`.
    void ReadHotkeys();
    // Before the port update: the keys pressed with a hotkey's modifier stay the hotkeys'.
    void TakeHotkeyKeys();
    void SetMuted(bool on);
    // The volume handed to the front end: none while muted.
    void ApplyVolume();
    static PictureRows PictureOf(const FrameTexture* texture);
    // The kept picture from now on is what was written into keptPixels.
    void PictureReplaced();

    // Play features.
    void RewindFrame();
    void StepBackOnePoint();
    bool RunsAhead() const;
    void RunAhead();
    void LimitFastForwardSpeed();
    void StartRewind();
    void RewindMemoryShort();
    void CopyPictureToTexture(const uint16_t* pixels);
    void WriteScreenshot(bool picture);
    bool SavePicture(const char* path, bool picture);
    bool SaveSlot(int slot);

    // Input movies.
    void MovieFrameStarts();
    void ResetBoard();
    void MovieFrameEnded();
    bool MovieAtEnd();
};
