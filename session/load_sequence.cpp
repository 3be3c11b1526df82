#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "board/builtin_bios.h"
#include "core/console.h"
#include "core/machine.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "cpu/symbol_table.h"
#include "debug/debugger.h"
#include "debug/machine_debugger.h"
#include "platform/regular_file.h"
#include "session/frontend.h"
#include "session/input_mapping.h"
#include "session/input_state.h"
#include "session/rom_folders.h"
#include "session/session.h"
#include "session/turbo.h"
#include "session/wav_recorder.h"

namespace {

constexpr const char* IDLE_TITLE = "Velkor System Emulator";

}  // namespace

bool Session::Start(const RunOptions& opts) {
    options = opts;
    if (!options.inputScript.empty() && !inputScript.Load(options.inputScript.c_str(), *this)) {
        exitCode = 2;
        return false;
    }
    if (!options.playMovie.empty()) {
        movieRequest = std::make_unique<MovieRequest>();
        movieRequest->path = options.playMovie;
        std::string failure;
        if (!ReadMovie(options.playMovie.c_str(), movieRequest->played, failure)) {
            ConsoleMessage("Unable to play the movie %s: %s", options.playMovie.c_str(), failure.c_str());
            exitCode = 2;
            return false;
        }
        if (options.romSet.empty()) options.romSet = movieRequest->played.romSet;
    } else if (!options.recordMovie.empty()) {
        movieRequest = std::make_unique<MovieRequest>();
        movieRequest->path = options.recordMovie;
        movieRequest->record = true;
        movieRequest->fromPowerOn = options.loadSlot < 0;  // else from the state loaded
    }
    // The romset named on the command line goes through the load sequence, which reports
    // a name that is not registered.
    gameActive = false;
    if (!options.romSet.empty()) {
        // A match keeps the registered spelling of the short name, whatever case was typed.
        romSet = FindRomSet(options.romSet.c_str());
        SetRomSetName(romSet ? romSet->shortName : options.romSet);
        gameActive = true;
    }
    return true;
}

void Session::Run() {
    for (;;) {
        if (!gameActive) {
            // Scripts never hang: with a frame count and nothing running, leave at once. Leaving
            // from the idle state, the screen is black, and so is the picture asked for.
            if (options.frames > 0) {
                exitCode = 1;
                WriteScreenshot(false);
                return;
            }
            const PrivateMessage message = PumpMessagesWait();
            if (message == PrivateMessage::Quit || message == PrivateMessage::WindowClosed) {
                WriteScreenshot(false);
                return;
            }
            if (message == PrivateMessage::Load) gameActive = true;
            continue;
        }
        frontend.LoadBegins();
        const bool loaded = LoadRomSet();
        frontend.LoadEnds(loaded);
        if (!loaded) {
            gameActive = false;
            continue;
        }
        try {
            // A movie that starts at power-on, or from its own snapshot, starts the run itself.
            const bool movieStarts = movieRequest && (!movieRequest->record || movieRequest->fromPowerOn);
            if (options.loadSlot >= 0 && !movieStarts)
                LoadState(options.loadSlot);
            else if (resume && !movieStarts && options.loadSlot < 0)
                Resume();
            BeginMovie();
            if (quitRequested) return;
            StartTrace();
            RunEmulationLoop();
        } catch (const std::bad_alloc&) {
            LeaveOutOfMemory();
        }
        if (quitRequested) return;
    }
}

// Every failure writes its console line and releases what the load had made; memory that
// cannot be had for it is such a failure too.
bool Session::LoadRomSet() {
    try {
        if (!MakeMachine()) return false;
        if (!LoadRoms()) return ReleaseLoad();
        frontend.SetTitle(romSet->description);
        if (romSet->warningText) frontend.ShowWarning(romSet->warningText);
        input = std::make_unique<InputState>();
        ResetForLoad();
        if (!OpenOutputs() || !OpenInput()) return ReleaseLoad();
        if (!StartMachine()) return LoadShortOfMemory();
        LoadSymbolsBesideRoms();
        StartLoop();
        return true;
    } catch (const std::bad_alloc&) {
        return LoadShortOfMemory();
    }
}

bool Session::LoadShortOfMemory() {
    ConsoleMessage("Out of memory: %s not loaded", romSetName.c_str());
    return ReleaseLoad();
}

// The symbols of the program (velkor-as --symbols) when a file of them lies beside a ROM file
// read: "name.sym" for "name.u14" in a romset's folder, "velkorbios.sym" beside
// "velkorbios.zip". They go to the machine's debugger (for its window and the trace); one
// that does not read as symbols has its console line.
void Session::LoadSymbolsBesideRoms() {
    for (const std::string& rom : machine->romLoader->filesRead) {
        const size_t slash = rom.find_last_of("/\\");
        const size_t dot = rom.rfind('.');
        const std::string path =
            (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? rom
                                                                                     : rom.substr(0, dot)) +
            ".sym";
        SymbolTable symbols;
        std::string error;
        const SymbolTable::FileResult read = symbols.ReadFile(path, error);
        if (read == SymbolTable::FileResult::Missing) continue;
        Debugger* debugger = MachineDebugger(*machine);
        if (!debugger && error.empty()) error = "no debugger";
        if (read != SymbolTable::FileResult::Read || !debugger) {
            ConsoleMessage("Symbols %s not used: %s", path.c_str(), error.c_str());
            return;
        }
        debugger->SetSymbols(std::move(symbols));
        return;
    }
}

// The romset's record and a machine of its driver.
bool Session::MakeMachine() {
    romSet = FindRomSet(romSetName.c_str());
    if (!romSet) {
        ConsoleMessage("Unable to find driver for %s", romSetName.c_str());
        return false;
    }
    machine.reset(CreateMachine(romSet->machineName));
    if (!machine) {
        ConsoleMessage("Unable to find machine %s", romSet->machineName);
        return false;
    }
    return true;
}

// The ROM files into the machine's regions; the loader writes the console line of a failure.
// The built-in BIOS stands in for the BIOS set only where no folder has the set at all: a
// game's BIOS is still looked for, and a file of the set that is there but wrong still fails.
bool Session::LoadRoms() {
    machine->romLoader = MakeRomLoader();
    return LoadRomsInto(*machine->romLoader, romSet);
}

bool Session::LoadRomsInto(RomLoader& loader, const RomSet* set) {
    if (!builtInBios.empty() && std::strcmp(set->shortName, BIOS_ROM_SET) == 0 &&
        !loader.HasRomSet(BIOS_ROM_SET)) {
        ConsoleMessage("No %s in the ROM folders: the built-in demo BIOS runs", BIOS_ROM_SET);
        return LoadBuiltInBios(loader, builtInBios);
    }
    return loader.LoadRomSet(set->shortName);
}

bool Session::RomSetLoadable(const std::string& name) {
    const RomSet* set = FindRomSet(name.c_str());
    if (!set) {
        ConsoleMessage("Unable to find driver for %s", name.c_str());
        return false;
    }
    auto loader = MakeRomLoader();
    return LoadRomsInto(*loader, set);
}

std::unique_ptr<RomLoader> Session::MakeRomLoader() {
    auto loader = std::make_unique<RomLoader>(RomFolders(settingsFile, firstRomDir, options.romDir), *this);
    if (!ownBios.empty()) loader->AddOwnImage(ownBios);
    return loader;
}

// What every load starts from: windowed, the throttle as the command line says, no status
// lines, the pacing anew, the window at the romset's screen, the state file for its slots.
void Session::ResetForLoad() {
    fullscreen = false;
    sampleRate = 44100;
    throttle = !options.unthrottled;
    showFps = false;
    profiler.showProfile = false;
    pacing.Restart();
    frontend.ResizeScreen(static_cast<int>(romSet->screenWidth), static_cast<int>(romSet->screenHeight));
    stateFile.Begin(romSet->shortName);
    stateSlot = 1;
    messageFrames = 0;
    sramFromMovie = false;
    machine->romSet = romSet;
    ReadOwnSettings();
}

// The front end's video and audio for the romset, and the recording of --record-audio.
bool Session::OpenOutputs() {
    if (!frontend.OpenVideo(static_cast<int>(romSet->screenWidth), static_cast<int>(romSet->screenHeight))) {
        ConsoleMessage("Unable to initialize video subsystem");
        return false;
    }
    if (!frontend.OpenAudio(5, sampleRate, romSet->frameRate)) {
        ConsoleMessage("Unable to initialize audio subsystem");
        return false;
    }
    ApplyVolume();
    frontend.SetAudioLatency(play.audioLatency);
    StartRecording();
    return true;
}

// One recording for the whole run: a later load continues the file the first one began. One
// that cannot be opened has its console line and the load goes on without it.
void Session::StartRecording() {
    if (options.recordAudio.empty() || recordingFailed) return;
    recorder = std::make_unique<WavRecorder>();
    const char* path = options.recordAudio.c_str();
    const uint32_t rate = static_cast<uint32_t>(sampleRate);
    if (recordingStarted ? recorder->Resume(path, rate) : recorder->Open(path, rate)) {
        recordingStarted = true;
        return;
    }
    // A file that cannot be opened leaves the run as it is, as the trace's does; one that
    // takes no header is a recording that failed.
    if (recorder->Failure()) {
        RecordingFailed();
        return;
    }
    recorder.reset();
    ConsoleMessage("Unable to write the audio recording %s", path);
}

// A write of the recording failed: its line, exit status 1, and no more recording in this
// run (the file holds the frames written whole, as its header says).
void Session::RecordingFailed() {
    ConsoleMessage("Unable to write the audio recording %s: %s", options.recordAudio.c_str(),
                   recorder->Failure());
    recorder.reset();
    recordingFailed = true;
    exitCode = 1;
}

// The input state on this load's own controls (the romset's, copied) and their mapping
// file, the devices open.
bool Session::OpenInput() {
    if (romSet->inputPorts) machine->inputPorts = *romSet->inputPorts;
    input->portTable = &machine->inputPorts;
    input->romSet = romSet;
    if (!frontend.OpenInput(*input)) {
        ConsoleMessage("Unable to initialize input subsystem");
        return false;
    }
    std::memset(input->analogSelected, 0, sizeof input->analogSelected);
    ReadInputMapping(input.get(), *this);
    ReadTurbo(input.get(), *this);
    return true;
}

// The machine made ready on this session as its host: its Init, video and sound, the
// romset's init hook. False when the machine could not have its memory.
bool Session::StartMachine() {
    machine->host = this;
    if (!machine->Init()) return false;
    // Powered on: the clock starts at the local time, or where --clock pins it.
    if (options.clockPinned) machine->SetClock({options.clockStart, 0});
    machine->OpenVideo();
    const int32_t samples = machine->OpenSound();
    silenceBlock.assign(static_cast<size_t>(std::max(0, samples)) * 2, 0);
    if (romSet->initHook) romSet->initHook(machine.get());
    return true;
}

// The loop's state for a new machine, and its first input update.
void Session::StartLoop() {
    framesRun = 0;
    framesEmulated = 0;
    gameSpeed = {};
    for (HotkeyState& hotkey : hotkeys) hotkey = {};
    frameHeld = false;
    std::fill(keptPixels.begin(), keptPixels.end(), 0);  // nothing rendered yet for this romset
    handed = {};
    handedPending = false;
    pictureKept = false;
    fastForwardToggled = false;
    rewinding = false;
    undo.Clear();
    StartRewind();
    ApplyInputScript(1);
    UpdateInput();

    quitRequested = false;
    machine->paused = 0;
    machine->stepOnce = 0;
    profiler.Restart();
    running = true;
    gameActive = true;
}

// Releases whatever an abandoned load had made, in the unload's order; always false, for the
// caller to return.
bool Session::ReleaseLoad() {
    LeaveOwnSettings();
    rewind.Stop();
    undo.Clear();
    handed = {};  // it lies in the machine's memory
    handedPending = false;
    recorder.reset();
    frontend.CloseAudio();
    if (input) frontend.CloseInput(*input);
    input.reset();
    machine.reset();  // and all it holds
    frontend.CloseVideo();
    silenceBlock.clear();
    return false;
}

// --trace: the run's frames, from the first load's on; a later load goes on in the same file.
void Session::StartTrace() {
    if (options.trace.empty()) return;
    Debugger* debugger = MachineDebugger(*machine);
    if (debugger && debugger->StartTrace(options.trace.c_str(), traceStarted)) {
        traceStarted = true;
        return;
    }
    ConsoleMessage("Unable to write the trace %s: %s", options.trace.c_str(),
                   debugger ? WriteFailureReason(errno) : "the machine has no debugger");
}

// False after its console line when a write of the trace failed during the run.
bool Session::StopTrace() {
    Debugger* debugger = traceStarted ? MachineDebugger(*machine) : nullptr;
    std::string failure;
    if (!debugger || debugger->StopTrace(failure)) return true;
    ConsoleMessage("Unable to write the trace %s: %s", options.trace.c_str(), failure.c_str());
    return false;
}

// A frame starts (not one that a debugger held and let go): it is traced when --trace-frames
// takes it in.
void Session::TraceFrame(int64_t frame) {
    Debugger* debugger = traceStarted ? AttachedDebugger(*machine) : nullptr;
    if (!debugger) return;
    const bool traced = frame >= options.traceFirst && (options.traceLast == 0 || frame <= options.traceLast);
    debugger->TraceFrame(static_cast<uint64_t>(frame), traced);
}

// The end of a run, whether the program quits or the romset is unloaded: the exit actions of
// the command line, then the machine closes its output and keeps its NVRAM. A trace, state or
// NVRAM write that fails makes the exit status 1.
void Session::FinishRun() {
    // What play kept for rewind and undo is of no more use: its memory goes to the writes.
    rewind.Stop();
    rewinding = false;
    aheadMark.Release();
    undo.Clear();
    bool written = StopTrace();
    // Closed, to know that all of it was written; a later load goes on with it.
    if (recorder) {
        recorder->Close();
        if (recorder->Failure()) RecordingFailed();
    }
    written = StopMovie() && written;
    written = (options.exitSaveSlot < 0 || SaveState(options.exitSaveSlot)) && written;
    if (resume) stateFile.SaveTo(ResumePath().c_str());  // a failure has its console line
    WriteOwnSettings();
    // Black when no frame was rendered since the load.
    WriteScreenshot(true);
    machine->CloseVideo();
    machine->CloseSound();
    // A played movie brought its own SRAM, which must not take the place of the player's.
    if (!sramFromMovie) written = machine->SaveNvram() && written;
    if (!written) exitCode = 1;
}

std::string Session::ResumePath() const {
    return std::string(STATES_FOLDER) + "/" + stateFile.romSetShortName + RESUME_SUFFIX;
}

// The state the romset was left in, when it has one: the game goes on from there (a file
// that cannot be used has its console line, and the game starts afresh).
void Session::Resume() {
    undo.BeforeLoad(*machine, Picture(), PICTURE_BYTES);
    const StateLoadResult result = stateFile.LoadFrom(ResumePath().c_str());
    undo.AfterLoad(result == StateLoadResult::Loaded);
    if (result != StateLoadResult::Loaded) return;
    MachineReplaced();
    ShowMessage("Resumed where it was left", 120);
}

void Session::CloseRunning() {
    FinishRun();
    quitRequested = true;
}

void Session::Unload() {
    FinishRun();
    ReleaseLoad();
    frontend.SetTitle(IDLE_TITLE);
    gameActive = false;
}

// Memory ran out where nothing could give way (the rewind history gives way by itself): the
// run ends as closing the window does, its writes having the memory that play kept, with
// status 1.
void Session::LeaveOutOfMemory() {
    if (machine)
        CloseRunning();
    else
        quitRequested = true;
    ConsoleMessage("Out of memory: leaving");
    exitCode = 1;
}

void Session::RequestQuit() {
    PostPrivateMessage(PrivateMessage::Quit);
    quitRequested = true;
}
