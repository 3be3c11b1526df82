#include "libretro/retro_core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_romsets.h"
#include "board/builtin_bios.h"
#include "core/calendar.h"
#include "core/console.h"
#include "core/frame_texture.h"
#include "core/input_port_table.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "demo/demo_image.h"
#include "libretro/core_state.h"
#include "libretro/retro_pad_map.h"

namespace {

constexpr int32_t SAMPLE_RATE = 44100;
constexpr const char* FRAMESKIP_OPTION = "velkor_frameskip";
constexpr const char* SERVICE_BUTTONS_OPTION = "velkor_service_buttons";
constexpr const char* SERVICE_ON_SHOULDERS = "L and R";
// The board's clock at power-on: the local time, or a moment of its own, the same wherever
// the core runs (any "YYYY-MM-DD HH:MM:SS" a front end passes is taken).
constexpr const char* CLOCK_OPTION = "velkor_clock";
// The front end paces the frames itself, so there is no automatic skipping to offer.
const retro_variable OPTIONS[] = {
    {FRAMESKIP_OPTION, "Frame skip (frames skipped of every 10); 0|1|2|3|4|5|6|7|8|9"},
    {SERVICE_BUTTONS_OPTION, "Service and Test buttons of pad 1; L2 and R2|L and R"},
    {CLOCK_OPTION,
     "Clock at power-on; Local time|2000-01-01 00:00:00|1999-12-31 23:59:00|2024-01-01 12:00:00"},
    {nullptr, nullptr},
};
// Six seconds at 60 frames a second.
constexpr unsigned FAILED_LOAD_MESSAGE_FRAMES = 360;
constexpr unsigned PAD_BUTTONS = 16;  // RetroPad button ids 0-15

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the types
// its unique_ptr members own, and deleting them needs the full types.
RetroCore::RetroCore() = default;
RetroCore::~RetroCore() = default;

// With no callback set, a command counts as refused, so callers fall back on the defaults they set
// beforehand.
bool RetroCore::Environment(unsigned command, void* data) const {
    return environment && environment(command, data);
}

void RetroCore::SetEnvironment(retro_environment_t callback) {
    environment = callback;
    bool noGame = true;
    Environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    Environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(OPTIONS));
    retro_log_callback logging = {};
    // A refusal leaves log null, which ConsoleLine checks before it writes.
    log = Environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
}

void RetroCore::Init() { StartupRegistrations(); }

void RetroCore::Deinit() { UnloadGame(); }

// Console lines (the ROM loader's among them) go to standard error and to the front end's
// log as errors.
void RetroCore::ConsoleLine(const char* line) {
    Host::ConsoleLine(line);
    lastConsoleLine = line;
    if (log) log(RETRO_LOG_ERROR, "%s\n", line);
}

bool RetroCore::LoadGame(const retro_game_info* game) {
    UnloadGame();
    lastConsoleLine.clear();
    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!Environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        ConsoleMessage("The front end cannot show RGB565 pictures");
        return FailLoad();
    }

    // The romset is the content's name; its files are searched beside it, then in the
    // front end's system folders.
    const char* path = game ? game->path : nullptr;
    const bool content = path && *path;
    // Without content: the BIOS set, from the image built into the core.
    std::string name = BIOS_ROM_SET;
    std::vector<std::string> folders;
    if (content) {
        const std::filesystem::path file(path);
        name = file.stem().string();
        const std::string folder = file.parent_path().string();
        folders.push_back(folder.empty() ? "." : folder);
        const char* system = nullptr;
        if (Environment(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &system) && system && *system) {
            folders.push_back((std::filesystem::path(system) / "velkor").string());
            folders.push_back(system);
        }
    }
    romSet = FindRomSet(name.c_str());
    if (!romSet) {
        ConsoleMessage("Unable to find driver for %s", name.c_str());
        return FailLoad();
    }
    machine.reset(CreateMachine(romSet->machineName));
    board = dynamic_cast<BoardMachine*>(machine.get());
    if (!board) {
        ConsoleMessage("Unable to find machine %s", romSet->machineName);
        return FailLoad();
    }
    machine->romLoader = std::make_unique<RomLoader>(std::move(folders), *this);
    RomLoader& loader = *machine->romLoader;
    // The demo built into the core, as the content's BIOS, is ours: no warning for its CRC-32.
    loader.AddOwnImage({BUILTIN_BIOS_IMAGE, BUILTIN_BIOS_IMAGE_SIZE});
    if (content ? !loader.LoadRomSet(romSet->shortName)
                : !LoadBuiltInBios(loader, {BUILTIN_BIOS_IMAGE, BUILTIN_BIOS_IMAGE_SIZE}))
        return FailLoad();

    machine->romSet = romSet;
    machine->host = this;
    ReadOptions();
    pacing.Restart();
    if (!machine->Init()) {
        ConsoleMessage("Out of memory: %s not loaded", romSet->shortName);
        return FailLoad();
    }
    if (clockPinned) machine->SetClock({clockStart, 0});
    machine->OpenVideo();
    for (auto& picture : pictures)
        picture.assign(static_cast<size_t>(romSet->screenWidth) * romSet->screenHeight, 0);
    current = 0, handed = -1;
    samplesPerFrame = machine->OpenSound();
    frameSound.assign(static_cast<size_t>(std::max(samplesPerFrame, 0)) * 2, 0);
    if (romSet->initHook) romSet->initHook(machine.get());

    if (romSet->inputPorts) {
        machine->inputPorts = *romSet->inputPorts;
        MapPads();
        std::memcpy(ports, machine->inputPorts.idleBits, sizeof ports);
    }
    canDupe = false;
    Environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &canDupe);
    bool bitmasks = true;
    padBitmasks = Environment(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, &bitmasks) && bitmasks;
    // States are the board's memory as it lies: for this byte order and this build's layout.
    uint64_t quirks =
        RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT | RETRO_SERIALIZATION_QUIRK_PLATFORM_DEPENDENT;
    Environment(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    return true;
}

// Releases what the load made and tells the user on screen (the lines are in the log).
bool RetroCore::FailLoad() {
    UnloadGame();
    const std::string text = lastConsoleLine.empty() ? "Unable to load the content" : lastConsoleLine;
    ShowMessage(text.c_str(), FAILED_LOAD_MESSAGE_FRAMES);
    return false;
}

void RetroCore::UnloadGame() {
    if (machine && board) {
        machine->CloseVideo();
        machine->CloseSound();
    }
    pads.reset();
    machine.reset();  // and all it holds
    board = nullptr;
    romSet = nullptr;
    samplesPerFrame = 0;
    frameSound.clear();
    for (auto& picture : pictures) picture.clear();
}

void RetroCore::ReadOptions() {
    retro_variable variable = {FRAMESKIP_OPTION, nullptr};
    int32_t frameskip = 0;
    if (Environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value)
        frameskip = std::clamp(std::atoi(variable.value), 0, 9);
    pacing.frameskip = frameskip;

    variable = {SERVICE_BUTTONS_OPTION, nullptr};
    serviceOnShoulders = Environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value &&
                         std::strcmp(variable.value, SERVICE_ON_SHOULDERS) == 0;
    if (pads && pads->BoardControlsOnShoulders() != serviceOnShoulders) MapPads();

    // Taken at the next power-on (a load).
    variable = {CLOCK_OPTION, nullptr};
    clockPinned = Environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value &&
                  ParseCalendarText(variable.value, clockStart);
}

// The pads' buttons as the options place them, and the front end told which does what.
void RetroCore::MapPads() {
    pads = std::make_unique<RetroPadMap>(machine->inputPorts, serviceOnShoulders);
    Environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS,
                const_cast<retro_input_descriptor*>(pads->Descriptors()));
}

void RetroCore::AvInfo(retro_system_av_info& info) const {
    const unsigned width = romSet ? romSet->screenWidth : 320;
    const unsigned height = romSet ? romSet->screenHeight : 240;
    info.geometry = {width, height, width, height, 4.0f / 3.0f};
    // The sound output's frame of samples paces the board, as the program's does.
    const double frameRate = romSet ? romSet->frameRate : 60.0;
    // The rate follows from whole samples per frame so that picture and sound keep step: 735
    // samples give 44100 / 735 = 60 frames a second. Without sound the romset's own rate is used.
    info.timing.fps = samplesPerFrame > 0 ? static_cast<double>(SAMPLE_RATE) / samplesPerFrame : frameRate;
    info.timing.sample_rate = SAMPLE_RATE;
}

void RetroCore::PollPads() {
    if (inputPoll) inputPoll();
    uint16_t buttons[RetroPadMap::PLAYERS] = {};
    if (inputState) {
        for (unsigned p = 0; p < RetroPadMap::PLAYERS; ++p) {
            if (padBitmasks) {
                // The callback returns a signed 16-bit value; the cast keeps the bits as they are,
                // with button 15 in the top bit.
                buttons[p] =
                    static_cast<uint16_t>(inputState(p, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK));
                continue;
            }
            for (unsigned id = 0; id < PAD_BUTTONS; ++id)
                if (inputState(p, RETRO_DEVICE_JOYPAD, 0, id)) buttons[p] |= static_cast<uint16_t>(1u << id);
        }
    }
    // Without a pad map the ports keep their values.
    if (pads) pads->Ports(buttons, ports);
}

void RetroCore::Run() {
    if (!machine) return;
    bool changed = false;
    if (Environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) ReadOptions();
    PollPads();

    machine->RunFrame();
    frameDrawn = false;
    if (pacing.ShouldSkipFrame(romSet->frameRate, profiler))
        machine->SkipFrame();
    else
        machine->RenderFrame();

    // Exactly one picture a frame; a skipped one repeats what the front end has.
    if (videoRefresh) {
        const unsigned width = romSet->screenWidth, height = romSet->screenHeight;
        if (frameDrawn || !canDupe || handed != current) {
            videoRefresh(pictures[current].data(), width, height, width * sizeof(uint16_t));
            handed = current;
        } else {
            videoRefresh(nullptr, width, height, 0);
        }
    }

    machine->UpdateSound();
    const size_t frames = frameSound.size() / 2;
    for (size_t done = 0; audioBatch && done < frames;) {
        const size_t taken = audioBatch(frameSound.data() + 2 * done, frames - done);
        if (taken == 0) break;
        done += std::min(taken, frames - done);
    }
}

void RetroCore::Reset() {
    if (machine) machine->Reset();
}

size_t RetroCore::SerializeSize() const { return machine ? CoreStateSize(*machine, pictures[current]) : 0; }

bool RetroCore::Serialize(void* data, size_t size) const {
    return machine && SaveCoreState(*machine, static_cast<uint32_t>(pacing.frameCount), pictures[current],
                                    static_cast<uint8_t*>(data), size);
}

std::vector<uint16_t>& RetroCore::NextPicture(bool keep) {
    if (current == handed) {
        if (keep) pictures[current ^ 1] = pictures[current];
        current ^= 1;
    }
    return pictures[current];
}

bool RetroCore::Unserialize(const void* data, size_t size) {
    if (!machine) return false;
    uint32_t counter = static_cast<uint32_t>(pacing.frameCount);
    // Loaded into the buffer the front end does not hold: its last frame stays as it was
    // shown, and belongs to the timeline left behind, so the next frame hands the restored one.
    const int before = current;
    if (!LoadCoreState(*machine, counter, NextPicture(false), static_cast<const uint8_t*>(data), size)) {
        current = before;
        return false;
    }
    pacing.frameCount = static_cast<int32_t>(counter);
    return true;
}

// The front end writes these as it likes (its save RAM, cheats) without saying so to the
// board's pages: the core sets no marks on the machine, which would miss such writes.
void* RetroCore::MemoryData(unsigned id) {
    if (!board) return nullptr;
    switch (id & RETRO_MEMORY_MASK) {
    case RETRO_MEMORY_SAVE_RAM:
        return board->memory.sram;
    case RETRO_MEMORY_SYSTEM_RAM:
        return board->memory.mainRam.get();
    default:
        return nullptr;
    }
}

size_t RetroCore::MemorySize(unsigned id) const {
    if (!board) return 0;
    switch (id & RETRO_MEMORY_MASK) {
    case RETRO_MEMORY_SAVE_RAM:
        return SRAM_SIZE;
    case RETRO_MEMORY_SYSTEM_RAM:
        // Matches MemoryData, which returns null when there is no main RAM.
        return board->memory.mainRam ? MAIN_RAM_SIZE : 0;
    default:
        return 0;
    }
}

void RetroCore::DrawFrame(FrameTexture* texture) {
    frameDrawn = true;
    if (!texture || !texture->storage || texture->format != TextureFormat::R5G6B5 || !romSet) return;
    const size_t width =
        std::min<size_t>(romSet->screenWidth, static_cast<size_t>(std::max(texture->pictureWidth, 0)));
    const size_t height =
        std::min<size_t>(romSet->screenHeight, static_cast<size_t>(std::max(texture->pictureHeight, 0)));
    const auto* rows = static_cast<const uint16_t*>(texture->storage);
    std::vector<uint16_t>& picture =
        NextPicture(width < romSet->screenWidth || height < romSet->screenHeight);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(&picture[y * romSet->screenWidth], rows + y * static_cast<size_t>(texture->width),
                    width * sizeof(uint16_t));
}

// Stream and pan play no part; the size depends on the sample rate and the romset's frame rate, or
// 60 without a romset.
int32_t RetroCore::CreateSoundStream(int, int) {
    return SoundStreamFrameBytes(SAMPLE_RATE, romSet ? romSet->frameRate : 60.0f);
}

void RetroCore::SoundMixed(const int16_t* left, const int16_t* right, int32_t samples) {
    // Samples beyond the buffer sized in LoadGame are dropped, and a negative count copies
    // nothing.
    const size_t count = std::min(static_cast<size_t>(std::max(samples, 0)), frameSound.size() / 2);
    for (size_t i = 0; i < count; ++i) {
        frameSound[2 * i] = left[i];
        frameSound[2 * i + 1] = right[i];
    }
}

void RetroCore::ShowMessage(const char* text, int frames) {
    retro_message message = {text, static_cast<unsigned>(std::max(frames, 0))};
    Environment(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}
