#include "app/app.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "core/console.h"
#include "core/machine.h"
#include "core/machine_alloc.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "host/audio/audio_output.h"
#include "host/input/input_script.h"
#include "host/input/input_state.h"
#include "host/platform/clock.h"
#include "host/platform/settings.h"
#include "host/video/presenter.h"
#include "host/video/screenshot.h"

const uint8_t SkipTable[10][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1, 1},
};

bool App::Create(const RunOptions& opts) {
    options = opts;
    ticksPerMs = static_cast<double>(PerformanceFrequency()) * 0.001;
    fullMode = GetProfileInt("Renderer", "FullMode", 0);
    soundEnabled = GetProfileInt("Renderer", "Sound", 1) != 0;
    frameskip = GetProfileInt("Renderer", "Frameskip", -1);
    // The skip table has rows 0..9 only; anything else from the file is brought into range.
    frameskip = std::clamp(frameskip, -1, 9);

    window = new MainWindow(this);
    BuildMainMenu(window, this);
    if (!options.headless) window->show();
    window->ResizeOuter(512, 496);
    SetMenuMarks();

    if (!options.inputScript.empty() && !LoadInputScript(options.inputScript.c_str())) {
        // A script that cannot be read is a bad value of --input: its line, then (from the
        // caller, which knows the program) the usage.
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

void App::Run() {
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
        if (!LoadRomSet()) {
            gameActive = 0;
            continue;
        }
        if (options.loadSlot >= 0) stateFile.Load(options.loadSlot);
        RunEmulationLoop();
        if (quitRequested || !window) return;
    }
}

bool App::LoadRomSet() {
    romSet = FindRomSet(romSetName);
    if (!romSet) {
        ConsoleMessage("Unable to find driver for %s", romSetName);
        return false;
    }
    machine = CreateMachine(romSet->machineName);
    if (!machine) {
        ConsoleMessage("Unable to find machine %s", romSet->machineName);
        return false;
    }
    machine->romLoader = new RomLoader(options.romDir);
    if (!machine->romLoader->LoadRomSet(romSet->shortName)) return ReleaseLoad();

    if (window) {
        window->setWindowTitle(romSet->description);
        if (romSet->warningText && !options.headless)
            QMessageBox::warning(window, "Warning", romSet->warningText);
    }

    presenter = new Presenter();
    audio = new AudioOutput();
    inputState = new InputState();

    fullscreen = 0;
    sampleRate = 44100;
    throttle = options.unthrottled ? 0 : 1;
    showFps = 0;
    showProfile = 0;
    skipLevel = 0;
    frameCount = 0;
    tenFrameStart = thirtyFrameStart = PerformanceCounter();

    if (window) {
        window->ResizeClient(static_cast<int>(romSet->screenWidth), static_cast<int>(romSet->screenHeight));
        window->raise();
    }

    stateFile.Begin(romSet->shortName);
    stateSlot = 1;
    messageFrames = 0;

    machine->romSet = romSet;

    if (!presenter->CreateDevice(static_cast<int>(romSet->screenWidth),
                                 static_cast<int>(romSet->screenHeight), this, false)) {
        ConsoleMessage("Unable to initialize video subsystem");
        return ReleaseLoad();
    }
    if (!audio->OpenStreams(this, 5, sampleRate, romSet->frameRate)) {
        ConsoleMessage("Unable to initialize audio subsystem");
        return ReleaseLoad();
    }
    // One recording for the whole run: a later load continues the file the first one began.
    if (!options.recordAudio.empty()) {
        if (audio->StartRecording(options.recordAudio.c_str(), recordingStarted))
            recordingStarted = true;
        else
            ConsoleMessage("Unable to write the audio recording %s", options.recordAudio.c_str());
    }
    if (!OpenInput(romSet->inputPorts, machine, this, inputState)) {
        ConsoleMessage("Unable to initialize input subsystem");
        return ReleaseLoad();
    }
    machine->host = this;

    machine->Init();
    machine->OpenVideo();
    int32_t samples = machine->OpenSound();
    silenceBytes = std::max(0, samples) * 2;
    silenceBlock = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(silenceBytes) + 1, 1));

    if (romSet->initHook) romSet->initHook(machine);

    framesRun = 0;
    keptPicture = FrameTexture();  // nothing rendered yet for this romset
    ApplyInputScript(1);
    UpdateInput(inputState);

    quitRequested = 0;
    machine->paused = 0;
    machine->stepOnce = 0;
    for (ProfileTimer& timer : timers) timer = ProfileTimer();
    timers[0].start = PerformanceCounter();
    running = 1;
    return true;
}

// Releases whatever an abandoned load had made; always false, for the caller to return.
bool App::ReleaseLoad() {
    delete audio;
    audio = nullptr;
    if (inputState) CloseInput(inputState);
    delete inputState;
    inputState = nullptr;
    if (machine) {
        delete machine->romLoader;
        delete machine;
        machine = nullptr;
    }
    delete presenter;
    presenter = nullptr;
    std::free(silenceBlock);
    silenceBlock = nullptr;
    MachineFreeAll();
    return false;
}

void App::RunEmulationLoop() {
    char line[256];
    for (;;) {
        ++framesRun;
        uint8_t wasPaused = machine->paused;
        if (machine->stepOnce) machine->paused = 0;
        if (!machine->paused) {
            ProfileStart(8, "");
            machine->RunFrame();
            ProfileStop(8);
        }

        if (ShouldSkipFrame()) {
            machine->SkipFrame();
        } else {
            machine->RenderFrame();
            timers[0].stop = PerformanceCounter();
            double ms = ProfileMs(0);
            if (showFps) {
                std::snprintf(line, sizeof line, "FPS: %.02lf (%.02lfms) %s%s A %.02lf F %d%d", 1000.0 / ms, ms,
                              "", throttle ? "L" : "", measuredRate, frameskip, skipLevel);
                presenter->DrawText(line, 0, 0);
            }
            if (showProfile) {
                for (int slot = 0; slot < 8; ++slot) {
                    if (!timers[slot].name) continue;
                    std::snprintf(line, sizeof line, "%s: %.02lfms", timers[slot].name, ProfileMs(slot));
                    presenter->DrawText(line, 0, 15 * slot);
                    timers[slot].name = nullptr;
                }
            }
            if (messageFrames != 0) {
                presenter->DrawText(message, 0, 0);
                --messageFrames;
            }
            timers[0].start = PerformanceCounter();
            presenter->EndFrame();
        }

        if (soundEnabled) {
            machine->UpdateSound();
        } else if (throttle) {
            audio->WriteStream(0, silenceBlock, silenceBytes);
            audio->WriteStream(1, silenceBlock, silenceBytes);
        }
        if (machine->stepOnce) machine->paused = wasPaused;
        machine->stepOnce = 0;

        ApplyInputScript(framesRun + 1);
        UpdateInput(inputState);
        if (romSet->frameHook && !machine->paused) romSet->frameHook(machine);

        if (options.frames > 0 && framesRun >= options.frames) {
            CloseRunning();
            return;
        }
        int pumped = PumpMessages();
        if (pumped == WM_EMU_QUIT || pumped == -1 || quitRequested) {
            CloseRunning();
            return;
        }
        if (pumped == WM_EMU_UNLOAD || !running) {
            Unload();
            return;
        }
    }
}

// --screenshot: the picture of the last rendered frame, kept apart from the frame texture, which
// a switch to or from full screen makes anew (and empty) after that frame.
void App::KeepPicture(const FrameTexture* texture) {
    if (!texture || !texture->storage || texture->format != TextureFormat::R5G6B5) return;
    const int w = std::min(texture->pictureWidth, 320), h = std::min(texture->pictureHeight, 240);
    keptPixels.assign(320 * 240, 0);
    const auto* source = static_cast<const uint16_t*>(texture->storage);
    for (int y = 0; y < h; ++y)
        std::memcpy(&keptPixels[static_cast<size_t>(y) * 320], source + static_cast<size_t>(y) * texture->width,
                    static_cast<size_t>(std::max(w, 0)) * 2);
    keptPicture = FrameTexture();
    keptPicture.width = 320;
    keptPicture.height = 240;
    keptPicture.pictureWidth = 320;
    keptPicture.pictureHeight = 240;
    keptPicture.storage = keptPixels.data();
}

// --screenshot: the picture given, black when there is none.
void App::WriteScreenshot(const FrameTexture* picture) {
    if (!options.screenshot.empty() && !SaveScreenshot(picture, options.screenshot.c_str()))
        ConsoleMessage("Unable to write the screenshot %s", options.screenshot.c_str());
}

// The end of a run, whether the program quits or the romset is unloaded: the exit actions of
// the command line, then the machine closes its output and keeps its NVRAM.
void App::FinishRun() {
    if (options.exitSaveSlot >= 0) stateFile.Save(options.exitSaveSlot);
    // Black when no frame was rendered since the load.
    WriteScreenshot(keptPicture.storage ? &keptPicture : nullptr);
    machine->CloseVideo();
    machine->CloseSound();
    machine->SaveNvram();
}

void App::CloseRunning() {
    FinishRun();
    quitRequested = 1;
}

void App::Unload() {
    FinishRun();
    ReleaseLoad();
    if (window) {
        window->setWindowTitle("Velkor System Emulator");
        window->View()->Clear();
    }
    gameActive = 0;
}

void App::SaveSettings() {
    char text[32];
    std::snprintf(text, sizeof text, "%d", fullMode);
    WriteProfileString("Renderer", "FullMode", text);
    WriteProfileString("Renderer", "Sound", soundEnabled ? "1" : "0");
    std::snprintf(text, sizeof text, "%d", frameskip);
    WriteProfileString("Renderer", "Frameskip", text);
    stateFile.Release();
}

void App::ShowMessage(const char* text, int frames) {
    std::snprintf(message, sizeof message, "%s", text ? text : "");
    messageFrames = frames;
}

void App::ProfileStart(int slot, const char* name) {
    if (slot < 0 || slot > 8 || (!showProfile && slot != 8)) return;
    timers[slot].start = PerformanceCounter();
    timers[slot].name = name;
}

void App::ProfileStop(int slot) {
    if (slot < 0 || slot > 8 || (!showProfile && slot != 8)) return;
    timers[slot].stop = PerformanceCounter();
}

double App::ProfileMs(int slot) const {
    return static_cast<double>(timers[slot].stop - timers[slot].start) / ticksPerMs;
}

bool App::ShouldSkipFrame() {
    frameCount += 1;
    if (frameskip >= 0) {
        if (frameCount >= 30) {
            frameCount = 0;
            tenFrameStart = PerformanceCounter();
        }
        return SkipTable[std::min(frameskip, 9)][frameCount % 10] != 0;
    }
    const double frameRate = romSet ? romSet->frameRate : 60.0;
    if (frameCount == 10 || frameCount == 20 || frameCount == 30) {
        int64_t now = PerformanceCounter();
        double elapsed = static_cast<double>(now - tenFrameStart);
        tenFrameStart = now;
        measuredRate = 1000.0 / (elapsed / (ticksPerMs * 10));
        if (frameRate - 4.0 > measuredRate && ProfileMs(8) < 0.75 * (1000.0 / frameRate)) skipLevel += 1;
        skipLevel = std::min(skipLevel, 9);
    }
    if (frameCount == 30) {
        int64_t now = PerformanceCounter();
        double elapsed = static_cast<double>(now - thirtyFrameStart);
        thirtyFrameStart = now;
        measuredRate = 1000.0 / (elapsed / (ticksPerMs * 30));
        if (frameRate - 3.0 < measuredRate) skipLevel -= 1;
        skipLevel = std::max(skipLevel, 0);
        frameCount = 0;
    }
    return SkipTable[skipLevel][frameCount % 10] != 0;
}

void App::PostPrivateMessage(int msg) { privateMessages.push_back(msg); }

// The oldest private message, or 0; an unload takes effect through `running` at once.
int App::TakePrivateMessage() {
    if (privateMessages.empty()) return 0;
    int msg = privateMessages.front();
    privateMessages.pop_front();
    if (msg == WM_EMU_UNLOAD) running = 0;
    return msg;
}

int App::PumpMessagesWait() {
    for (;;) {
        if (int msg = TakePrivateMessage()) return msg;
        if (!QCoreApplication::instance()) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

int App::PumpMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return TakePrivateMessage();
}

void App::ProcessPendingMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (int msg = TakePrivateMessage())
        if (msg == WM_EMU_QUIT) quitRequested = 1;
}

void App::ToggleFullscreen() {
    if (!machine || !presenter || !window || !romSet) return;
    static const int kModes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    fullscreen = !fullscreen;
    machine->CloseVideo();
    int width, height;
    if (fullscreen) {
        int mode = std::clamp(fullMode, 0, 3);
        width = kModes[mode][0];
        height = kModes[mode][1];
        window->menuBar()->hide();
        if (!options.headless) window->showFullScreen();
    } else {
        width = static_cast<int>(romSet->screenWidth);
        height = static_cast<int>(romSet->screenHeight);
        window->menuBar()->show();
        ClearMenuChecks(window);  // a fresh menu carries no check marks
        if (!options.headless) window->showNormal();
        window->ResizeClient(width, height);
    }
    presenter->RecreateDevice(width, height, this, fullscreen != 0);
    machine->OpenVideo();
}

FrameTexture* App::CreateFrameTexture(int width, int height, TextureFormat format) {
    return presenter ? presenter->CreateFrameTexture(width, height, format) : nullptr;
}

void App::ReleaseFrameTexture(FrameTexture* texture) {
    if (presenter) presenter->ReleaseFrameTexture(texture);
}

void App::DrawFrame(FrameTexture* texture) {
    if (!options.screenshot.empty()) KeepPicture(texture);
    if (presenter) presenter->DrawTexture(texture, false, true);
}

int32_t App::CreateSoundStream(int stream, int pan) { return audio ? audio->CreateStream(stream, pan) : 0; }

void App::ReleaseSoundStream(int stream) {
    if (audio) audio->ReleaseStream(stream);
}

void App::SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) {
    if (audio) audio->RecordMix(left, right, samples);
}

void App::WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) {
    if (audio) audio->WriteStream(stream, samples, bytes);
}

uint8_t App::InputPort(int port) { return inputState ? inputState->ports[port & 7] : 0xFF; }

App::~App() {
    if (machine) ReleaseLoad();
    delete window;
}
