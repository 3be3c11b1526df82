#include "session/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "core/console.h"
#include "core/machine.h"
#include "core/machine_alloc.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "debug/debugger.h"
#include "host/platform/clock.h"
#include "host/platform/settings.h"
#include "session/frontend.h"
#include "session/hotkeys.h"
#include "session/input_mapping.h"
#include "session/input_state.h"
#include "session/port_update.h"
#include "session/screenshot.h"
#include "session/wav_recorder.h"

namespace {

constexpr const char* IDLE_TITLE = "Velkor System Emulator";

// Full-screen resolutions by fullMode 0-3.
constexpr int FULL_MODES[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

// `folder` (where a dropped romset lies) before every other ROM folder of this load.
void SearchFirst(RomLoader& loader, const std::string& folder) {
    std::vector<std::string> folders = {folder};
    for (const char* dir : loader.romDirs) folders.emplace_back(dir);
    folders.push_back(loader.extraRomDir);
    loader.folders = std::move(folders);
}

}  // namespace

Session::Session(Frontend& owner) : frontend(owner) {
    profiler.ticksPerMs = static_cast<double>(PerformanceFrequency()) * 0.001;
}

Session::~Session() {
    if (machine) ReleaseLoad();
}

void Session::ReadSettings() {
    // Something there that cannot be read (a FIFO would block) reads as no settings at all.
    if (const char* problem = ProfileFileProblem()) ReportReadFailure(SETTINGS_FILE, problem);
    // Kept as read: a value outside 0-3 means the screen's own size.
    fullMode = GetProfileInt("Renderer", "FullMode", FULL_MODE_SCREEN);
    soundEnabled = GetProfileInt("Renderer", "Sound", 1) != 0;
    // The skip table has rows 0..9 only; anything else from the file is brought into range.
    pacing.frameskip = std::clamp(GetProfileInt("Renderer", "Frameskip", -1), -1, 9);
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
                WriteScreenshot(nullptr);
                return;
            }
            int message = PumpMessagesWait();
            if (message == WM_EMU_QUIT || message == -1) {
                WriteScreenshot(nullptr);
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
        if (options.loadSlot >= 0) stateFile.Load(options.loadSlot);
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
    keptPicture = FrameTexture();  // nothing rendered yet for this romset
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
        uint8_t wasPaused = machine->paused;
        if (machine->stepOnce) machine->paused = 0;
        if (!machine->paused) {
            ProfileStart(8, "");
            const bool whole = machine->RunFrame();
            ProfileStop(8);
            if (!whole) {
                // A debugger holds the machine inside the frame: the rest of the frame (its
                // picture, sound and input) waits until it lets go; the window system runs.
                machine->paused = wasPaused;
                if (LeaveLoop(frontend.ProcessEvents(true) ? TakePrivateMessage() : -1)) return;
                continue;
            }
        }
        ++framesRun;

        if (ShouldSkipFrame()) {
            machine->SkipFrame();
        } else {
            machine->RenderFrame();
            profiler.timers[0].stop = PerformanceCounter();
            DrawStatusLines();
            profiler.timers[0].start = PerformanceCounter();
            frontend.EndFrame();
        }

        if (soundEnabled) {
            machine->UpdateSound();
        } else if (throttle) {
            const auto bytes = static_cast<int32_t>(silenceBlock.size());
            frontend.WriteSoundStream(0, silenceBlock.data(), bytes);
            frontend.WriteSoundStream(1, silenceBlock.data(), bytes);
        }
        if (machine->stepOnce) machine->paused = wasPaused;
        machine->stepOnce = 0;

        ApplyInputScript(framesRun + 1);
        UpdateInput();
        if (romSet->frameHook && !machine->paused) romSet->frameHook(machine.get());

        if (options.frames > 0 && framesRun >= options.frames) {
            CloseRunning();
            return;
        }
        if (LeaveLoop(PumpMessages())) return;
    }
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
    if (machine) HandleHotkeys(*this);
    std::memcpy(input->keysPrevious, input->keys, sizeof input->keys);
}

bool Session::ShouldSkipFrame() {
    return pacing.ShouldSkipFrame(romSet ? romSet->frameRate : 60.0, profiler);
}

// --screenshot: the picture of the last rendered frame, kept apart from the frame texture, which
// a switch to or from full screen makes anew (and empty) after that frame.
void Session::KeepPicture(const FrameTexture* texture) {
    if (!texture || texture->format != TextureFormat::R5G6B5) return;
    // The machine's own picture when it handed one over, else the texture's pixels.
    const auto* source = static_cast<const uint8_t*>(texture->source ? texture->source : texture->storage);
    const size_t pitch = texture->source ? static_cast<size_t>(texture->sourcePitch)
                                         : static_cast<size_t>(texture->StoragePitch());
    if (!source) return;
    const int w = std::min(texture->pictureWidth, 320), h = std::min(texture->pictureHeight, 240);
    keptPixels.assign(320 * 240, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(&keptPixels[static_cast<size_t>(y) * 320], source + y * pitch,
                    static_cast<size_t>(std::max(w, 0)) * 2);
    keptPicture = FrameTexture();
    keptPicture.width = 320;
    keptPicture.height = 240;
    keptPicture.pictureWidth = 320;
    keptPicture.pictureHeight = 240;
    keptPicture.storage = keptPixels.data();
}

// --screenshot: the picture given, black when there is none. A failure has its console line
// and leaves the exit status as it is: the run itself went well.
void Session::WriteScreenshot(const FrameTexture* picture) {
    if (!options.screenshot.empty()) SaveScreenshot(picture, options.screenshot.c_str());
}

// The end of a run, whether the program quits or the romset is unloaded: the exit actions of
// the command line, then the machine closes its output and keeps its NVRAM. A state or NVRAM
// write that fails here makes the exit status 1.
void Session::FinishRun() {
    StopTrace();
    bool written = options.exitSaveSlot < 0 || stateFile.Save(options.exitSaveSlot);
    // Black when no frame was rendered since the load.
    WriteScreenshot(keptPicture.storage ? &keptPicture : nullptr);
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
        WriteProfileString("Renderer", "Frameskip", frameskipText, SETTINGS_FILE, &failure);
    if (!written) ReportWriteFailure(SETTINGS_FILE, failure.c_str());
    return written;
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

FrameTexture* Session::CreateFrameTexture(int width, int height, TextureFormat format) {
    FrameTexture* texture = Host::CreateFrameTexture(width, height, format);
    // The screenshot reads the source as well, so only a front end decides.
    if (texture) texture->fill = !frontend.ReadsFrameSource();
    return texture;
}

void Session::DrawFrame(FrameTexture* texture) {
    if (!options.screenshot.empty()) KeepPicture(texture);
    frontend.DrawFrame(texture);
}

int32_t Session::CreateSoundStream(int stream, int pan) { return frontend.CreateSoundStream(stream, pan); }

void Session::ReleaseSoundStream(int stream) { frontend.ReleaseSoundStream(stream); }

void Session::SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) {
    if (recorder && left && right) recorder->Append(left, right, std::min(samples, MIX_BUFFER_SAMPLES));
}

void Session::WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) {
    frontend.WriteSoundStream(stream, samples, bytes);
}

uint8_t Session::InputPort(int port) { return input ? input->ports[port & 7] : 0xFF; }
