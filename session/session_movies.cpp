#include <string>

#include "core/console.h"
#include "core/machine.h"
#include "core/rom_set.h"
#include "session/input_state.h"
#include "session/session.h"

// The movie the load was made for, if any. A movie of the command line that cannot be played
// ends a run without a user at once, with exit status 1.
void Session::BeginMovie() {
    if (!movieRequest) return;
    const std::unique_ptr<MovieRequest> request = std::move(movieRequest);
    if (request->record) {
        movie.StartRecording(request->path, *machine,
                             request->fromPowerOn ? Movie::Start::PowerOn : Movie::Start::Snapshot);
        ShowMessage("Recording movie", 120);
    } else {
        std::string failure;
        if (!movie.StartPlaying(request->path, std::move(request->played), *machine, failure)) {
            ConsoleMessage("Unable to play the movie %s: %s", request->path.c_str(), failure.c_str());
            if (options.headless) {
                exitCode = 1;
                CloseRunning();
            }
            return;
        }
        sramFromMovie = true;
        ShowMessage("Playing movie", 120);
    }
    // The history starts with the movie.
    undo.Clear();
    StartRewind();
}

void Session::RecordMovie(const std::string& path, bool fromPowerOn) {
    if (!machine || !running || frameHeld) return;
    StopMovie();
    movieRequest = std::make_unique<MovieRequest>();
    movieRequest->path = path;
    movieRequest->record = true;
    movieRequest->fromPowerOn = fromPowerOn;
    if (!fromPowerOn) {
        BeginMovie();
        return;
    }
    PostPrivateMessage(PrivateMessage::Unload);
    PostPrivateMessage(PrivateMessage::Load);
}

bool Session::PlayMovie(const std::string& path) {
    if (frameHeld) return false;
    auto request = std::make_unique<MovieRequest>();
    request->path = path;
    std::string failure;
    if (!ReadMovie(path.c_str(), request->played, failure)) {
        ConsoleMessage("Unable to play the movie %s: %s", path.c_str(), failure.c_str());
        return false;
    }
    StopMovie();
    const bool here = machine && running && romSet && request->played.romSet == romSet->shortName;
    if (here && request->played.start == Movie::Start::Snapshot) {
        movieRequest = std::move(request);
        BeginMovie();
        return movie.GetMode() == MovieRun::Mode::Playing;
    }
    // A power-on movie, or one of another romset: that romset, powered on anew.
    SetRomSetName(request->played.romSet);
    movieRequest = std::move(request);
    if (machine && running) PostPrivateMessage(PrivateMessage::Unload);
    PostPrivateMessage(PrivateMessage::Load);
    return true;
}

bool Session::StopMovie() {
    if (!movie.Active()) return true;
    const bool recording = movie.GetMode() == MovieRun::Mode::Recording;
    const std::string path = movie.Path();
    std::string failure;
    if (movie.Finish(failure)) {
        if (recording) ShowMessage("Movie saved", 120);
        return true;
    }
    ConsoleMessage("Unable to write the movie %s: %s", path.c_str(), failure.c_str());
    ShowMessage("Movie not saved", 120);
    return false;
}

// Before a frame runs: the ports it runs with, into the movie or out of it.
void Session::MovieFrameStarts() {
    bool reset = false;
    if (movie.GetMode() == MovieRun::Mode::Recording) movie.FrameStarts(*machine, input->ports, reset);
    if (movie.GetMode() == MovieRun::Mode::Playing && movie.FrameStarts(*machine, moviePorts, reset) && reset)
        ResetBoard();
}

void Session::MovieFrameEnded() {
    if (!movie.FrameEnded(*machine)) return;
    ConsoleMessage("Movie desynced at frame %u", movie.DesyncFrame());
    ShowMessage("Movie desynced", 120);
    if (options.headless) exitCode = 1;
}

// A played movie is over: the controls are live again; a run without a user ends.
bool Session::MovieAtEnd() {
    if (!movie.AtEnd(*machine)) return false;
    movie.Stop();
    ShowMessage("Movie finished", 120);
    if (!options.headless) return false;
    CloseRunning();
    return true;
}
