#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "libretro/libretro_api.h"
#include "session/frame_pacing.h"
#include "session/profiler.h"

class BoardMachine;
class Machine;
class RetroPadMap;
struct RomSet;

// The emulator as a libretro core: the machine's Host, driven by the front end one frame per
// Run. Content is a romset archive named by its short name; its files are looked for in the
// content's folder, then <system>/velkor/, then <system>/, under the set and its parent.
// Without content the built-in demo BIOS runs. The board's SRAM is the front end's save RAM
// (its .srm), handed over after the load: as a host the core keeps no NVRAM of its own. One
// instance: the API has global functions.
class RetroCore : public Host {
public:
    RetroCore();
    ~RetroCore() override;
    RetroCore(const RetroCore&) = delete;
    RetroCore& operator=(const RetroCore&) = delete;

    retro_video_refresh_t videoRefresh = nullptr;
    retro_audio_sample_batch_t audioBatch = nullptr;
    retro_input_poll_t inputPoll = nullptr;
    retro_input_state_t inputState = nullptr;

    // The front end's environment: the core runs without content, offers its options and
    // takes the log interface.
    void SetEnvironment(retro_environment_t callback);
    void Init();
    void Deinit();

    bool LoadGame(const retro_game_info* game);
    void UnloadGame();
    void AvInfo(retro_system_av_info& info) const;
    // One frame: input, RunFrame, RenderFrame or SkipFrame, one picture, the frame's sound.
    void Run();
    void Reset();

    size_t SerializeSize() const;
    bool Serialize(void* data, size_t size) const;
    bool Unserialize(const void* data, size_t size);

    void* MemoryData(unsigned id);
    size_t MemorySize(unsigned id) const;

    // The machine's Host.
    void DrawFrame(FrameTexture* texture) override;
    int32_t FrameSkip() const override { return pacing.frameskip; }
    int32_t SkipLevel() const override { return pacing.skipLevel; }
    int32_t CreateSoundStream(int stream, int pan) override;
    void SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) override;
    uint8_t InputPort(int port) override { return ports[port & 7]; }
    void ShowMessage(const char* text, int frames) override;
    void ConsoleLine(const char* line) override;

private:
    retro_environment_t environment = nullptr;
    retro_log_printf_t log = nullptr;
    std::string lastConsoleLine;  // shown on screen when a load fails

    const RomSet* romSet = nullptr;
    std::unique_ptr<Machine> machine;
    BoardMachine* board = nullptr;  // the machine, as the board it is
    std::unique_ptr<RetroPadMap> pads;
    bool serviceOnShoulders = false;  // Service and Test on L and R rather than L2 and R2
    bool clockPinned = false;         // the clock option names a moment: the board's clock starts there
    int64_t clockStart = 0;
    uint8_t ports[8] = {};
    FramePacing pacing;
    Profiler profiler;
    int32_t samplesPerFrame = 0;
    std::vector<int16_t> frameSound;  // the mixed frame, interleaved left, right
    // The picture on screen, rows packed: the last rendered frame's, which a skipped frame
    // shows again. The front end keeps the pointer of the last one it was given (to show it
    // while paused, for a screenshot), so that buffer is never written: a new picture, drawn
    // or restored with a state, goes into the other one.
    std::vector<uint16_t> pictures[2];
    int current = 0;  // the machine's picture
    int handed = -1;  // the front end's, -1 before the first
    bool frameDrawn = false;
    bool canDupe = false;
    bool padBitmasks = false;  // input_state answers all buttons of a pad at once

    bool Environment(unsigned command, void* data) const;
    bool FailLoad();
    void ReadOptions();
    void MapPads();
    void PollPads();
    // The buffer a new picture goes into, made the current one; with `keep`, holding the
    // current picture to draw over.
    std::vector<uint16_t>& NextPicture(bool keep);
};
