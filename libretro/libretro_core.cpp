// The functions a libretro front end calls, each handing over to the one RetroCore.
#include "libretro/libretro_api.h"
#include "libretro/retro_core.h"

namespace {
RetroCore core;
}  // namespace

void retro_set_environment(retro_environment_t cb) { core.SetEnvironment(cb); }
void retro_set_video_refresh(retro_video_refresh_t cb) { core.videoRefresh = cb; }
// The core hands over each frame's sound at once, through the batch callback.
void retro_set_audio_sample(retro_audio_sample_t) {}
void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { core.audioBatch = cb; }
void retro_set_input_poll(retro_input_poll_t cb) { core.inputPoll = cb; }
void retro_set_input_state(retro_input_state_t cb) { core.inputState = cb; }

void retro_init(void) { core.Init(); }
void retro_deinit(void) { core.Deinit(); }
unsigned retro_api_version(void) { return RETRO_API_VERSION; }

void retro_get_system_info(struct retro_system_info* info) {
    if (!info) return;
    info->library_name = "Velkor";
    info->library_version = VELKOR_VERSION;
    info->valid_extensions = "zip";
    // The core opens the romset archive itself, and the files beside it.
    info->need_fullpath = true;
    info->block_extract = true;
}

void retro_get_system_av_info(struct retro_system_av_info* info) {
    if (info) core.AvInfo(*info);
}

// Every port is a RetroPad.
void retro_set_controller_port_device(unsigned, unsigned) {}
void retro_reset(void) { core.Reset(); }
void retro_run(void) { core.Run(); }

size_t retro_serialize_size(void) { return core.SerializeSize(); }
bool retro_serialize(void* data, size_t size) { return core.Serialize(data, size); }
bool retro_unserialize(const void* data, size_t size) { return core.Unserialize(data, size); }

void retro_cheat_reset(void) {}
void retro_cheat_set(unsigned, bool, const char*) {}

bool retro_load_game(const struct retro_game_info* game) { return core.LoadGame(game); }
bool retro_load_game_special(unsigned, const struct retro_game_info*, size_t) { return false; }
void retro_unload_game(void) { core.UnloadGame(); }
unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

void* retro_get_memory_data(unsigned id) { return core.MemoryData(id); }
size_t retro_get_memory_size(unsigned id) { return core.MemorySize(id); }
