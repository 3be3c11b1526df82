// The libretro core as a front end sees it: loaded with dlopen and driven through the 25
// exported functions by a small front end of the test's own. The board's clock is held fixed
// (the test runs with the fixed-clock preload), so runs repeat exactly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "libretro/libretro_api.h"
#include "tests/core/rom_files_fixture.h"

using namespace files_test;

namespace {

// The demo BIOS's fixed main RAM addresses (demo/README.md), as offsets into main RAM.
constexpr size_t DEMO_FRAMES_BUILT = 0x04;
constexpr size_t DEMO_HELD = 0x40;  // 40 bytes: 1 while control n (port-table order) is held
constexpr size_t CONTROLS = 40;
constexpr size_t FRAME_SAMPLES = 744;

// The core's 25 functions, found by name as a front end finds them; `missing` names any that
// could not be found.
struct Api {
    // Another copy of the file is a core of its own, as a second front end's would be.
    explicit Api(const char* path = VELKOR_LIBRETRO_CORE) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Api() {
        if (handle) dlclose(handle);
    }
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;
    void* handle;
    std::vector<std::string> missing;

    template <typename F>
    F Find(const char* name) {
        if (!handle) {
            const char* error = dlerror();
            if (missing.empty()) missing.push_back(error ? error : "the core cannot be opened");
            return nullptr;
        }
        void* symbol = dlsym(handle, name);
        if (!symbol) missing.push_back(name);
        return reinterpret_cast<F>(symbol);
    }
#define VELKOR_FIND(name) decltype(&::name) name = Find<decltype(&::name)>(#name);
    VELKOR_FIND(retro_set_environment)
    VELKOR_FIND(retro_set_video_refresh)
    VELKOR_FIND(retro_set_audio_sample)
    VELKOR_FIND(retro_set_audio_sample_batch)
    VELKOR_FIND(retro_set_input_poll)
    VELKOR_FIND(retro_set_input_state)
    VELKOR_FIND(retro_init)
    VELKOR_FIND(retro_deinit)
    VELKOR_FIND(retro_api_version)
    VELKOR_FIND(retro_get_system_info)
    VELKOR_FIND(retro_get_system_av_info)
    VELKOR_FIND(retro_set_controller_port_device)
    VELKOR_FIND(retro_reset)
    VELKOR_FIND(retro_run)
    VELKOR_FIND(retro_serialize_size)
    VELKOR_FIND(retro_serialize)
    VELKOR_FIND(retro_unserialize)
    VELKOR_FIND(retro_cheat_reset)
    VELKOR_FIND(retro_cheat_set)
    VELKOR_FIND(retro_load_game)
    VELKOR_FIND(retro_load_game_special)
    VELKOR_FIND(retro_unload_game)
    VELKOR_FIND(retro_get_region)
    VELKOR_FIND(retro_get_memory_data)
    VELKOR_FIND(retro_get_memory_size)
#undef VELKOR_FIND
};

Api& Core() {
    static Api api;
    return api;
}

// What the front end was told and given, and what it answers.
struct FrontEnd {
    // Answers.
    const char* systemDirectory = nullptr;
    std::string frameskip = "0";
    std::string serviceButtons;  // empty: the option unset
    std::string clock;           // the same
    bool optionsChanged = false;
    bool canDupe = true;
    bool bitmasks = true;
    uint16_t buttons[4] = {};
    // Told.
    bool noGame = false;
    int pixelFormat = -1;
    std::vector<retro_input_descriptor> descriptors;
    std::vector<std::string> logLines;
    std::vector<std::string> messages;
    // Given, per frame.
    int videoCalls = 0;
    int dupes = 0;
    unsigned width = 0, height = 0;
    std::vector<uint16_t> picture;  // the last picture, rows packed
    const void* held = nullptr;     // where it was, which a front end keeps
    std::vector<int16_t> sound;     // every sample since the last clear
    int polls = 0;
};
FrontEnd fe;

void Log(retro_log_level, const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    fe.logLines.push_back(text);
}

bool Environment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        fe.noGame = *static_cast<const bool*>(data);
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = Log;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        fe.pixelFormat = *static_cast<const retro_pixel_format*>(data);
        return fe.pixelFormat == RETRO_PIXEL_FORMAT_RGB565;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char**>(data) = fe.systemDirectory;
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        variable->value = nullptr;
        if (std::strcmp(variable->key, "velkor_frameskip") == 0) variable->value = fe.frameskip.c_str();
        if (std::strcmp(variable->key, "velkor_service_buttons") == 0 && !fe.serviceButtons.empty())
            variable->value = fe.serviceButtons.c_str();
        if (std::strcmp(variable->key, "velkor_clock") == 0 && !fe.clock.empty())
            variable->value = fe.clock.c_str();
        return variable->value != nullptr;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = fe.optionsChanged;
        fe.optionsChanged = false;
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: {
        fe.descriptors.clear();
        for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d)
            fe.descriptors.push_back(*d);
        return true;
    }
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
        *static_cast<bool*>(data) = fe.canDupe;
        return true;
    case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS:
        return fe.bitmasks;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        fe.messages.push_back(static_cast<const retro_message*>(data)->msg);
        return true;
    default:
        return false;
    }
}

void Video(const void* data, unsigned width, unsigned height, size_t pitch) {
    ++fe.videoCalls;
    fe.width = width;
    fe.height = height;
    if (!data) {
        ++fe.dupes;
        return;
    }
    fe.held = data;
    fe.picture.resize(static_cast<size_t>(width) * height);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&fe.picture[static_cast<size_t>(y) * width],
                    static_cast<const uint8_t*>(data) + y * pitch, width * 2);
}

size_t AudioBatch(const int16_t* data, size_t frames) {
    fe.sound.insert(fe.sound.end(), data, data + 2 * frames);
    return frames;
}

void InputPoll() { ++fe.polls; }

int16_t InputState(unsigned port, unsigned device, unsigned, unsigned id) {
    if (port >= 4 || device != RETRO_DEVICE_JOYPAD) return 0;
    if (id == RETRO_DEVICE_ID_JOYPAD_MASK) return fe.bitmasks ? static_cast<int16_t>(fe.buttons[port]) : 0;
    return (fe.buttons[port] >> id) & 1;
}

// One front end session: the callbacks set, retro_init, and retro_deinit at the end.
class LibretroCore : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(Core().missing.empty()) << Core().missing.front();
        fe = FrontEnd();
        Api& core = Core();
        core.retro_set_environment(Environment);
        core.retro_set_video_refresh(Video);
        core.retro_set_audio_sample([](int16_t, int16_t) { ADD_FAILURE() << "one sample at a time"; });
        core.retro_set_audio_sample_batch(AudioBatch);
        core.retro_set_input_poll(InputPoll);
        core.retro_set_input_state(InputState);
        core.retro_init();
    }
    void TearDown() override {
        Core().retro_unload_game();
        Core().retro_deinit();
        TempDirTest::TearDown();
    }

    bool Load(const char* path) {
        retro_game_info game = {path, nullptr, 0, nullptr};
        return Core().retro_load_game(path ? &game : nullptr);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) Core().retro_run();
    }
    const uint8_t* MainRam() {
        return static_cast<const uint8_t*>(Core().retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    }
    uint32_t RamWord(size_t offset) {
        uint32_t v;
        std::memcpy(&v, MainRam() + offset, 4);
        return v;
    }
    std::vector<uint8_t> Serialized() {
        std::vector<uint8_t> state(Core().retro_serialize_size());
        EXPECT_TRUE(Core().retro_serialize(state.data(), state.size()));
        return state;
    }
};

TEST_F(LibretroCore, ReportsItsApiTimingGeometryAndMemory) {
    Api& core = Core();
    EXPECT_EQ(core.retro_api_version(), RETRO_API_VERSION);
    retro_system_info info = {};
    core.retro_get_system_info(&info);
    EXPECT_STREQ(info.valid_extensions, "zip");
    EXPECT_TRUE(info.need_fullpath);
    EXPECT_TRUE(info.block_extract);
    EXPECT_TRUE(fe.noGame);

    // The core keeps no NVRAM of its own: an NVDATA file where it runs is not read (the boot
    // counter below starts at 1, not at 8).
    std::vector<uint8_t> kept(0x10000, 0);
    std::memcpy(kept.data(), "VBOT\x07\0\0\0", 8);
    WriteZip("NVDATA/velkorbios.DAT", {{"SRAM", kept}});
    ASSERT_TRUE(Load(nullptr));
    EXPECT_EQ(fe.pixelFormat, RETRO_PIXEL_FORMAT_RGB565);
    retro_system_av_info av = {};
    core.retro_get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 240u);
    EXPECT_EQ(av.geometry.max_width, 320u);
    EXPECT_EQ(av.geometry.max_height, 240u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    EXPECT_DOUBLE_EQ(av.timing.fps, 44100.0 / 744.0);
    EXPECT_DOUBLE_EQ(av.timing.sample_rate, 44100.0);
    EXPECT_EQ(core.retro_get_region(), RETRO_REGION_NTSC);

    Run(3);
    EXPECT_EQ(fe.videoCalls, 3);
    EXPECT_EQ(fe.dupes, 0);
    EXPECT_EQ(fe.width, 320u);
    EXPECT_EQ(fe.height, 240u);
    EXPECT_EQ(fe.polls, 3);
    EXPECT_EQ(fe.sound.size(), 3 * 2 * FRAME_SAMPLES);
    EXPECT_EQ(core.retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0x10000u);
    EXPECT_EQ(core.retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 0x800000u);
    EXPECT_EQ(core.retro_get_memory_size(1), 0u);
    EXPECT_EQ(core.retro_get_memory_data(1), nullptr);
    // The demo keeps its boot counter in SRAM: the save RAM is the board's.
    const auto* sram = static_cast<const uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SAVE_RAM));
    EXPECT_EQ(std::memcmp(sram, "VBOT\x01\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(MainRam(), "VDMO", 4), 0);

    // Reset is the board's (main RAM cleared, the BIOS starts again), the SRAM kept: the boot
    // counter goes up.
    Run(20);
    EXPECT_GE(RamWord(DEMO_FRAMES_BUILT), 10u);
    core.retro_reset();
    Run(3);
    EXPECT_LE(RamWord(DEMO_FRAMES_BUILT), 3u);
    EXPECT_EQ(std::memcmp(sram, "VBOT\x02\0\0\0", 8), 0);
}

struct PadCase {
    unsigned port;
    unsigned button;
    const char* control;
};

// In port-table order, which is the order of the demo's held flags.
const PadCase PAD_TABLE[CONTROLS] = {
    {0, RETRO_DEVICE_ID_JOYPAD_UP, "Player 1 Up"},       {0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Player 1 Down"},
    {0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Player 1 Left"},   {0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Player 1 Right"},
    {0, RETRO_DEVICE_ID_JOYPAD_B, "Player 1 Button 1"},  {0, RETRO_DEVICE_ID_JOYPAD_A, "Player 1 Button 2"},
    {0, RETRO_DEVICE_ID_JOYPAD_Y, "Player 1 Button 3"},  {0, RETRO_DEVICE_ID_JOYPAD_X, "Player 1 Button 4"},
    {0, RETRO_DEVICE_ID_JOYPAD_START, "Player 1 Start"}, {0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Player 1 Coin"},
    {1, RETRO_DEVICE_ID_JOYPAD_UP, "Player 2 Up"},       {1, RETRO_DEVICE_ID_JOYPAD_DOWN, "Player 2 Down"},
    {1, RETRO_DEVICE_ID_JOYPAD_LEFT, "Player 2 Left"},   {1, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Player 2 Right"},
    {1, RETRO_DEVICE_ID_JOYPAD_B, "Player 2 Button 1"},  {1, RETRO_DEVICE_ID_JOYPAD_A, "Player 2 Button 2"},
    {1, RETRO_DEVICE_ID_JOYPAD_Y, "Player 2 Button 3"},  {1, RETRO_DEVICE_ID_JOYPAD_X, "Player 2 Button 4"},
    {1, RETRO_DEVICE_ID_JOYPAD_START, "Player 2 Start"}, {1, RETRO_DEVICE_ID_JOYPAD_SELECT, "Player 2 Coin"},
    {2, RETRO_DEVICE_ID_JOYPAD_UP, "Player 3 Up"},       {2, RETRO_DEVICE_ID_JOYPAD_DOWN, "Player 3 Down"},
    {2, RETRO_DEVICE_ID_JOYPAD_LEFT, "Player 3 Left"},   {2, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Player 3 Right"},
    {2, RETRO_DEVICE_ID_JOYPAD_B, "Player 3 Button 1"},  {2, RETRO_DEVICE_ID_JOYPAD_A, "Player 3 Button 2"},
    {2, RETRO_DEVICE_ID_JOYPAD_Y, "Player 3 Button 3"},  {2, RETRO_DEVICE_ID_JOYPAD_X, "Player 3 Button 4"},
    {2, RETRO_DEVICE_ID_JOYPAD_START, "Player 3 Start"}, {3, RETRO_DEVICE_ID_JOYPAD_UP, "Player 4 Up"},
    {3, RETRO_DEVICE_ID_JOYPAD_DOWN, "Player 4 Down"},   {3, RETRO_DEVICE_ID_JOYPAD_LEFT, "Player 4 Left"},
    {3, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Player 4 Right"}, {3, RETRO_DEVICE_ID_JOYPAD_B, "Player 4 Button 1"},
    {3, RETRO_DEVICE_ID_JOYPAD_A, "Player 4 Button 2"},  {3, RETRO_DEVICE_ID_JOYPAD_Y, "Player 4 Button 3"},
    {3, RETRO_DEVICE_ID_JOYPAD_X, "Player 4 Button 4"},  {3, RETRO_DEVICE_ID_JOYPAD_START, "Player 4 Start"},
    {0, RETRO_DEVICE_ID_JOYPAD_L2, "Service"},           {0, RETRO_DEVICE_ID_JOYPAD_R2, "Test"},
};

// Each button of each pad, alone, holds exactly its control as the demo sees the ports; the
// descriptors name the same controls. With and without the all-buttons query.
class PadMapping : public LibretroCore, public testing::WithParamInterface<bool> {};

TEST_P(PadMapping, EveryButtonOfTheFourPadsDrivesItsControl) {
    fe.bitmasks = GetParam();
    ASSERT_TRUE(Load(nullptr));
    ASSERT_EQ(fe.descriptors.size(), CONTROLS);
    for (size_t i = 0; i < CONTROLS; ++i) {
        const retro_input_descriptor& d = fe.descriptors[i];
        EXPECT_EQ(d.port, PAD_TABLE[i].port) << i;
        EXPECT_EQ(d.device, RETRO_DEVICE_JOYPAD) << i;
        EXPECT_EQ(d.index, 0u) << i;
        EXPECT_EQ(d.id, PAD_TABLE[i].button) << i;
        EXPECT_STREQ(d.description, PAD_TABLE[i].control) << i;
    }
    Run(10);
    const uint8_t none[CONTROLS] = {};
    ASSERT_EQ(std::memcmp(MainRam() + DEMO_HELD, none, CONTROLS), 0);
    for (size_t i = 0; i < CONTROLS; ++i) {
        fe.buttons[PAD_TABLE[i].port] = static_cast<uint16_t>(1u << PAD_TABLE[i].button);
        Run(2);
        uint8_t expected[CONTROLS] = {};
        expected[i] = 1;
        EXPECT_EQ(std::memcmp(MainRam() + DEMO_HELD, expected, CONTROLS), 0) << PAD_TABLE[i].control;
        fe.buttons[PAD_TABLE[i].port] = 0;
        Run(2);
        EXPECT_EQ(std::memcmp(MainRam() + DEMO_HELD, none, CONTROLS), 0)
            << PAD_TABLE[i].control << " released";
    }
    // Left and right together: the first of the direction group wins, as with the keyboard.
    fe.buttons[0] = 1u << RETRO_DEVICE_ID_JOYPAD_LEFT | 1u << RETRO_DEVICE_ID_JOYPAD_RIGHT;
    Run(2);
    EXPECT_EQ(MainRam()[DEMO_HELD + 2], 1);
    EXPECT_EQ(MainRam()[DEMO_HELD + 3], 0);
}

INSTANTIATE_TEST_SUITE_P(Query, PadMapping, testing::Bool(),
                         [](const auto& info) { return info.param ? "AllButtonsAtOnce" : "ButtonByButton"; });

// Service and Test on L and R (the core option, which RetroArch's default keyboard needs), from
// the load or from a change while running; back on L2 and R2 with the option's first value.
TEST_F(LibretroCore, TheServiceButtonsOptionMovesServiceAndTestToLAndR) {
    const size_t service = CONTROLS - 2, test = CONTROLS - 1;
    auto held = [&](unsigned button) {
        fe.buttons[0] = static_cast<uint16_t>(1u << button);
        Run(2);
        std::vector<uint8_t> flags(MainRam() + DEMO_HELD, MainRam() + DEMO_HELD + CONTROLS);
        fe.buttons[0] = 0;
        Run(2);
        return flags;
    };
    auto only = [&](size_t control) {
        std::vector<uint8_t> flags(CONTROLS, 0);
        flags[control] = 1;
        return flags;
    };
    const std::vector<uint8_t> none(CONTROLS, 0);
    struct Step {
        const char* option;
        bool whileRunning;
        unsigned serviceButton, testButton, unusedButton;
    };
    for (const Step& step : {Step{"L and R", false, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R,
                                  RETRO_DEVICE_ID_JOYPAD_L2},
                             Step{"L2 and R2", true, RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_R2,
                                  RETRO_DEVICE_ID_JOYPAD_L},
                             Step{"L and R", true, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R,
                                  RETRO_DEVICE_ID_JOYPAD_R2}}) {
        fe.serviceButtons = step.option;
        if (step.whileRunning) {
            fe.optionsChanged = true;
            fe.descriptors.clear();
            Run(1);
        } else {
            ASSERT_TRUE(Load(nullptr));
        }
        ASSERT_EQ(fe.descriptors.size(), CONTROLS) << step.option;
        EXPECT_EQ(fe.descriptors[service].id, step.serviceButton) << step.option;
        EXPECT_STREQ(fe.descriptors[service].description, "Service");
        EXPECT_EQ(fe.descriptors[test].id, step.testButton) << step.option;
        EXPECT_EQ(held(step.serviceButton), only(service)) << step.option;
        EXPECT_EQ(held(step.testButton), only(test)) << step.option;
        EXPECT_EQ(held(step.unusedButton), none) << step.option;
    }
}

// A scripted stretch of play: buttons pressed and released on fixed frames (the demo plays a
// sound for each held button), each frame's picture as the front end shows it and its samples
// kept, and the frames that repeated the previous picture counted.
struct Recording {
    std::vector<std::vector<uint16_t>> pictures;
    std::vector<std::vector<int16_t>> sounds;
    int dupes = 0;
};

Recording Play(int frames) {
    Recording r;
    for (int f = 0; f < frames; ++f) {
        fe.buttons[0] = (f % 12 < 5) ? 1u << RETRO_DEVICE_ID_JOYPAD_B : 0;
        fe.buttons[2] = (f % 7 < 3) ? 1u << RETRO_DEVICE_ID_JOYPAD_X | 1u << RETRO_DEVICE_ID_JOYPAD_UP : 0;
        fe.sound.clear();
        const int dupesBefore = fe.dupes;
        Core().retro_run();
        r.pictures.push_back(fe.picture);
        r.sounds.push_back(fe.sound);
        r.dupes += fe.dupes - dupesBefore;
    }
    return r;
}

// Restoring a state and running gives, frame by frame, the pictures and sound of the run that
// saved it; with frame skip the skipped frames fall on the same frames again (37 frames, so
// that a lost pacing counter would shift them).
struct ReplayCase {
    const char* frameskip;
    int skipped;  // of the 37 frames
};
class StateReplay : public LibretroCore, public testing::WithParamInterface<ReplayCase> {};

TEST_P(StateReplay, SerializeRunUnserializeRunIsIdentical) {
    fe.frameskip = GetParam().frameskip;
    ASSERT_TRUE(Load(nullptr));
    const size_t size = Core().retro_serialize_size();
    ASSERT_GT(size, 0x1800000u);
    Play(47);
    const std::vector<uint8_t> state = Serialized();
    EXPECT_EQ(Serialized(), state) << "a state taken twice is the same";
    const Recording first = Play(37);
    EXPECT_EQ(Core().retro_serialize_size(), size);
    ASSERT_TRUE(Core().retro_unserialize(state.data(), state.size()));
    const Recording again = Play(37);
    for (size_t f = 0; f < first.pictures.size(); ++f) {
        EXPECT_TRUE(again.pictures[f] == first.pictures[f]) << "picture of frame " << f;
        EXPECT_TRUE(again.sounds[f] == first.sounds[f]) << "sound of frame " << f;
    }
    int silent = 0;
    for (const auto& s : first.sounds)
        silent += std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
    EXPECT_LT(silent, 37) << "the stretch has sound";
    EXPECT_EQ(first.dupes, GetParam().skipped);
}

INSTANTIATE_TEST_SUITE_P(FrameSkip, StateReplay, testing::Values(ReplayCase{"0", 0}, ReplayCase{"3", 11}),
                         [](const auto& info) { return std::string("Skip") + info.param.frameskip; });

// The board's clock goes with a state: a core in another time zone, nine hours apart, shows
// other pictures until it is given the first one's state, and the same pictures from then on;
// with the clock option, two such cores agree from the start.
TEST_F(LibretroCore, CoresInOtherTimeZonesAgreeOnceOneHasTheOthersState) {
    const std::string copy = (Folder() / "second_libretro.so").string();
    std::filesystem::copy_file(VELKOR_LIBRETRO_CORE, copy);
    Api second(copy.c_str());
    ASSERT_TRUE(second.missing.empty()) << second.missing.front();
    second.retro_set_environment(Environment);
    second.retro_set_video_refresh(Video);
    second.retro_set_audio_sample_batch(AudioBatch);
    second.retro_set_input_poll(InputPoll);
    second.retro_set_input_state(InputState);
    second.retro_init();
    const char* zone = std::getenv("TZ");
    const std::string before = zone ? zone : "";
    auto load = [&](Api& core, const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
        return core.retro_load_game(nullptr);
    };
    auto picture = [](Api& core) {
        core.retro_run();
        return fe.picture;
    };
    ASSERT_TRUE(load(Core(), "UTC0"));
    ASSERT_TRUE(load(second, "JST-9"));
    int differing = 0;
    for (int f = 0; f < 10; ++f) differing += picture(Core()) != picture(second);
    EXPECT_GT(differing, 0) << "the clocks are nine hours apart";
    const std::vector<uint8_t> state = Serialized();
    ASSERT_TRUE(second.retro_unserialize(state.data(), state.size()));
    for (int f = 0; f < 150; ++f) ASSERT_TRUE(picture(Core()) == picture(second)) << "frame " << f;

    fe.clock = "1999-12-31 23:59:00";
    Core().retro_unload_game();
    second.retro_unload_game();
    ASSERT_TRUE(load(Core(), "UTC0"));
    ASSERT_TRUE(load(second, "JST-9"));
    for (int f = 0; f < 90; ++f) ASSERT_TRUE(picture(Core()) == picture(second)) << "pinned, frame " << f;

    second.retro_unload_game();
    second.retro_deinit();
    if (zone)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A front end keeps the pointer of the last picture it was given, to show it while paused or
// in a screenshot: run-ahead's state loads, frame after frame, leave it as it was shown, and
// the frame after a load shows the restored timeline.
TEST_F(LibretroCore, AStateLoadLeavesThePictureTheFrontEndHoldsAsItWasShown) {
    ASSERT_TRUE(Load(nullptr));
    Run(20);
    for (int frame = 0; frame < 30; ++frame) {  // run-ahead 2: a frame, its state, two more, back
        Run(1);
        const std::vector<uint8_t> state = Serialized();
        const std::vector<uint16_t> real = fe.picture;
        Run(2);
        const std::vector<uint16_t> shown = fe.picture;
        ASSERT_NE(shown, real) << frame;  // the demo moves every frame
        ASSERT_TRUE(Core().retro_unserialize(state.data(), state.size()));
        ASSERT_EQ(std::memcmp(fe.held, shown.data(), shown.size() * 2), 0) << "frame " << frame;
    }
    const int dupes = fe.dupes;
    Run(1);
    EXPECT_EQ(fe.dupes, dupes) << "the frame after a load hands its picture";
}

// A state that is short, damaged anywhere or not a state at all is refused, and the machine
// goes on as if nothing had been tried.
TEST_F(LibretroCore, DamagedOrShortStatesAreRefusedAndChangeNothing) {
    ASSERT_TRUE(Load(nullptr));
    Run(10);
    const std::vector<uint8_t> old = Serialized();
    Run(25);
    const std::vector<uint8_t> now = Serialized();
    ASSERT_NE(old, now);

    struct Case {
        const char* what;
        size_t offset;  // the byte flipped; the size otherwise
        bool flip;
    } cases[] = {
        {"magic", 0, true},
        {"frame counter", 16, true},
        {"board header", 24, true},
        {"processor registers", 24 + 12 + 3, true},
        {"frame memory, near the end", old.size() - 100, true},
        {"texture memory", old.size() - 0x800000 - 0x12345, true},
        {"short by one byte", old.size() - 1, false},
        {"empty", 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = old;
        if (c.flip)
            bad[c.offset] ^= 0x20;
        else
            bad.resize(c.offset);
        EXPECT_FALSE(Core().retro_unserialize(bad.data(), bad.size())) << c.what;
        EXPECT_EQ(Serialized(), now) << c.what;
    }
    const std::vector<uint8_t> zeros(old.size(), 0);
    EXPECT_FALSE(Core().retro_unserialize(zeros.data(), zeros.size()));
    EXPECT_EQ(Serialized(), now);

    // Too small a buffer takes no state; a larger one takes it with the rest zeroed, and is
    // read back the same way.
    std::vector<uint8_t> small(now.size() - 1, 0xAA);
    EXPECT_FALSE(Core().retro_serialize(small.data(), small.size()));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == 0xAA; }));
    std::vector<uint8_t> large(old.size() + 64, 0xAA);
    std::copy(old.begin(), old.end(), large.begin());
    EXPECT_TRUE(Core().retro_unserialize(large.data(), large.size()));
    EXPECT_EQ(Serialized(), old);
    ASSERT_TRUE(Core().retro_serialize(large.data(), large.size()));
    EXPECT_TRUE(std::equal(old.begin(), old.end(), large.begin()));
    EXPECT_TRUE(std::all_of(large.begin() + old.size(), large.end(), [](uint8_t b) { return b == 0; }));
}

// Content: a romset zip named by its short name, its files beside it or in the system folders.
TEST_F(LibretroCore, ContentIsARomsetSearchedBesideItThenInTheSystemFolders) {
    const Bytes bios = ReadFile(VELKOR_BINARY_DIR "/demo-roms/velkorbios/mx27l1000.u14");
    ASSERT_EQ(bios.size(), 0x20000u);
    const std::string system = (Folder() / "system").string();
    fe.systemDirectory = system.c_str();

    // The demo from velkorbios.zip in a content folder is the demo built into the core.
    WriteZip("games/velkorbios.zip", {{"mx27l1000.u14", bios}});
    ASSERT_TRUE(Load("games/velkorbios.zip"));
    Run(30);
    const std::vector<uint16_t> fromContent = fe.picture;
    Core().retro_unload_game();
    ASSERT_TRUE(Load(nullptr));
    Run(30);
    EXPECT_EQ(fe.picture, fromContent);
    Core().retro_unload_game();

    // A game without its files: each missing file in the log, then the load fails with a
    // message on screen. The BIOS comes from the parent set in <system>/velkor/.
    std::filesystem::remove("games/velkorbios.zip");
    WriteZip("system/velkor/velkorbios.zip", {{"mx27l1000.u14", bios}});
    WriteZip("games/crysking.zip", {{"readme.txt", Pattern(10, 1)}});
    fe.logLines.clear();
    EXPECT_FALSE(Load("games/crysking.zip"));
    const std::vector<std::string> missing = {
        "Unable to load. FileName: bcsv0004f01.u1 Size: 16777216 CRC: 8FEFF120",
        "Unable to load. FileName: bcsv0004f02.u2 Size: 16777216 CRC: E799845",
        "Unable to load. FileName: bcsv0004f03.u3 Size: 16777216 CRC: 659E2D17",
        "There are missing files. Load aborted",
    };
    EXPECT_EQ(fe.logLines, missing);
    ASSERT_FALSE(fe.messages.empty());
    EXPECT_EQ(fe.messages.back(), "There are missing files. Load aborted");
    EXPECT_EQ(Core().retro_serialize_size(), 0u);
    EXPECT_EQ(Core().retro_get_memory_data(RETRO_MEMORY_SAVE_RAM), nullptr);

    // With the BIOS moved to <system>/ it is still found; a name that is no romset is refused.
    std::filesystem::rename("system/velkor/velkorbios.zip", "system/velkorbios.zip");
    fe.logLines.clear();
    EXPECT_FALSE(Load("games/crysking.zip"));
    EXPECT_EQ(fe.logLines, missing);
    fe.logLines.clear();
    WriteZip("games/mygame.zip", {{"mx27l1000.u14", bios}});
    EXPECT_FALSE(Load("games/mygame.zip"));
    EXPECT_EQ(fe.logLines, std::vector<std::string>{"Unable to find driver for mygame"});
    EXPECT_EQ(fe.messages.back(), "Unable to find driver for mygame");
}

}  // namespace
