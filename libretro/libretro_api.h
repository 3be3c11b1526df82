#pragma once
// The libretro API, version 1, as far as this core uses it: the front end's C interface,
// declared here from its published facts (constants, x86-64 layouts pinned below). The names
// are the API's own.
#include <climits>
#include <cstddef>
#include <cstdint>

constexpr unsigned RETRO_API_VERSION = 1;

constexpr unsigned RETRO_DEVICE_MASK = 0xff;
constexpr unsigned RETRO_DEVICE_JOYPAD = 1;

// RetroPad buttons: B bottom, A right, Y left, X top. Asking for id MASK gives all 16 at once,
// bit n for id n.
enum : unsigned {
    RETRO_DEVICE_ID_JOYPAD_B = 0,
    RETRO_DEVICE_ID_JOYPAD_Y = 1,
    RETRO_DEVICE_ID_JOYPAD_SELECT = 2,
    RETRO_DEVICE_ID_JOYPAD_START = 3,
    RETRO_DEVICE_ID_JOYPAD_UP = 4,
    RETRO_DEVICE_ID_JOYPAD_DOWN = 5,
    RETRO_DEVICE_ID_JOYPAD_LEFT = 6,
    RETRO_DEVICE_ID_JOYPAD_RIGHT = 7,
    RETRO_DEVICE_ID_JOYPAD_A = 8,
    RETRO_DEVICE_ID_JOYPAD_X = 9,
    RETRO_DEVICE_ID_JOYPAD_L = 10,
    RETRO_DEVICE_ID_JOYPAD_R = 11,
    RETRO_DEVICE_ID_JOYPAD_L2 = 12,
    RETRO_DEVICE_ID_JOYPAD_R2 = 13,
    RETRO_DEVICE_ID_JOYPAD_L3 = 14,
    RETRO_DEVICE_ID_JOYPAD_R3 = 15,
    RETRO_DEVICE_ID_JOYPAD_MASK = 256,
};

constexpr unsigned RETRO_REGION_NTSC = 0;

constexpr unsigned RETRO_MEMORY_MASK = 0xff;
constexpr unsigned RETRO_MEMORY_SAVE_RAM = 0;
constexpr unsigned RETRO_MEMORY_SYSTEM_RAM = 2;

constexpr uint64_t RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT = 1u << 5;
constexpr uint64_t RETRO_SERIALIZATION_QUIRK_PLATFORM_DEPENDENT = 1u << 6;

// Environment commands, with the type their data points to (arrays end with an entry of null
// pointers).
constexpr unsigned RETRO_ENVIRONMENT_EXPERIMENTAL = 0x10000;
enum : unsigned {
    RETRO_ENVIRONMENT_GET_CAN_DUPE = 3,            // bool*
    RETRO_ENVIRONMENT_SET_MESSAGE = 6,             // const retro_message*
    RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY = 9,    // const char**
    RETRO_ENVIRONMENT_SET_PIXEL_FORMAT = 10,       // const retro_pixel_format*
    RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS = 11,  // const retro_input_descriptor[]
    RETRO_ENVIRONMENT_GET_VARIABLE = 15,           // retro_variable*
    RETRO_ENVIRONMENT_SET_VARIABLES = 16,          // const retro_variable[]
    RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE = 17,    // bool*
    RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME = 18,    // const bool*
    RETRO_ENVIRONMENT_GET_LOG_INTERFACE = 27,      // retro_log_callback*
    // 44 in the front ends of 2022 and 2023; later headers moved it.
    RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS = 44,                             // uint64_t*
    RETRO_ENVIRONMENT_GET_INPUT_BITMASKS = 51 | RETRO_ENVIRONMENT_EXPERIMENTAL,  // bool*
};

// Every enum of the API has an INT_MAX member, so it is int-sized.
enum retro_pixel_format {
    RETRO_PIXEL_FORMAT_0RGB1555 = 0,
    RETRO_PIXEL_FORMAT_XRGB8888 = 1,
    RETRO_PIXEL_FORMAT_RGB565 = 2,
    RETRO_PIXEL_FORMAT_UNKNOWN = INT_MAX,
};

enum retro_log_level {
    RETRO_LOG_DEBUG = 0,
    RETRO_LOG_INFO = 1,
    RETRO_LOG_WARN = 2,
    RETRO_LOG_ERROR = 3,
    RETRO_LOG_DUMMY = INT_MAX,
};

extern "C" {

typedef bool (*retro_environment_t)(unsigned cmd, void* data);
// data null: show the previous frame again (when GET_CAN_DUPE said yes).
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height, size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
// frames stereo frames, interleaved left, right; returns the frames taken.
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);
typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);

struct retro_system_info {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions;  // "|"-separated, no dots
    bool need_fullpath;            // the core opens the content itself
    bool block_extract;            // the front end must not unpack archives
};

struct retro_game_geometry {
    unsigned base_width;
    unsigned base_height;
    unsigned max_width;
    unsigned max_height;
    float aspect_ratio;
};

struct retro_system_timing {
    double fps;
    double sample_rate;
};

struct retro_system_av_info {
    struct retro_game_geometry geometry;
    struct retro_system_timing timing;
};

struct retro_game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

struct retro_input_descriptor {
    unsigned port;
    unsigned device;
    unsigned index;
    unsigned id;
    const char* description;
};

struct retro_variable {
    const char* key;
    const char* value;  // SET_VARIABLES: "Description; first|second|..."; GET_VARIABLE: the choice
};

struct retro_message {
    const char* msg;
    unsigned frames;
};

struct retro_log_callback {
    retro_log_printf_t log;
};

// The functions a core exports, found by name by the front end.
#pragma GCC visibility push(default)
void retro_set_environment(retro_environment_t cb);
void retro_set_video_refresh(retro_video_refresh_t cb);
void retro_set_audio_sample(retro_audio_sample_t cb);
void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb);
void retro_set_input_poll(retro_input_poll_t cb);
void retro_set_input_state(retro_input_state_t cb);
void retro_init(void);
void retro_deinit(void);
unsigned retro_api_version(void);
void retro_get_system_info(struct retro_system_info* info);
void retro_get_system_av_info(struct retro_system_av_info* info);
void retro_set_controller_port_device(unsigned port, unsigned device);
void retro_reset(void);
void retro_run(void);
size_t retro_serialize_size(void);
bool retro_serialize(void* data, size_t size);
bool retro_unserialize(const void* data, size_t size);
void retro_cheat_reset(void);
void retro_cheat_set(unsigned index, bool enabled, const char* code);
bool retro_load_game(const struct retro_game_info* game);
bool retro_load_game_special(unsigned game_type, const struct retro_game_info* info, size_t num_info);
void retro_unload_game(void);
unsigned retro_get_region(void);
void* retro_get_memory_data(unsigned id);
size_t retro_get_memory_size(unsigned id);
#pragma GCC visibility pop

}  // extern "C"

// The layouts front ends expect on x86-64.
static_assert(sizeof(bool) == 1 && sizeof(retro_pixel_format) == 4 && sizeof(retro_log_level) == 4);
static_assert(sizeof(retro_system_info) == 32 && offsetof(retro_system_info, need_fullpath) == 24 &&
              offsetof(retro_system_info, block_extract) == 25);
static_assert(sizeof(retro_game_geometry) == 20 && offsetof(retro_game_geometry, aspect_ratio) == 16);
static_assert(sizeof(retro_system_timing) == 16);
static_assert(sizeof(retro_system_av_info) == 40 && offsetof(retro_system_av_info, timing) == 24);
static_assert(sizeof(retro_game_info) == 32 && offsetof(retro_game_info, meta) == 24);
static_assert(sizeof(retro_input_descriptor) == 24 && offsetof(retro_input_descriptor, description) == 16);
static_assert(sizeof(retro_variable) == 16 && sizeof(retro_message) == 16 &&
              offsetof(retro_message, frames) == 8);
static_assert(sizeof(retro_log_callback) == 8);
