#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/rom_set.h"
#include "debug/debugger.h"
#include "debug/machine_debugger.h"
#include "platform/clock.h"
#include "platform/process_signals.h"
#include "session/frontend.h"
#include "session/input_state.h"
#include "session/port_update.h"
#include "session/session.h"
#include "session/turbo.h"

namespace {

// Full-screen resolutions by fullMode 0-3.
constexpr int FULL_MODES[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

}  // namespace

// After an unload or a quit, true: the loop ends.
bool Session::LeaveLoop(PrivateMessage pumped) {
    if (pumped == PrivateMessage::Quit || pumped == PrivateMessage::WindowClosed || quitRequested) {
        CloseRunning();
        return true;
    }
    if (pumped == PrivateMessage::Unload || !running) {
        if (!ReplacementLoadable()) {
            running = true;  // the game plays on
            return false;
        }
        Unload();
        return true;
    }
    return false;
}

// An unload followed by a load (another romset chosen while one runs) goes ahead only when
// the new romset's files are all there; else the load is given up as a failed one, before
// anything of the running game changes. A plain unload always goes ahead.
bool Session::ReplacementLoadable() {
    if (privateMessages.empty() || privateMessages.front() != PrivateMessage::Load) return true;
    // The missing files' lines are the load's (the load that follows begins anew).
    frontend.LoadBegins();
    if (RomSetLoadable(romSetName)) return true;
    privateMessages.pop_front();
    frontend.LoadEnds(false);
    return false;
}

void Session::RunEmulationLoop() {
    for (;;) {
        if (MovieAtEnd()) return;
        const bool rewound = rewinding;
        if (rewound) {
            RewindFrame();
        } else if (!EmulateFrame()) {
            // A debugger holds the machine inside the frame: the rest of the frame (its
            // picture, sound and the frame's input) waits until it lets go; the window
            // system runs, and the hotkeys and the menus act meanwhile.
            WhileHeld();
            if (LeaveLoop(frontend.ProcessEvents(true) ? TakePrivateMessage() : PrivateMessage::WindowClosed))
                return;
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
        if (!frameHeld) {
            TraceFrame(framesRun + 1);
            if (Debugger* debugger = AttachedDebugger(*machine)) debugger->FrameStarts();
            MovieFrameStarts();
            for (int port = 0; port < 8; ++port) framePorts[port] = InputPort(port);  // a played movie's too
        }
        ProfileStart(8, "");
        frameHeld = !machine->RunFrame();
        ProfileStop(8);
        if (!frameHeld) ++framesEmulated;
        if (frameHeld) {
            machine->paused = wasPaused;
            return false;
        }
        MovieFrameEnded();
    }

    // A movie's frames are all drawn: skipping changes what the machine holds.
    const bool rendered = !ShouldSkipFrame() || movie.Active();
    // With run-ahead a rendered frame shows the picture of the frames after it instead.
    aheadShown = run && rendered && RunsAhead();
    if (!rendered) {
        machine->SkipFrame();
    } else {
        machine->RenderFrame();
        if (!aheadShown) ShowFrame();
    }

    // The mix is the machine's, and the recording's, whatever the sound setting; with sound
    // off the streams get a frame of silence in its place while the throttle paces by them.
    machine->UpdateSound();
    if (!soundEnabled && throttle) WriteSilence();
    if (machine->stepOnce) machine->paused = wasPaused;
    machine->stepOnce = 0;
    if (run && rewind.Active()) TakeRewindPoint(rendered);
    if (aheadShown) {
        RunAhead();
        aheadShown = false;  // only the frame's own picture waited for it
    }
    return true;
}

// The frame just run into the rewind buffer's record, with what it ran on; a point of it
// when one is due.
void Session::TakeRewindPoint(bool rendered) {
    RewindFrameInput ran{};
    for (int port = 0; port < 8; ++port) ran.ports[port] = InputPort(port);
    ran.frameskip = static_cast<int8_t>(FrameSkip());
    ran.skipLevel = static_cast<int8_t>(SkipLevel());
    ran.rendered = rendered;
    RecordFrame(ran, nullptr);
}

// A frame run into the rewind buffer, and a point after it when one is due (with `picture`, or
// the picture kept); the debugger's instruction count at the point, which Step Back counts from.
void Session::RecordFrame(const RewindFrameInput& ran, const uint16_t* picture) {
    if (!rewind.FrameRun(ran)) return;
    if (!rewind.TakePoint(*machine, picture ? picture : Picture(), picture ? nullptr : &handed))
        RewindMemoryShort();
    // Made here if need be: with nothing set it costs the run nothing.
    const Debugger* debugger = MachineDebugger(*machine);
    instructionsAtPoint = debugger ? debugger->InstructionsRun() : NO_COUNT;
}

// While a debugger holds the machine: a new stop is told to the front end; the keys are read
// (game controls stay held as they are, the hotkeys act) and the last picture is shown again
// with what holds it.
void Session::WhileHeld() {
    UpdateInput();
    Debugger* debugger = machine ? AttachedDebugger(*machine) : nullptr;
    if (!debugger) return;
    const std::string why = StopText(*debugger);
    if (debugger->StopCount() != stopsTold) {
        stopsTold = debugger->StopCount();
        heldShown.clear();
        frontend.MachineStopped(why.c_str());
    }
    // Shown again when what it says changed.
    const std::string shown = why + '\n' + (messageFrames ? message : std::string());
    if (!frameTexture || !frameHeld || !frontend.ShowsHeldPicture() || shown == heldShown) return;
    heldShown = shown;
    frontend.DrawFrame(frameTexture);
    DrawStatusLines(false);
    frontend.DrawText(why.c_str(), 0, HELD_LINE_Y);
    frontend.EndFrame();
}

// The user's reset: one that a recording keeps; a playback, which has its own, ends.
void Session::ResetMachine() {
    if (!machine) return;
    if (movie.GetMode() == MovieRun::Mode::Playing) {
        movie.Stop();
        ShowMessage("Movie stopped: the board was reset", 120);
    }
    ResetBoard();
    movie.NoteReset(*machine);
}

// A reset while a debugger holds the machine holds it at the first instruction.
void Session::ResetBoard() {
    machine->Reset();
    if (Debugger* debugger = AttachedDebugger(*machine)) debugger->StateReplaced(StopReason::Reset);
    ShowMessage("Reset", 120);
}

// The status lines over the drawn frame (their drawing not counted as the frame's), then the
// frame shown.
void Session::ShowFrame() {
    profiler.timers[0].stop = profiler.counter();
    DrawStatusLines();
    profiler.timers[0].start = profiler.counter();
    frontend.EndFrame();
}

// A frame of silence on both streams, which paces the loop as a frame of sound would.
void Session::WriteSilence() {
    const auto bytes = static_cast<int32_t>(silenceBlock.size());
    frontend.WriteSoundStream(0, silenceBlock.data(), bytes);
    frontend.WriteSoundStream(1, silenceBlock.data(), bytes);
}

// The frames the machine ran over the last half second or more, against real speed: the
// sound's pace (its rate over a frame's samples), or the romset's rate without sound.
void Session::MeasureGameSpeed() {
    const int64_t now = PerformanceCounter();
    const double seconds =
        static_cast<double>(now - gameSpeed.since) / static_cast<double>(PerformanceFrequency());
    if (gameSpeed.since != 0 && seconds < 0.5) return;
    if (gameSpeed.since != 0 && seconds > 0) {
        gameSpeed.framesPerSecond = static_cast<double>(framesEmulated - gameSpeed.framesThen) / seconds;
        const size_t samples = silenceBlock.size() / 2;
        const double realRate = samples  ? static_cast<double>(sampleRate) / static_cast<double>(samples)
                                : romSet ? romSet->frameRate
                                         : 60.0;
        gameSpeed.percent = realRate > 0 ? gameSpeed.framesPerSecond * 100.0 / realRate : 0;
    }
    gameSpeed.since = now;
    gameSpeed.framesThen = framesEmulated;
}

// The FPS line, the profiling lines and the message, on a rendered frame (a frame counts down
// the message's time; a picture shown again while held does not).
void Session::DrawStatusLines(bool counted) {
    char line[256];
    const double ms = profiler.ProfileMs(0);
    if (showFps) {
        std::snprintf(line, sizeof line, "FPS: %.02lf (%.02lfms) %s%s A %.02lf F %d%d", 1000.0 / ms, ms, "",
                      throttle ? "L" : "", pacing.measuredRate, pacing.frameskip, pacing.skipLevel);
        frontend.DrawText(line, 0, 0);
        MeasureGameSpeed();
        // Under the profiling lines when they show too.
        frontend.DrawGameSpeed(gameSpeed.framesPerSecond, gameSpeed.percent,
                               profiler.showProfile ? 15 * 8 : 15);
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
        frontend.DrawText(message.c_str(), 0, 0);
        if (!messageHint.empty()) frontend.DrawText(messageHint.c_str(), 0, 15);
        if (counted) --messageFrames;
    }
}

void Session::ShowMessage(const char* text, int frames) {
    message = text ? std::string(text, strnlen(text, MAX_TEXT)) : std::string();
    messageFrames = frames;
    prompt = Prompt::None;  // any message ends a pending confirmation
    messageHint.clear();
}

void Session::ApplyInputScript(int64_t frame) {
    inputScript.Apply(frame, [this](uint8_t key, bool pressed) { frontend.KeyEvent(key, pressed); });
}

void Session::UpdateInput() {
    if (!input) return;
    frontend.PollInput(*input);
    TakeHotkeyKeys();
    UpdatePorts(*input);
    ApplyTurbo(*input);
    if (machine) {
        HandleHotkeys();
        HandlePlayHotkeys();
    }
    std::memcpy(input->keysPrevious, input->keys, sizeof input->keys);
}

bool Session::ShouldSkipFrame() {
    return pacing.ShouldSkipFrame(romSet ? romSet->frameRate : 60.0, profiler);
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
    frontend.SwitchScreen(fullscreen, width, height);
    machine->OpenVideo();
}

void Session::PostPrivateMessage(PrivateMessage msg) { privateMessages.push_back(msg); }

// The oldest private message, or None; an unload takes effect through `running` at once.
PrivateMessage Session::TakePrivateMessage() {
    if (LeaveSignal() && !leaveSignalTaken) {
        leaveSignalTaken = true;
        RequestQuit();
    }
    if (privateMessages.empty()) return PrivateMessage::None;
    const PrivateMessage msg = privateMessages.front();
    privateMessages.pop_front();
    if (msg == PrivateMessage::Unload) running = false;
    return msg;
}

PrivateMessage Session::PumpMessagesWait() {
    for (;;) {
        const PrivateMessage msg = TakePrivateMessage();
        if (msg != PrivateMessage::None) return msg;
        if (!frontend.ProcessEvents(true)) return PrivateMessage::WindowClosed;
    }
}

PrivateMessage Session::PumpMessages() {
    frontend.ProcessEvents(false);
    return TakePrivateMessage();
}

void Session::ConsumePrivateMessages() {
    for (;;) {
        const PrivateMessage msg = TakePrivateMessage();
        if (msg == PrivateMessage::None) return;
        if (msg == PrivateMessage::Quit) quitRequested = true;
    }
}

// The picture a frame texture holds: the machine's own when it handed one over, else the
// texture's pixels; none for a texture that holds no RGB565 picture.
PictureRows Session::PictureOf(const FrameTexture* texture) {
    PictureRows picture;
    if (!texture || texture->format != TextureFormat::R5G6B5) return picture;
    picture.pixels = static_cast<const uint8_t*>(texture->source ? texture->source : texture->storage);
    picture.pitch = texture->source ? static_cast<size_t>(texture->sourcePitch)
                                    : static_cast<size_t>(texture->StoragePitch());
    picture.width = std::clamp(texture->pictureWidth, 0, SCREENSHOT_WIDTH);
    picture.height = std::clamp(texture->pictureHeight, 0, SCREENSHOT_HEIGHT);
    return picture;
}

const uint16_t* Session::Picture() {
    if (handedPending) CopyPictureRows(handed, keptPixels.data());
    handedPending = false;
    return keptPixels.data();
}

void Session::PictureReplaced() {
    handedPending = false;
    pictureKept = true;
}
