#pragma once
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "core/host.h"
#include "core/nvram.h"
#include "core/state_file.h"

// The host of a machine under test: input ports the test sets, a state file, NVRAM in
// NVDATA/ as the session keeps it, and a record of what the machine handed over (frames
// drawn, sound streams made and written, messages).
class TestHost : public Host {
public:
    uint8_t ports[8];
    StateFile stateFile;
    // The local time the board's clock reads; null: the computer's.
    void (*localTime)(std::tm& out) = nullptr;
    int32_t frameskip = 0;
    int32_t skipLevel = 0;
    int framesDrawn = 0;
    FrameTexture* lastFrame = nullptr;
    int32_t streamBytes = 0;  // what CreateSoundStream answers
    int streamsCreated = 0;
    int streamsReleased = 0;
    std::vector<int16_t> mixedLeft, mixedRight;  // every mixed frame, in order
    std::vector<int16_t> written[2];             // every write to each stream, in order
    std::vector<std::pair<int, std::string>> profileStarts;  // slot and name, in order
    std::vector<int> profileStops;

    TestHost() { std::memset(ports, 0xFF, sizeof ports); }

    void DrawFrame(FrameTexture* texture) override {
        ++framesDrawn;
        lastFrame = texture;
    }
    int32_t FrameSkip() const override { return frameskip; }
    int32_t SkipLevel() const override { return skipLevel; }
    int32_t CreateSoundStream(int, int) override {
        ++streamsCreated;
        return streamBytes;
    }
    void ReleaseSoundStream(int) override { ++streamsReleased; }
    void SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) override {
        mixedLeft.insert(mixedLeft.end(), left, left + samples);
        mixedRight.insert(mixedRight.end(), right, right + samples);
    }
    void WriteSoundStream(int stream, const int16_t* samples, int32_t bytes) override {
        written[stream & 1].insert(written[stream & 1].end(), samples, samples + bytes / 2);
    }
    uint8_t InputPort(int port) override { return ports[port & 7]; }
    void ProfileStart(int slot, const char* name) override { profileStarts.emplace_back(slot, name ? name : ""); }
    void ProfileStop(int slot) override { profileStops.push_back(slot); }
    StateFile* States() override { return &stateFile; }
    void LocalTime(std::tm& out) override {
        if (localTime)
            localTime(out);
        else
            Host::LocalTime(out);
    }
    void ReadNvram(const char* name, uint8_t* memory, uint32_t size) override {
        ReadNvramFile(name, memory, size, *this);
    }
    bool WriteNvram(const char* name, const uint8_t* memory, uint32_t size) override {
        return WriteNvramFile(name, memory, size, *this);
    }
};
