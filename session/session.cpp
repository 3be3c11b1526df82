#include "session/session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/machine.h"
#include "core/machine_alloc.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "debug/debugger.h"
#include "host/platform/clock.h"
#include "host/platform/directories.h"
#include "host/platform/settings.h"
#include "session/frontend.h"
#include "session/hotkeys.h"
#include "session/input_mapping.h"
#include "session/input_state.h"
#include "session/play_hotkeys.h"
#include "session/port_update.h"
#include "session/screenshot.h"
#include "session/state_slots.h"
#include "session/wav_recorder.h"

namespace {

constexpr const char* IDLE_TITLE = "Velkor System Emulator";

// Full-screen resolutions by fullMode 0-3.
constexpr int FULL_MODES[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

constexpr size_t PICTURE_PIXELS = static_cast<size_t>(SCREENSHOT_WIDTH) * SCREENSHOT_HEIGHT;
constexpr size_t PICTURE_BYTES = PICTURE_PIXELS * 2;

// Frames between two points of the rewind buffer: each point costs a whole snapshot and a
// comparison with the one before (6 to 8 ms for this board, with the caches it empties), so
// one every frame would cost half the frame time; one every eighth costs about a twentieth.
// The frames in between are run again from the point to show them while rewinding.
constexpr int REWIND_INTERVAL = 8;

uint64_t RewindBudget(const PlaySettings& play) { return static_cast<uint64_t>(play.rewindMegabytes) << 20; }

// `folder` (where a dropped romset lies) before every other ROM folder of this load.
void SearchFirst(RomLoader& loader, const std::string& folder) {
    std::vector<std::string> folders = {folder};
    for (const char* dir : loader.romDirs) folders.emplace_back(dir);
    folders.push_back(loader.extraRomDir);
    loader.folders = std::move(folders);
}

}  // namespace

Session::Session(Frontend& owner) : frontend(owner), keptPixels(PICTURE_PIXELS, 0) {
    profiler.ticksPerMs = static_cast<double>(PerformanceFrequency()) * 0.001;
}

Session::~Session() {
    if (machine) ReleaseLoad();
}

void Session::ReadSettings(bool headless) {
    // Something there that cannot be read (a FIFO would block) reads as no settings at all.
    if (const char* problem = ProfileFileProblem()) ReportReadFailure(SETTINGS_FILE, problem);
    // Kept as read: a value outside 0-3 means the screen's own size.
    fullMode = GetProfileInt("Renderer", "FullMode", FULL_MODE_SCREEN);
    soundEnabled = GetProfileInt("Renderer", "Sound", 1) != 0;
    // The skip table has rows 0..9 only; anything else from the file is brought into range.
    pacing.frameskip = std::clamp(GetProfileInt("Renderer", "Frameskip", -1), -1, 9);
    play.Read(headless);
    playAsRead = play;
}

bool Session::Start(const RunOptions& opts) {
    options = opts;
    if (!options.inputScript.empty() && !inputScript.Load(options.inputScript.c_str())) {
        exitCode = 2;
        return false;
    }
    // The romset named on the command line goes through the load sequence, which reports
    // a name that is not registered.
    gameActive = 0;
    if (!options.romSet.empty()) {
        // A match keeps the registered spelling of the short name, whatever case was typed.
        romSet = FindRomSet(options.romSet.c_str());
        const char* name = romSet ? romSet->shortName : options.romSet.c_str();
        std::snprintf(romSetName, sizeof romSetName, "%s", name);
        gameActive = 1;
    }
    return true;
}

void Session::Run() {
    for (;;) {
        if (gameActive == 0) {
            // Scripts never hang: with a frame count and nothing running, leave at once. Leaving
            // from the idle state, the screen is black, and so is the picture asked for.
            if (options.frames > 0) {
                exitCode = 1;
                WriteScreenshot(false);
                return;
            }
            int message = PumpMessagesWait();
            if (message == WM_EMU_QUIT || message == -1) {
                WriteScreenshot(false);
                return;
            }
            if (message == WM_EMU_LOAD) gameActive = 1;
            continue;
        }
        frontend.LoadBegins();
        const bool loaded = LoadRomSet();
        frontend.LoadEnds(loaded);
        if (!loaded) {
            gameActive = 0;
            continue;
        }
        if (options.loadSlot >= 0) LoadState(options.loadSlot);
        StartTrace();
        RunEmulationLoop();
        if (quitRequested) return;
    }
}

bool Session::LoadRomSet() {
    romSet = FindRomSet(romSetName);
    if (!romSet) {
        ConsoleMessage("Unable to find driver for %s", romSetName);
        return false;
    }
    machine.reset(CreateMachine(romSet->machineName));
    if (!machine) {
        ConsoleMessage("Unable to find machine %s", romSet->machineName);
        return false;
    }
    romLoader = std::make_unique<RomLoader>(options.romDir);
    if (!firstRomDir.empty()) SearchFirst(*romLoader, firstRomDir);
    machine->romLoader = romLoader.get();
    if (!romLoader->LoadRomSet(romSet->shortName)) return ReleaseLoad();

    frontend.SetTitle(romSet->description);
    if (romSet->warningText) frontend.ShowWarning(romSet->warningText);

    input = std::make_unique<InputState>();

    fullscreen = 0;
    sampleRate = 44100;
    throttle = options.unthrottled ? 0 : 1;
    showFps = 0;
    profiler.showProfile = 0;
    pacing.Restart();

    const int width = static_cast<int>(romSet->screenWidth);
    const int height = static_cast<int>(romSet->screenHeight);
    frontend.ResizeScreen(width, height);

    stateFile.Begin(romSet->shortName);
    stateSlot = 1;
    messageFrames = 0;

    machine->romSet = romSet;

    if (!frontend.OpenVideo(width, height)) {
        ConsoleMessage("Unable to initialize video subsystem");
        return ReleaseLoad();
    }
    if (!frontend.OpenAudio(5, sampleRate, romSet->frameRate)) {
        ConsoleMessage("Unable to initialize audio subsystem");
        return ReleaseLoad();
    }
    frontend.SetVolume(play.volume);
    // One recording for the whole run: a later load continues the file the first one began.
    if (!options.recordAudio.empty()) {
        recorder = std::make_unique<WavRecorder>();
        const char* path = options.recordAudio.c_str();
        const uint32_t rate = static_cast<uint32_t>(sampleRate);
        if (recordingStarted ? recorder->Resume(path, rate) : recorder->Open(path, rate)) {
            recordingStarted = true;
        } else {
            recorder.reset();
            ConsoleMessage("Unable to write the audio recording %s", path);
        }
    }
    input->portTable = romSet->inputPorts;
    input->romSet = romSet;
    if (!frontend.OpenInput(*input)) {
        ConsoleMessage("Unable to initialize input subsystem");
        return ReleaseLoad();
    }
    std::memset(input->analogSelected, 0, sizeof input->analogSelected);
    ReadInputMapping(input.get());
    machine->host = this;

    machine->Init();
    machine->OpenVideo();
    int32_t samples = machine->OpenSound();
    silenceBlock.assign(static_cast<size_t>(std::max(0, samples)) * 2, 0);

    if (romSet->initHook) romSet->initHook(machine.get());

    framesRun = 0;
    frameHeld = false;
    std::fill(keptPixels.begin(), keptPixels.end(), 0);  // nothing rendered yet for this romset
    handed = {};
    handedPending = false;
    pictureKept = false;
    fastForwardToggled = 0;
    rewinding = false;
    undo.Clear();
    StartRewind();
    ApplyInputScript(1);
    UpdateInput();

    quitRequested = 0;
    machine->paused = 0;
    machine->stepOnce = 0;
    profiler.Restart();
    running = 1;
    return true;
}

// Releases whatever an abandoned load had made, in the unload's order; always false, for the
// caller to return.
bool Session::ReleaseLoad() {
    rewind.Stop();
    undo.Clear();
    handed = {};  // it lies in the machine's memory
    handedPending = false;
    recorder.reset();
    frontend.CloseAudio();
    if (input) frontend.CloseInput(*input);
    input.reset();
    romLoader.reset();
    machine.reset();
    frontend.CloseVideo();
    silenceBlock.clear();
    MachineFreeAll();
    return false;
}

// --trace: the run's frames, from the first load's on; a later load goes on in the same file.
void Session::StartTrace() {
    if (options.trace.empty()) return;
    Debugger* debugger = machine->Debug();
    if (debugger && debugger->StartTrace(options.trace.c_str(), traceStarted)) {
        traceStarted = true;
        return;
    }
    ConsoleMessage("Unable to write the trace %s: %s", options.trace.c_str(),
                   debugger ? std::strerror(errno) : "the machine has no debugger");
}

void Session::StopTrace() {
    Debugger* debugger = traceStarted ? machine->Debug() : nullptr;
    std::string failure;
    if (debugger && !debugger->StopTrace(failure))
        ConsoleMessage("Unable to write the trace %s: %s", options.trace.c_str(), failure.c_str());
}

// After an unload or a quit, true: the loop ends.
bool Session::LeaveLoop(int pumped) {
    if (pumped == WM_EMU_QUIT || pumped == -1 || quitRequested) {
        CloseRunning();
        return true;
    }
    if (pumped == WM_EMU_UNLOAD || !running) {
        Unload();
        return true;
    }
    return false;
}

void Session::RunEmulationLoop() {
    for (;;) {
        const bool rewound = rewinding;
        if (rewound) {
            RewindFrame();
        } else if (!EmulateFrame()) {
            // A debugger holds the machine inside the frame: the rest of the frame (its
            // picture, sound and input) waits until it lets go; the window system runs.
            if (LeaveLoop(frontend.ProcessEvents(true) ? TakePrivateMessage() : -1)) return;
            continue;
        }
        ++framesRun;

        ApplyInputScript(framesRun + 1);
        UpdateInput();
        if (romSet->frameHook && !machine->paused && !rewound) romSet->frameHook(machine.get());

        if (options.frames > 0 && framesRun >= options.frames) {
            CloseRunning();
            return;
        }
        if (FastForwarding())
            LimitFastForwardSpeed();
        else
            fastNextFrame = 0;
        if (LeaveLoop(PumpMessages())) return;
    }
}

// One frame of the machine: run (unless paused), render or skip, its sound; then a point of
// the rewind buffer when one is due. False, with nothing more done, while a debugger holds
// the machine inside the frame.
bool Session::EmulateFrame() {
    uint8_t wasPaused = machine->paused;
    if (machine->stepOnce) machine->paused = 0;
    const bool run = !machine->paused;
    if (run) {
        ProfileStart(8, "");
        frameHeld = !machine->RunFrame();
        ProfileStop(8);
        if (frameHeld) {
            machine->paused = wasPaused;
            return false;
        }
    }

    const bool rendered = !ShouldSkipFrame();
    if (!rendered) {
        machine->SkipFrame();
    } else {
        machine->RenderFrame();
        ShowFrame();
    }

    if (soundEnabled) {
        machine->UpdateSound();
    } else if (throttle) {
        WriteSilence();
    }
    if (machine->stepOnce) machine->paused = wasPaused;
    machine->stepOnce = 0;
    if (run && rewind.Active()) {
        RewindFrameInput ran{};
        std::memcpy(ran.ports, input->ports, sizeof ran.ports);
        ran.frameskip = static_cast<int8_t>(pacing.frameskip);
        ran.skipLevel = static_cast<int8_t>(pacing.skipLevel);
        ran.rendered = rendered;
        ran.sound = soundEnabled != 0;
        if (rewind.FrameRun(ran)) rewind.TakePoint(*machine, Picture());
    }
    return true;
}

// One iteration going back, showing one picture: those of the frames after the point
// stepped back to, newest first, then the point's own; then the next step back. So it goes
// back as fast as it went forward. It writes silence, which paces it as a frame would.
void Session::RewindFrame() {
    if (rewindNext > rewindPictureCount) StepBackOnePoint();
    if (rewindNext < rewindPictureCount) {
        CopyPictureToTexture(&rewindPictures[rewindNext * PICTURE_PIXELS]);
    } else {
        CopyPictureToTexture(keptPixels.data());
    }
    if (rewindNext <= rewindPictureCount) ++rewindNext;
    machine->stepOnce = 0;

    if (frameTexture) frontend.DrawFrame(frameTexture);
    ShowFrame();
    WriteSilence();
}

// The status lines over the drawn frame (their drawing not counted as the frame's), then the
// frame shown.
void Session::ShowFrame() {
    profiler.timers[0].stop = PerformanceCounter();
    DrawStatusLines();
    profiler.timers[0].start = PerformanceCounter();
    frontend.EndFrame();
}

// A frame of silence on both streams, which paces the loop as a frame of sound would.
void Session::WriteSilence() {
    const auto bytes = static_cast<int32_t>(silenceBlock.size());
    frontend.WriteSoundStream(0, silenceBlock.data(), bytes);
    frontend.WriteSoundStream(1, silenceBlock.data(), bytes);
}

// Back to the point before, exactly; the frames from it to where the machine was are run
// again, with their inputs, for their pictures only (nothing is played or recorded), and
// the point is loaded once more.
void Session::StepBackOnePoint() {
    std::vector<RewindFrameInput> after;
    if (!rewind.StepBack(*machine, keptPixels.data(), after)) return;
    PictureReplaced();
    rewindNext = 0;
    rewindPictureCount = 0;
    const size_t count = after.empty() ? 0 : after.size() - 1;  // the last is where it came from
    if (count == 0) return;
    rewindPictures.resize(count * PICTURE_PIXELS);
    const uint8_t wasPaused = machine->paused;
    machine->paused = 0;  // a paused machine draws nothing
    replaying = true;
    Debugger* debugger = machine->MadeDebugger();  // these frames ran once already
    if (debugger) debugger->SetQuiet(true);
    const uint16_t* previous = keptPixels.data();
    for (size_t i = 0; i < count; ++i) {
        uint16_t* picture = &rewindPictures[(count - 1 - i) * PICTURE_PIXELS];
        std::memcpy(picture, previous, PICTURE_BYTES);  // a skipped frame shows the one before
        replayInput = after[i];
        replayPicture = picture;
        machine->RunFrame();
        if (after[i].rendered)
            machine->RenderFrame();
        else
            machine->SkipFrame();
        if (after[i].sound) machine->UpdateSound();
        previous = picture;
    }
    if (debugger) debugger->SetQuiet(false);
    replaying = false;
    replayPicture = nullptr;
    machine->paused = wasPaused;
    if (!rewind.ReloadNewest(*machine)) {
        rewind.Stop();
        rewinding = false;
        return;
    }
    rewindPictureCount = count;
}

// A picture into the frame texture, as the frame that made it had left it there, and as the
// picture it hands over (a front end that shows the machine's own reads it there).
void Session::CopyPictureToTexture(const uint16_t* pixels) {
    if (!frameTexture || frameTexture->format != TextureFormat::R5G6B5) return;
    frameTexture->source = pixels;
    frameTexture->sourcePitch = SCREENSHOT_WIDTH * 2;
    if (!frameTexture->storage) return;
    const int w = std::min(frameTexture->pictureWidth, SCREENSHOT_WIDTH);
    const int h = std::min(frameTexture->pictureHeight, SCREENSHOT_HEIGHT);
    auto* target = static_cast<uint16_t*>(frameTexture->storage);
    for (int y = 0; y < h; ++y)
        std::memcpy(target + static_cast<size_t>(y) * frameTexture->width,
                    pixels + static_cast<size_t>(y) * SCREENSHOT_WIDTH,
                    static_cast<size_t>(std::max(w, 0)) * 2);
}

// While the throttle is on, fast-forward runs at most the speed limit's multiple of the
// romset's rate (the sound card no longer paces it); a late frame is not made up for by
// more than a few fast ones.
void Session::LimitFastForwardSpeed() {
    const int32_t limit = play.fastForwardLimit;
    if (!throttle || limit <= 0 || !romSet || romSet->frameRate <= 0) {
        fastNextFrame = 0;
        return;
    }
    const double frequency = static_cast<double>(PerformanceFrequency());
    const auto period = static_cast<int64_t>(frequency / (romSet->frameRate * limit));
    const int64_t now = PerformanceCounter();
    if (fastNextFrame == 0 || now - fastNextFrame > 4 * period) fastNextFrame = now;
    fastNextFrame += period;
    const int64_t ahead = fastNextFrame - now;
    if (ahead > 0 && frequency > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(ahead) / frequency));
}

void Session::SetFastForwardToggle(bool on) { fastForwardToggled = on ? 1 : 0; }

void Session::SetRewinding(bool on) {
    on = on && rewind.Active() && !frameHeld;  // the rewind buffer's points lie between frames
    if (on && !rewinding) {
        rewindPictureCount = 0;
        rewindNext = 1;  // the first step back at once
    }
    // Playing on from the point: the frame texture as that point's frame had left it.
    if (!on && rewinding) CopyPictureToTexture(keptPixels.data());
    rewinding = on;
}

// A new rewind buffer for the loaded machine, as the play settings say, with its first point
// at the start.
void Session::StartRewind() {
    rewind.Stop();
    rewinding = false;
    if (!machine || !play.rewindEnabled) return;
    const uint64_t budget = RewindBudget(play);
    if (!rewind.Start(*machine, PICTURE_BYTES, budget, REWIND_INTERVAL)) {
        if (machine->SnapshotSize() != 0)
            ConsoleMessage("Rewind is off: %d MB do not hold two states of this machine",
                           play.rewindMegabytes);
        return;
    }
    rewind.TakePoint(*machine, Picture());
}

void Session::ApplyPlaySettings() {
    frontend.SetVolume(play.volume);
    if (!machine || !running) return;
    const uint64_t budget = RewindBudget(play);
    const bool unchanged =
        play.rewindEnabled == rewind.Active() && (!rewind.Active() || rewind.Budget() == budget);
    if (!unchanged) StartRewind();
}

bool Session::TakeScreenshot() {
    if (!romSet) return false;
    char text[256];
    if (!CreateDirectory(SCREENSHOTS_FOLDER)) {
        std::snprintf(text, sizeof text, "Screenshot not saved: cannot make the folder %s",
                      SCREENSHOTS_FOLDER);
        ShowMessage(text, 120);
        return false;
    }
    std::tm now{};
    LocalTime(now);
    const std::string path = NewScreenshotPath(romSet->shortName, now);
    const bool saved = SavePicture(path.c_str(), true);
    std::snprintf(text, sizeof text, saved ? "Screenshot saved: %s" : "Screenshot not saved: cannot write %s",
                  path.c_str());
    ShowMessage(text, 120);
    return saved;
}

bool Session::SaveState(int slot) {
    char path[256];
    if (!machine || !StateFilePath(stateFile.romSetShortName, slot, path)) return false;
    const std::string picturePath = StatePicturePath(path);
    undo.BeforeSave({path, picturePath});
    const bool saved = stateFile.Save(slot);
    undo.AfterSave(saved);
    if (!saved) return false;
    // The slot's picture is only ever the one of this state: one that cannot be written
    // leaves none rather than an older one.
    if (!SavePicture(picturePath.c_str(), true)) std::remove(picturePath.c_str());
    return true;
}

StateLoadResult Session::LoadState(int slot) {
    if (!machine) return StateLoadResult::Empty;
    undo.BeforeLoad(*machine, Picture(), PICTURE_BYTES);
    const StateLoadResult result = stateFile.Load(slot);
    undo.AfterLoad(result == StateLoadResult::Loaded);
    if (result == StateLoadResult::Loaded) rewind.MachineChanged();
    return result;
}

bool Session::UndoLoadState() {
    const bool undone = machine && undo.UndoLoad(*machine, keptPixels.data());
    if (undone) {
        PictureReplaced();
        CopyPictureToTexture(keptPixels.data());
        rewind.MachineChanged();
    }
    ShowMessage(undone ? "Load State undone" : "No state load to undo", 120);
    return undone;
}

bool Session::UndoSaveState() {
    const bool had = undo.CanUndoSave();
    const bool undone = undo.UndoSave();
    ShowMessage(undone ? "Save State undone"
                : had  ? "Save State not undone: a file could not be put back"
                       : "No state save to undo",
                120);
    return undone;
}

// The FPS line, the profiling lines and the message, on a rendered frame.
void Session::DrawStatusLines() {
    char line[256];
    const double ms = profiler.ProfileMs(0);
    if (showFps) {
        std::snprintf(line, sizeof line, "FPS: %.02lf (%.02lfms) %s%s A %.02lf F %d%d", 1000.0 / ms, ms, "",
                      throttle ? "L" : "", pacing.measuredRate, pacing.frameskip, pacing.skipLevel);
        frontend.DrawText(line, 0, 0);
    }
    if (profiler.showProfile) {
        for (int slot = 0; slot < 8; ++slot) {
            ProfileTimer& timer = profiler.timers[slot];
            if (!timer.name) continue;
            std::snprintf(line, sizeof line, "%s: %.02lfms", timer.name, profiler.ProfileMs(slot));
            frontend.DrawText(line, 0, 15 * slot);
            timer.name = nullptr;
        }
    }
    if (messageFrames != 0) {
        frontend.DrawText(message, 0, 0);
        --messageFrames;
    }
}

void Session::ApplyInputScript(int64_t frame) {
    inputScript.Apply(frame, [this](uint8_t key, bool pressed) { frontend.KeyEvent(key, pressed); });
}

void Session::UpdateInput() {
    if (!input) return;
    frontend.PollInput(*input);
    UpdatePorts(*input);
    if (machine) {
        HandleHotkeys(*this);
        HandlePlayHotkeys(*this);
    }
    std::memcpy(input->keysPrevious, input->keys, sizeof input->keys);
}

bool Session::ShouldSkipFrame() {
    return pacing.ShouldSkipFrame(romSet ? romSet->frameRate : 60.0, profiler);
}

// --screenshot: the kept picture when `picture` and a frame was rendered, else black. A
// failure has its console line and leaves the exit status as it is: the run itself went well.
void Session::WriteScreenshot(bool picture) {
    if (!options.screenshot.empty()) SavePicture(options.screenshot.c_str(), picture);
}

// The kept picture as a PNG when `picture` and a frame was rendered, else black.
bool Session::SavePicture(const char* path, bool picture) {
    Picture();
    FrameTexture kept;
    kept.width = kept.pictureWidth = SCREENSHOT_WIDTH;
    kept.height = kept.pictureHeight = SCREENSHOT_HEIGHT;
    kept.storage = keptPixels.data();
    return SaveScreenshot(picture && pictureKept ? &kept : nullptr, path);
}

// The end of a run, whether the program quits or the romset is unloaded: the exit actions of
// the command line, then the machine closes its output and keeps its NVRAM. A state or NVRAM
// write that fails here makes the exit status 1.
void Session::FinishRun() {
    StopTrace();
    bool written = options.exitSaveSlot < 0 || SaveState(options.exitSaveSlot);
    // Black when no frame was rendered since the load.
    WriteScreenshot(true);
    machine->CloseVideo();
    machine->CloseSound();
    written = machine->SaveNvram() && written;
    if (!written) exitCode = 1;
}

void Session::CloseRunning() {
    FinishRun();
    quitRequested = 1;
}

void Session::Unload() {
    FinishRun();
    ReleaseLoad();
    frontend.SetTitle(IDLE_TITLE);
    gameActive = 0;
}

bool Session::SaveSettings() {
    const bool written = WriteSettings();
    stateFile.Release();
    if (!written) exitCode = 1;
    return written;
}

bool Session::WriteSettings() {
    char fullModeText[32], frameskipText[32];
    std::snprintf(fullModeText, sizeof fullModeText, "%d", fullMode);
    std::snprintf(frameskipText, sizeof frameskipText, "%d", pacing.frameskip);
    std::string failure;
    const bool written =
        WriteProfileString("Renderer", "FullMode", fullModeText, SETTINGS_FILE, &failure) &&
        WriteProfileString("Renderer", "Sound", soundEnabled ? "1" : "0", SETTINGS_FILE, &failure) &&
        WriteProfileString("Renderer", "Frameskip", frameskipText, SETTINGS_FILE, &failure) &&
        play.WriteChanged(playAsRead, &failure);
    if (!written) {
        ReportWriteFailure(SETTINGS_FILE, failure.c_str());
        return false;
    }
    playAsRead = play;  // what the file holds now
    return true;
}

void Session::ShowMessage(const char* text, int frames) {
    std::snprintf(message, sizeof message, "%s", text ? text : "");
    messageFrames = frames;
}

void Session::ToggleFullscreen() {
    if (!machine || !romSet) return;
    fullscreen = !fullscreen;
    machine->CloseVideo();
    int width, height;
    if (fullscreen && fullMode >= 0 && fullMode <= 3) {
        width = FULL_MODES[fullMode][0];
        height = FULL_MODES[fullMode][1];
    } else if (fullscreen) {
        width = height = 0;
    } else {
        width = static_cast<int>(romSet->screenWidth);
        height = static_cast<int>(romSet->screenHeight);
    }
    frontend.SwitchScreen(fullscreen != 0, width, height);
    machine->OpenVideo();
}

void Session::ResetMachine() {
    if (!machine) return;
    machine->Reset();
    ShowMessage("Reset", 120);
}

void Session::PostPrivateMessage(int msg) { privateMessages.push_back(msg); }

// The oldest private message, or 0; an unload takes effect through `running` at once.
int Session::TakePrivateMessage() {
    if (privateMessages.empty()) return 0;
    int msg = privateMessages.front();
    privateMessages.pop_front();
    if (msg == WM_EMU_UNLOAD) running = 0;
    return msg;
}

int Session::PumpMessagesWait() {
    for (;;) {
        if (int msg = TakePrivateMessage()) return msg;
        if (!frontend.ProcessEvents(true)) return -1;
    }
}

int Session::PumpMessages() {
    frontend.ProcessEvents(false);
    return TakePrivateMessage();
}

void Session::ConsumePrivateMessages() {
    while (int msg = TakePrivateMessage())
        if (msg == WM_EMU_QUIT) quitRequested = 1;
}

// The picture a frame texture holds: the machine's own when it handed one over, else the
// texture's pixels; none for a texture that holds no RGB565 picture.
Session::HandedPicture Session::PictureOf(const FrameTexture* texture) {
    HandedPicture picture;
    if (!texture || texture->format != TextureFormat::R5G6B5) return picture;
    picture.pixels = static_cast<const uint8_t*>(texture->source ? texture->source : texture->storage);
    picture.pitch = texture->source ? static_cast<size_t>(texture->sourcePitch)
                                    : static_cast<size_t>(texture->StoragePitch());
    picture.width = std::clamp(texture->pictureWidth, 0, SCREENSHOT_WIDTH);
    picture.height = std::clamp(texture->pictureHeight, 0, SCREENSHOT_HEIGHT);
    return picture;
}

// At the kept picture's size, black around it.
void Session::CopyPicture(const HandedPicture& from, uint16_t* to) {
    std::fill(to, to + PICTURE_PIXELS, 0);
    if (!from.pixels) return;
    for (int y = 0; y < from.height; ++y)
        std::memcpy(to + static_cast<size_t>(y) * SCREENSHOT_WIDTH, from.pixels + y * from.pitch,
                    static_cast<size_t>(from.width) * 2);
}

const uint16_t* Session::Picture() {
    if (handedPending) CopyPicture(handed, keptPixels.data());
    handedPending = false;
    return keptPixels.data();
}

void Session::PictureReplaced() {
    handedPending = false;
    pictureKept = true;
}

FrameTexture* Session::CreateFrameTexture(int width, int height, TextureFormat format) {
    frameTexture = Host::CreateFrameTexture(width, height, format);
    // The screenshot reads the source as well, so only a front end decides.
    if (frameTexture) frameTexture->fill = !frontend.ReadsFrameSource();
    return frameTexture;
}

void Session::ReleaseFrameTexture(FrameTexture* texture) {
    // A picture held in the texture's own pixels is kept before they go.
    if (texture && handed.pixels == texture->storage) {
        Picture();
        handed = {};
    }
    if (texture == frameTexture) frameTexture = nullptr;
    Host::ReleaseFrameTexture(texture);
}

void Session::DrawFrame(FrameTexture* texture) {
    if (replaying) {
        if (replayPicture) CopyPicture(PictureOf(texture), replayPicture);
        return;
    }
    const HandedPicture picture = PictureOf(texture);
    if (picture.pixels) {
        handed = picture;
        handedPending = true;
        pictureKept = true;
        // --screenshot wants the last rendered frame exactly, whatever runs after it.
        if (!options.screenshot.empty()) Picture();
    }
    frontend.DrawFrame(texture);
}

int32_t Session::CreateSoundStream(int stream, int pan) { return frontend.CreateSoundStream(stream, pan); }

void Session::ReleaseSoundStream(int stream) { frontend.ReleaseSoundStream(stream); }

void Session::SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) {
    if (replaying) return;
    if (recorder && left && right) recorder->Append(left, right, std::min(samples, MIX_BUFFER_SAMPLES));
}

void Session::WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) {
    if (replaying) return;
    // Fast-forward plays silence rather than the game's sound in pieces; it is still mixed
    // (and recorded) as ever.
    if (FastForwarding() && bytes > 0) {
        const size_t count = (static_cast<size_t>(bytes) + 1) / 2;
        if (muteSamples.size() < count) muteSamples.resize(count, 0);
        samples = muteSamples.data();
    }
    frontend.WriteSoundStream(stream, samples, bytes);
}

uint8_t Session::InputPort(int port) {
    if (replaying) return replayInput.ports[port & 7];
    return input ? input->ports[port & 7] : 0xFF;
}
