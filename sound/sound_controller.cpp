#include "sound/sound_controller.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/host.h"
#include "core/state_visitor.h"

namespace {

// Stands in for sample memory before OpenSound gave one: with a word mask of 0 every fetch
// reads these zero bytes.
const uint8_t silentWords[4] = {};

enum class SampleFormat { Interpolated16, Plain16, Linear8, Log8 };

int32_t Word(const uint8_t* memory, uint32_t word) {
    int16_t v;
    std::memcpy(&v, memory + 2 * word, 2);
    return v;
}

struct ChannelState {
    uint32_t position;
    uint32_t increment;
    uint32_t start;
    uint32_t end;
    int32_t leftVolume;
    int32_t rightVolume;
    bool loop;
};

// Runs one channel over the frame, adding into the sums. Channels are independent until the
// final clamp, so mixing channel by channel gives the same sums as sample by sample. Returns
// false when a channel without loop reached its end and stopped.
template <SampleFormat format>
bool MixChannel(ChannelState& ch, const uint8_t* memory, uint32_t wordMask, int32_t count, int32_t* leftSum,
                int32_t* rightSum) {
    uint32_t position = ch.position;
    bool playing = true;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t a = ch.start + (position >> 10);
        uint32_t w = a & wordMask;
        int32_t s;
        if constexpr (format == SampleFormat::Interpolated16) {
            int32_t f = static_cast<int32_t>(position & 0x3FF);
            s = (Word(memory, w) * (1024 - f) + Word(memory, (a + 1) & wordMask) * f) >> 10;
        } else if constexpr (format == SampleFormat::Plain16) {
            s = Word(memory, w);
        } else if constexpr (format == SampleFormat::Linear8) {
            s = static_cast<int8_t>(memory[2 * w + ((position >> 9) & 1)]) * 256;
        } else {
            s = SoundLogTable.value[memory[2 * w + ((position >> 9) & 1)]];
        }
        position += ch.increment;
        if (a >= ch.end) {
            if (!ch.loop) {
                playing = false;
                break;
            }
            position = 0;
        }
        leftSum[i] += (s * ch.leftVolume) >> 8;
        rightSum[i] += (s * ch.rightVolume) >> 8;
    }
    ch.position = position;
    return playing;
}

// The sums to 16-bit samples, clamped: on x86-64 eight at a time by the saturating pack (the
// compiler leaves this loop scalar and branching at -O2).
void ClampSums(const int32_t* sums, int16_t* out, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
    }
#endif
    for (; i < count; ++i) out[i] = static_cast<int16_t>(std::clamp(sums[i], -32768, 32767));
}

}  // namespace

void SoundMixer::Mix(uint8_t* regs, int16_t* left, int16_t* right, int32_t count) {
    count = std::clamp(count, 0, MIX_BUFFER_SAMPLES);
    const uint8_t* memory = sampleMemory ? sampleMemory : silentWords;
    const uint32_t wordMask = sampleMemory ? SOUND_WORD_MASK : 0;
    const uint32_t factor = SoundRateFactor(regs[SOUND_RATE_DIVISOR]);
    // The records above channel 31 would be the control registers, and the mask has 32 bits.
    const uint32_t last = std::min<uint32_t>(regs[SOUND_LAST_CHANNEL], SOUND_CHANNEL_COUNT - 1);

    int32_t* const lsum = leftSum.data();
    int32_t* const rsum = rightSum.data();
    std::fill_n(lsum, count, 0);
    std::fill_n(rsum, count, 0);

    uint32_t keyOn = SoundKeyOnMask(regs);
    for (uint32_t k = 0; k <= last; ++k) {
        if (!(keyOn & (1u << k))) continue;
        uint8_t* record = regs + SOUND_CHANNEL_BYTES * k;
        const SoundChannelRecord fields = SoundChannelRecord::Of(regs, k);
        const uint32_t step = fields.step;
        const uint8_t flags = fields.flags;
        ChannelState ch;
        ch.position = fields.position;
        // 64-bit product: step * factor reaches 36 bits for small divisors; shifted back it
        // fits 20 bits, so the increment is exact for every step and divisor.
        ch.increment = static_cast<uint32_t>((static_cast<uint64_t>(step) * factor) >> 16);
        ch.start = fields.start;
        ch.end = fields.end;
        ch.leftVolume = fields.leftVolume;
        ch.rightVolume = fields.rightVolume;
        ch.loop = (flags & SOUND_FLAG_LOOP) != 0;

        bool playing;
        if (flags & SOUND_FLAG_LOG8)
            playing = MixChannel<SampleFormat::Log8>(ch, memory, wordMask, count, lsum, rsum);
        else if (flags & SOUND_FLAG_LINEAR8)
            playing = MixChannel<SampleFormat::Linear8>(ch, memory, wordMask, count, lsum, rsum);
        else if (step < 0x400)
            playing = MixChannel<SampleFormat::Interpolated16>(ch, memory, wordMask, count, lsum, rsum);
        else
            playing = MixChannel<SampleFormat::Plain16>(ch, memory, wordMask, count, lsum, rsum);

        std::memcpy(record + SOUND_CH_POSITION, &ch.position, 4);
        if (!playing) keyOn &= ~(1u << k);
    }
    SetSoundKeyOnMask(regs, keyOn);

    ClampSums(lsum, left, count);
    ClampSums(rsum, right, count);
}

// Halfword writes to either half of the key-on word are commands, not data: bit 15 keys
// the channel in the low five bits on (from its first sample), otherwise off.
void SoundController::Write16(uint32_t address, uint16_t value) {
    uint32_t offset = address & 0xFFFF;
    if (offset == SOUND_KEY_ON || offset == SOUND_KEY_ON + 2) {
        uint32_t channel = value & 31u;
        uint32_t keyOn = SoundKeyOnMask(registers);
        if (value & 0x8000u) {
            keyOn |= 1u << channel;
            StoreRegister(registers, SOUND_CHANNEL_BYTES * channel + SOUND_CH_POSITION, uint32_t{0});
        } else {
            keyOn &= ~(1u << channel);
        }
        SetSoundKeyOnMask(registers, keyOn);
        return;
    }
    StoreRegister(registers, address, value);
}

int32_t SoundController::Open(Host* host, const uint8_t* sampleMemory) {
    int32_t bytes = host ? host->CreateSoundStream(0, 0) : 0;
    samplesPerFrame = std::clamp(bytes / 2, 0, MIX_BUFFER_SAMPLES);
    if (host) host->CreateSoundStream(1, 255);
    leftMix.assign(MIX_BUFFER_SAMPLES, 0);
    rightMix.assign(MIX_BUFFER_SAMPLES, 0);
    std::memset(registers, 0, sizeof registers);
    mixer.sampleMemory = sampleMemory;
    return samplesPerFrame;
}

void SoundController::Update(Host* host, bool paused) {
    if (paused || !host || samplesPerFrame <= 0) return;
    host->ProfileStart(PROFILE_SOUND, "Sound");
    mixer.Mix(registers, leftMix.data(), rightMix.data(), samplesPerFrame);
    host->ProfileStop(PROFILE_SOUND);
    host->SoundMixed(leftMix.data(), rightMix.data(), samplesPerFrame);
    host->WriteSoundStream(0, leftMix.data(), samplesPerFrame * 2);
    host->WriteSoundStream(1, rightMix.data(), samplesPerFrame * 2);
}

void SoundController::Close(Host* host) {
    if (host) {
        host->ReleaseSoundStream(0);
        host->ReleaseSoundStream(1);
    }
    // The sample memory is the board's, which may go after this.
    mixer.sampleMemory = nullptr;
}

void SoundController::Serialize(StateVisitor& visitor) {
    visitor.Entry("SOUNDREGS", registers, SOUND_STATE_BYTES);
    visitor.Extra(registers + SOUND_STATE_BYTES, REGISTER_BLOCK_SIZE - SOUND_STATE_BYTES);
}
