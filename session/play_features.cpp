#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/machine.h"
#include "core/rom_set.h"
#include "debug/debugger.h"
#include "debug/machine_debugger.h"
#include "platform/clock.h"
#include "platform/directories.h"
#include "session/frontend.h"
#include "session/screenshot.h"
#include "session/session.h"
#include "session/state_slots.h"

namespace {

// Frames between two points of the rewind buffer: each point costs a whole snapshot and a
// comparison with the one before (6 to 8 ms for this board, with the caches it empties), so
// one every frame would cost half the frame time; one every eighth costs about a twentieth.
// The frames in between are run again from the point to show them while rewinding.
constexpr int REWIND_INTERVAL = 8;

uint64_t RewindBudget(const PlaySettings& play) { return static_cast<uint64_t>(play.rewindMegabytes) << 20; }

}  // namespace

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
    const int64_t now = profiler.counter();
    if (fastNextFrame == 0 || now - fastNextFrame > 4 * period) fastNextFrame = now;
    fastNextFrame += period;
    const int64_t ahead = fastNextFrame - now;
    if (ahead > 0 && frequency > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(ahead) / frequency));
}

// One iteration going back, showing one picture: those of the frames after the point
// stepped back to, newest first, then the point's own; then the next step back. So it goes
// back as fast as it went forward. It writes silence, which paces it as a frame would.
void Session::RewindFrame() {
    // Said on screen, and for a moment after.
    ShowMessage("Rewinding", 30);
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

// Back to the point before, exactly; the frames from it to where the machine was are run
// again, with their inputs, for their pictures only (nothing is played or recorded, and a
// debugger neither stops in them nor counts them: they ran once already), and the point is
// loaded once more.
void Session::StepBackOnePoint() {
    std::vector<RewindFrameInput> after;
    if (!rewind.StepBack(*machine, keptPixels.data(), after)) return;
    instructionsAtPoint = NO_COUNT;
    PictureReplaced();
    rewindNext = 0;
    rewindPictureCount = 0;
    if (!after.empty()) after.pop_back();  // the last is where it came from
    if (after.empty()) return;
    rewindPictures.resize(after.size() * PICTURE_PIXELS);
    Debugger* debugger = AttachedDebugger(*machine);
    if (debugger) debugger->SetQuiet(true);
    RunFramesAgain(after, false, rewindPictures.data());
    if (debugger) debugger->SetQuiet(false);
    if (!rewind.ReloadNewest(*machine)) {
        rewind.Stop();
        rewinding = false;
        return;
    }
    rewindPictureCount = after.size();
}

// Run-ahead in a window, where nothing else (rewinding, fast-forward) runs frames of its own.
bool Session::RunsAhead() const {
    return play.runAhead > 0 && !options.headless && !rewinding && !FastForwarding() && machine &&
           machine->SnapshotSize() != 0;
}

// The frames after this one, as they will run if the input stays as it is, for the picture
// of the last, which is shown; then the machine goes back to where it was. They play, record
// and keep nothing, and a debugger neither stops in them nor counts them; the last one's sound
// is not mixed (it could only reach the frame after). Going back copies back only what they
// wrote (a mark). Without the memory for the mark the frame shows its own picture.
void Session::RunAhead() {
    if (!machine->SetMark(aheadMark)) {
        if (frameTexture) frontend.DrawFrame(frameTexture);
        ShowFrame();
        return;
    }
    Debugger* debugger = AttachedDebugger(*machine);
    const uint64_t instructions = debugger ? debugger->InstructionsRun() : 0;
    if (debugger) debugger->SetQuiet(true);
    aheadPicture.resize(PICTURE_PIXELS);
    replaying = true;
    std::memcpy(replayInput.ports, framePorts, sizeof framePorts);
    replayInput.frameskip = static_cast<int8_t>(pacing.frameskip);
    replayInput.skipLevel = static_cast<int8_t>(pacing.skipLevel);
    replayPicture = aheadPicture.data();
    for (int32_t frame = 1; frame <= play.runAhead; ++frame) {
        machine->RunFrame();
        machine->RenderFrame();
        if (frame < play.runAhead) machine->UpdateSound();
    }
    replaying = false;
    replayPicture = nullptr;
    const bool back = machine->LoadMark(aheadMark);
    if (debugger) {
        debugger->SetQuiet(false);
        debugger->SetInstructionsRun(instructions);
    }
    // Memory ran out for a page the mark had to keep: the state before the frames is lost, and
    // the run cannot go on exactly.
    if (!back) throw std::bad_alloc();
    CopyPictureToTexture(aheadPicture.data());
    if (frameTexture) frontend.DrawFrame(frameTexture);
    ShowFrame();
}

// A picture into the frame texture, as the frame that made it had left it there, and as the
// picture it hands over (a front end that shows the machine's own reads it there, and then
// needs no copy in the texture's pixels: the machine fills those only for the others).
void Session::CopyPictureToTexture(const uint16_t* pixels) {
    if (!frameTexture || frameTexture->format != TextureFormat::R5G6B5) return;
    frameTexture->source = pixels;
    frameTexture->sourcePitch = SCREENSHOT_WIDTH * 2;
    if (!frameTexture->storage || !frameTexture->fill) return;
    const int w = std::min(frameTexture->pictureWidth, SCREENSHOT_WIDTH);
    const int h = std::min(frameTexture->pictureHeight, SCREENSHOT_HEIGHT);
    auto* target = static_cast<uint16_t*>(frameTexture->storage);
    for (int y = 0; y < h; ++y)
        std::memcpy(target + static_cast<size_t>(y) * frameTexture->width,
                    pixels + static_cast<size_t>(y) * SCREENSHOT_WIDTH,
                    static_cast<size_t>(std::max(w, 0)) * 2);
}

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
        if (rewind.MemoryShort())
            RewindMemoryShort();
        else if (machine->SnapshotSize() != 0)
            ConsoleMessage("Rewind is off: %d MB do not hold two states of this machine",
                           play.rewindMegabytes);
        return;
    }
    if (!rewind.TakePoint(*machine, Picture(), &handed)) RewindMemoryShort();
}

// The rewind history could not have the memory it wanted: one line, and the same on screen.
void Session::RewindMemoryShort() {
    char text[128];
    if (rewind.Active())
        std::snprintf(text, sizeof text, "Memory is short: rewind now keeps at most %llu MB",
                      static_cast<unsigned long long>(rewind.Limit() >> 20));
    else
        std::snprintf(text, sizeof text, "Memory is short: rewind is off");
    ConsoleMessage("%s", text);
    ShowMessage(text, 120);
}

void Session::ApplyPlaySettings() {
    ApplyVolume();
    frontend.SetAudioLatency(play.audioLatency);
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
        ConsoleMessage("%s", text);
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
    return SaveScreenshot(picture && pictureKept ? &kept : nullptr, path, *this);
}

bool Session::SaveState(int slot) {
    const bool saved = SaveSlot(slot);
    if (saved) movie.StateSaved(slot, *machine);
    return saved;
}

bool Session::SaveSlot(int slot) {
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
    if (!movie.MayLoadState(slot)) return StateLoadResult::NotInMovie;
    undo.BeforeLoad(*machine, Picture(), PICTURE_BYTES);
    const StateLoadResult result = stateFile.Load(slot);
    undo.AfterLoad(result == StateLoadResult::Loaded);
    if (result != StateLoadResult::Loaded) return result;
    MachineReplaced();
    // A recording goes back to where the state was saved; a playback cannot follow a state
    // from elsewhere, and ends.
    if (movie.GetMode() == MovieRun::Mode::Playing) {
        movie.Stop();
        ShowMessage("Movie stopped: a state was loaded", 120);
    }
    movie.StateLoaded(slot, *machine);
    return result;
}

// A state loaded: the rewind history is of another run, and a debugger that holds the machine
// holds it at the state's first instruction.
void Session::MachineReplaced() {
    rewind.MachineChanged();
    if (Debugger* debugger = AttachedDebugger(*machine)) debugger->StateReplaced(StopReason::StateLoaded);
}

bool Session::UndoLoadState() {
    const bool undone = machine && undo.UndoLoad(*machine, keptPixels.data());
    if (undone) {
        movie.LoadUndone();
        PictureReplaced();
        CopyPictureToTexture(keptPixels.data());
        MachineReplaced();
    }
    ShowMessage(undone ? "Load State undone" : "No state load to undo", 120);
    return undone;
}

bool Session::UndoSaveState() {
    const bool had = undo.CanUndoSave();
    const bool undone = undo.UndoSave(*this);
    ShowMessage(undone ? "Save State undone"
                : had  ? "Save State not undone: a file could not be put back"
                       : "No state save to undo",
                120);
    return undone;
}

// The newest rewind point loaded again and the frames since it run again, exactly (their
// pictures and sound not shown or played), then the frame that was held, up to `count`
// instructions, where the debugger holds it again.
bool Session::RunAgainTo(uint64_t count, StopReason reason, std::vector<uint64_t>* hits, std::string& why) {
    Debugger* debugger = AttachedDebugger(*machine);
    if (!rewind.RunsOnFromNewest() || instructionsAtPoint == NO_COUNT || count < instructionsAtPoint) {
        why = rewind.Active() ? "not since the newest rewind point" : "rewind is off (Emulator > Options...)";
        return false;
    }
    if (!rewind.ReloadNewest(*machine)) {
        why = "the rewind point does not load";
        return false;
    }
    debugger->SetInstructionsRun(instructionsAtPoint);
    debugger->RunToInstruction(count, reason, hits);
    std::vector<RewindFrameInput> frames = rewind.FramesSinceNewest();
    RewindFrameInput held{};  // the frame that was held, with the ports it began with
    std::memcpy(held.ports, framePorts, sizeof held.ports);
    frames.push_back(held);
    const bool ranTo = RunFramesAgain(frames, false);
    frameHeld = ranTo;
    if (!ranTo) why = "the frame ended before its place";
    return ranTo;
}

bool Session::StepBackInstruction(std::string& why) {
    Debugger* debugger = machine ? AttachedDebugger(*machine) : nullptr;
    if (!debugger || !frameHeld || debugger->InstructionsRun() == 0) {
        why = "only while a frame is held";
        return false;
    }
    return RunAgainTo(debugger->InstructionsRun() - 1, StopReason::StepBack, nullptr, why);
}

// Run again once to find the hits before where it stands, then once more to the last one;
// with none since the newest rewind point, the older stretches of the history are looked
// through, newest first, and where one has a hit the history goes back to it.
bool Session::ReverseContinue(std::string& why) {
    Debugger* debugger = machine ? AttachedDebugger(*machine) : nullptr;
    if (!debugger || !frameHeld) {
        why = "only while a frame is held";
        return false;
    }
    const uint64_t here = debugger->InstructionsRun();
    std::vector<uint64_t> hits;
    if (!RunAgainTo(here, StopReason::ReverseContinue, &hits, why)) return false;
    while (!hits.empty() && hits.back() >= here) hits.pop_back();
    if (!hits.empty()) return RunAgainTo(hits.back(), StopReason::ReverseContinue, nullptr, why);
    for (size_t back = 1; back <= rewind.OlderPoints(); ++back) {
        std::vector<RewindFrameInput> frames;
        if (!rewind.LoadOlder(*machine, back, frames)) break;
        debugger->SetInstructionsRun(0);
        debugger->RunToInstruction(NO_COUNT, StopReason::ReverseContinue, &hits);
        RunFramesAgain(frames, false);
        if (hits.empty()) continue;
        if (!rewind.GoBackTo(*machine, back, frames)) break;
        PictureReplaced();
        instructionsAtPoint = 0;
        debugger->SetInstructionsRun(0);
        debugger->RunToInstruction(hits.back(), StopReason::ReverseContinue);
        frameHeld = RunFramesAgain(frames, true);
        if (frameHeld) return true;
        why = "the run again did not reach the hit";
        return false;
    }
    // Nothing anywhere: back where it stood.
    std::string ignored;
    RunAgainTo(here, StopReason::ReverseContinue, nullptr, ignored);
    why = "no breakpoint or watchpoint hit in the rewind history";
    return false;
}

// The frames run again as they ran, with their inputs (their pictures and sound neither shown
// nor played), until the debugger holds one: true then. With `pictures`, each frame's picture
// is kept there, newest first (a skipped frame's is the one before it, at first the picture
// kept). With `record`, each frame run to its end goes into the rewind buffer again (the
// history goes on from the point it was run from).
bool Session::RunFramesAgain(const std::vector<RewindFrameInput>& frames, bool record, uint16_t* pictures) {
    std::vector<uint16_t> scratch(pictures ? 0 : PICTURE_PIXELS);
    const uint8_t wasPaused = machine->paused;
    machine->paused = 0;  // a paused machine draws nothing
    replaying = true;
    const uint16_t* previous = keptPixels.data();
    bool held = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const RewindFrameInput& frame = frames[i];
        uint16_t* picture = pictures ? pictures + (frames.size() - 1 - i) * PICTURE_PIXELS : scratch.data();
        if (picture != previous) std::memcpy(picture, previous, PICTURE_BYTES);
        replayInput = frame;
        replayPicture = picture;
        std::memcpy(framePorts, frame.ports, sizeof framePorts);
        if (!machine->RunFrame()) {
            held = true;
            break;
        }
        if (frame.rendered)
            machine->RenderFrame();
        else
            machine->SkipFrame();
        machine->UpdateSound();
        if (record) RecordFrame(frame, picture);
        previous = picture;
    }
    replaying = false;
    replayPicture = nullptr;
    machine->paused = wasPaused;
    return held;
}
