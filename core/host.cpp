/*
 * Gives Host its plain behaviour: textures come from ordinary memory and the time from the
 * platform clock, while the other methods do nothing or return a fixed answer, such as
 * WriteNvram's true with nothing stored.
 */
#include "core/host.h"

#include "platform/clock.h"

int32_t SoundStreamFrameBytes(int32_t sampleRate, float framesPerSecond) {
    // Written as a negated comparison, the test also turns away a NaN rate.
    if (sampleRate <= 0 || !(framesPerSecond > 0)) return 0;
    int32_t bytes = static_cast<int32_t>(static_cast<float>(sampleRate * 2) / framesPerSecond + 16.0f);
    if (bytes & 1) bytes -= 1;
    // Rounds up to a multiple of 16: 44100 at 60 frames gives 1470 + 16 = 1486, then 1488, before
    // the cap.
    bytes = (bytes + 15) & ~15;
    if (bytes > MIX_BUFFER_SAMPLES * 2) bytes = MIX_BUFFER_SAMPLES * 2;
    return bytes > 0 ? bytes : 0;
}

FrameTexture* Host::CreateFrameTexture(int width, int height, TextureFormat format) {
    return CreateFrameTextureMemory(width, height, format);
}
void Host::ReleaseFrameTexture(FrameTexture* texture) { ReleaseFrameTextureMemory(texture); }
void Host::DrawFrame(FrameTexture*) {}
int32_t Host::FrameSkip() const { return 0; }
int32_t Host::SkipLevel() const { return 0; }
int32_t Host::CreateSoundStream(int, int) { return 0; }
void Host::ReleaseSoundStream(int) {}
void Host::SoundMixed(const int16_t*, const int16_t*, int32_t) {}
void Host::WriteSoundStream(int, const int16_t*, int32_t) {}
uint8_t Host::InputPort(int) { return 0xFF; }
void Host::ProfileStart(int, const char*) {}
void Host::ProfileStop(int) {}
StateFile* Host::States() { return nullptr; }
void Host::ReadNvram(const char*, uint8_t*, uint32_t) {}
bool Host::WriteNvram(const char*, const uint8_t*, uint32_t) { return true; }
void Host::ShowMessage(const char*, int) {}
// Without the leading :: this would call itself.
void Host::LocalTime(std::tm& out) { ::LocalTime(out); }
