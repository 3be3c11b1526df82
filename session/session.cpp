#include "session/session.h"

#include <algorithm>

#include "core/machine.h"
#include "core/nvram.h"
#include "core/rom_loader.h"
#include "platform/clock.h"
#include "session/frontend.h"
#include "session/input_state.h"
#include "session/wav_recorder.h"

Session::Session(Frontend& owner) : frontend(owner), keptPixels(PICTURE_PIXELS, 0) {
    profiler.ticksPerMs = static_cast<double>(PerformanceFrequency()) * 0.001;
    stateFile.console = this;
}

void Session::ConsoleLine(const char* line) {
    Host::ConsoleLine(line);
    frontend.ConsoleLine(line);
}

void Session::LocalTime(std::tm& out) { frontend.LocalTime(out); }

void Session::ReadNvram(const char* romSetShortName, uint8_t* memory, uint32_t size) {
    ReadNvramFile(romSetShortName, memory, size, *this);
}

bool Session::WriteNvram(const char* romSetShortName, const uint8_t* memory, uint32_t size) {
    return WriteNvramFile(romSetShortName, memory, size, *this);
}

Session::~Session() {
    if (machine) ReleaseLoad();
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
        if (replayPicture) CopyPictureRows(PictureOf(texture), replayPicture);
        return;
    }
    const PictureRows picture = PictureOf(texture);
    if (picture.pixels) {
        handed = picture;
        handedPending = true;
        pictureKept = true;
        // --screenshot wants the last rendered frame exactly, whatever runs after it.
        if (!options.screenshot.empty()) Picture();
    }
    if (!aheadShown) frontend.DrawFrame(texture);
}

int32_t Session::CreateSoundStream(int stream, int pan) { return frontend.CreateSoundStream(stream, pan); }

void Session::ReleaseSoundStream(int stream) { frontend.ReleaseSoundStream(stream); }

// Every frame is mixed and recorded, the sound switched on or off: the mix is the machine's.
void Session::SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) {
    if (replaying || !recorder || !left || !right) return;
    recorder->Append(left, right, std::min(samples, MIX_BUFFER_SAMPLES));
    if (recorder->Failure()) RecordingFailed();
}

void Session::WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) {
    // With sound off the loop writes silence in the mix's place.
    if (replaying || !soundEnabled) return;
    // Fast-forward plays silence rather than the game's sound in pieces; it is still mixed
    // (and recorded) as ever.
    if (FastForwarding() && bytes > 0) {
        const size_t count = (static_cast<size_t>(bytes) + 1) / 2;
        if (muteSamples.size() < count) muteSamples.resize(count, 0);
        samples = muteSamples.data();
    }
    frontend.WriteSoundStream(stream, samples, bytes);
}

// A movie's frames see no frame skip.
int32_t Session::FrameSkip() const {
    return replaying ? replayInput.frameskip : movie.Active() ? 0 : pacing.frameskip;
}

int32_t Session::SkipLevel() const {
    return replaying ? replayInput.skipLevel : movie.Active() ? 0 : pacing.skipLevel;
}

uint8_t Session::InputPort(int port) {
    if (replaying) return replayInput.ports[port & 7];
    if (movie.GetMode() == MovieRun::Mode::Playing && port >= 0 && port < int(MOVIE_PORTS))
        return moviePorts[port];
    return input ? input->ports[port & 7] : 0xFF;
}
