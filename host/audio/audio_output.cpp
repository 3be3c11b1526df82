#include "host/audio/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// One looping mono 16-bit buffer. The callback thread reads the samples and counts the bytes
// played (the play cursor is that count within the loop); the main thread writes samples only
// while holding the device lock, and reads the count without it.
struct AudioStream {
    std::vector<uint8_t> data;
    int pan = 0;  // 0 left, 255 right, anything else centred
    std::atomic<uint64_t> played{0};
    std::atomic<bool> started{false};
};

// The output device: one stereo S16 device at the sample rate whose callback plays the two
// streams. `progress` counts callbacks so the pacing wait can sleep until the next one.
struct AudioDevice {
    SDL_AudioDeviceID id = 0;
    AudioOutput* output = nullptr;
    std::mutex mutex;
    std::condition_variable advanced;
    uint64_t progress = 0;
    std::atomic<uint64_t> playedSamples{0};
};

namespace {

// Samples per device callback, the play cursor's granularity: what the streams must hold
// ahead of the device at every callback, so the latency's floor. 256 (5.8 ms at 44,100 Hz)
// for a sound card. SDL's dummy and disk drivers, which pace headless runs and play to no one,
// sleep a whole number of milliseconds per callback: at 1,024 samples they keep real time
// within 0.5 %, where 512 samples ran 4 % fast and 256 13 % fast.
constexpr int DEVICE_SAMPLES = 256;
constexpr int NULL_DEVICE_SAMPLES = 1024;
// A wait that sees the play cursor stand still this long gives up: the device has stopped
// delivering (unplugged, suspended) and the emulation must not hang on it.
constexpr auto STALL_LIMIT = std::chrono::milliseconds(500);

void AddStream(AudioStream* stream, int16_t* out, int frames, int volume) {
    if (!stream || !stream->started.load(std::memory_order_relaxed)) return;
    const uint32_t size = static_cast<uint32_t>(stream->data.size()) & ~1u;
    if (size == 0) return;
    const uint8_t* data = stream->data.data();
    const uint64_t played = stream->played.load(std::memory_order_relaxed);
    uint32_t cursor = static_cast<uint32_t>(played % size);
    const bool toLeft = stream->pan != 255;
    const bool toRight = stream->pan != 0;
    for (int i = 0; i < frames; ++i) {
        int16_t sample;
        std::memcpy(&sample, data + cursor, 2);
        const int s = sample * volume / 100;
        cursor += 2;
        if (cursor >= size) cursor = 0;
        if (toLeft) out[2 * i] = static_cast<int16_t>(std::clamp(out[2 * i] + s, -32768, 32767));
        if (toRight) out[2 * i + 1] = static_cast<int16_t>(std::clamp(out[2 * i + 1] + s, -32768, 32767));
    }
    stream->played.store(played + 2 * static_cast<uint64_t>(frames), std::memory_order_release);
}

// SDL calls this on its audio thread with the device lock held.
void SDLCALL DeviceCallback(void* userdata, Uint8* out, int len) {
    AudioDevice* device = static_cast<AudioDevice*>(userdata);
    const int frames = len / 4;
    device->output->PlayInto(reinterpret_cast<int16_t*>(out), frames);
    device->playedSamples.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        ++device->progress;
    }
    device->advanced.notify_all();
}

class DeviceLock {
public:
    explicit DeviceLock(const std::unique_ptr<AudioDevice>& d) : device(d.get()) {
        if (device) SDL_LockAudioDevice(device->id);
    }
    ~DeviceLock() {
        if (device) SDL_UnlockAudioDevice(device->id);
    }

private:
    AudioDevice* device;
};

}  // namespace

bool AudioOutput::OpenStreams(AudioPacing* p, int frames, int rate, float fps) {
    pacing = p;
    framesPerSecond = fps;
    bufferFrames = frames;
    sampleRate = rate;
    if (device) return true;

    // Only the audio subsystem: the joysticks initialise theirs on their own.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    auto d = std::make_unique<AudioDevice>();
    d->output = this;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool null = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    want.samples = null ? NULL_DEVICE_SAMPLES : DEVICE_SAMPLES;
    want.callback = DeviceCallback;
    want.userdata = d.get();
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts to whatever the hardware wants.
    d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device = std::move(d);
    deviceSamples = have.samples;
    SDL_PauseAudioDevice(device->id, 0);
    return true;
}

int32_t AudioOutput::CreateStream(int stream, int pan) {
    if (stream < 0 || stream > 1 || !device || framesPerSecond <= 0 || sampleRate <= 0) return 0;
    const int32_t bytes = SoundStreamFrameBytes(sampleRate, framesPerSecond);
    if (bytes <= 0 || bufferFrames <= 0) return 0;
    bytesPerFrame = bytes;
    bufferBytes = bufferFrames * bytesPerFrame;

    auto created = std::make_unique<AudioStream>();
    created->data.assign(static_cast<size_t>(bufferBytes), 0);
    created->pan = pan;
    {
        DeviceLock lock(device);
        std::swap(streamBuffer[stream], created);
    }
    created.reset();  // a stream created twice replaces its old buffer
    writeCursor[stream] = 0;
    written[stream] = 0;
    playing[stream] = false;
    return bytesPerFrame;
}

uint64_t AudioOutput::Played(int stream) {
    if (playedSource) return playedSource(playedContext, stream);
    AudioStream* s = streamBuffer[stream & 1].get();
    return s ? s->played.load(std::memory_order_acquire) : 0;
}

uint32_t AudioOutput::GetCurrentPosition(int stream) {
    return bufferBytes > 0 ? static_cast<uint32_t>(Played(stream) % static_cast<uint32_t>(bufferBytes)) : 0;
}

void AudioOutput::SetLatency(int frames) { latencyFrames = std::max(frames, 1); }

uint32_t AudioOutput::QueueLimit() const {
    const int64_t ahead = static_cast<int64_t>(latencyFrames) * bytesPerFrame + 2 * int64_t{deviceSamples};
    // Never past the loop less a frame (nor below a frame, for a loop of one).
    return static_cast<uint32_t>(
        std::max<int64_t>(std::min<int64_t>(ahead, bufferBytes - bytesPerFrame), bytesPerFrame));
}

const uint8_t* AudioOutput::StreamData(int stream) const {
    AudioStream* s = streamBuffer[stream & 1].get();
    return s ? s->data.data() : nullptr;
}

void AudioOutput::SetVolume(int percent) {
    volume.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}

void AudioOutput::PlayInto(int16_t* out, int frames) {
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    const int v = volume.load(std::memory_order_relaxed);
    AddStream(streamBuffer[0].get(), out, frames, v);
    AddStream(streamBuffer[1].get(), out, frames, v);
}

uint64_t AudioOutput::DevicePlayedSamples() const {
    return device ? device->playedSamples.load(std::memory_order_relaxed) : 0;
}

void AudioOutput::WaitForRoom(int32_t bytes) {
    using Clock = std::chrono::steady_clock;
    // A frame larger than the limit waits for the device to have played what came before.
    const uint64_t limit = std::max<uint64_t>(QueueLimit(), static_cast<uint64_t>(bytes));
    bool first = true;
    uint64_t lastPlayed = 0;
    Clock::time_point lastMove;
    for (;;) {
        const uint64_t p = Played(0);
        pacing->PumpWhileWaiting();
        if (written[0] + static_cast<uint64_t>(bytes) <= p + limit) return;
        // Closing the window or unloading while waiting ends the wait; the loop acts on them
        // after this frame.
        if (!pacing->KeepWaiting()) return;
        if (playedSource) continue;

        Clock::time_point now = Clock::now();
        if (first || p != lastPlayed) {
            first = false;
            lastPlayed = p;
            lastMove = now;
        } else if (now - lastMove > STALL_LIMIT) {
            return;
        }
        // Sleep until the next callback, at most 2 ms, so the window keeps being served.
        std::unique_lock<std::mutex> lock(device->mutex);
        uint64_t seen = device->progress;
        device->advanced.wait_for(lock, std::chrono::milliseconds(2),
                                  [&] { return device->progress != seen; });
    }
}

void AudioOutput::WriteStream(int stream, const void* samples, int32_t bytes) {
    if (stream < 0 || stream > 1 || bytes <= 0 || bufferBytes <= 0) return;
    // Stream 1 follows stream 0, which has just been paced, with the same byte count.
    // (A write larger than the loop could never find room; it is not paced.)
    if (pacing && pacing->Throttled() && playing[stream] && device) {
        CatchUp(stream);
        if (stream == 0 && bytes <= bufferBytes) WaitForRoom(bytes);
    }

    AudioStream* s = streamBuffer[stream].get();
    if (s && samples) {
        // Never more than one buffer's worth; the cursor still moves by the whole count.
        const uint32_t size = static_cast<uint32_t>(bufferBytes);
        const uint32_t cursor = static_cast<uint32_t>(writeCursor[stream]) % size;
        const uint32_t count = std::min(static_cast<uint32_t>(bytes), size);
        const uint32_t first = std::min(count, size - cursor);
        const uint8_t* from = static_cast<const uint8_t*>(samples);
        DeviceLock lock(device);
        std::memcpy(s->data.data() + cursor, from, first);
        std::memcpy(s->data.data(), from + first, count - first);
    }
    writeCursor[stream] =
        static_cast<int32_t>((static_cast<int64_t>(writeCursor[stream]) + bytes) % bufferBytes);
    written[stream] += static_cast<uint64_t>(bytes);

    if (!playing[stream]) {
        if (s) s->started.store(true, std::memory_order_release);
        playing[stream] = true;
    }
}

void AudioOutput::CatchUp(int stream) {
    const uint64_t played = Played(stream);
    // Unthrottled writes that lapped the device left one loop of unplayed sound.
    written[stream] = std::min(written[stream], played + static_cast<uint64_t>(bufferBytes));
    if (played <= written[stream]) return;
    if (stream == 0) ++underruns;
    written[stream] = played;
    writeCursor[stream] = static_cast<int32_t>(played % static_cast<uint32_t>(bufferBytes));
}

void AudioOutput::ReleaseStream(int stream) {
    if (stream < 0 || stream > 1 || !streamBuffer[stream]) return;
    std::unique_ptr<AudioStream> released;
    {
        DeviceLock lock(device);
        std::swap(streamBuffer[stream], released);
    }
    released.reset();
    playing[stream] = false;
}

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() {
    if (device) {
        SDL_CloseAudioDevice(device->id);  // waits for the callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device.reset();
    }
}
