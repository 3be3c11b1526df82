#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/host.h"
#include "core/register_block.h"

class StateVisitor;

// The sound controller's registers: 32 channel records of 32 bytes at the start of the
// 64 KB sound register block, then a few control bytes; everything else is plain storage.
constexpr uint32_t SOUND_CHANNEL_COUNT = 32;
constexpr uint32_t SOUND_CHANNEL_BYTES = 32;
constexpr uint32_t SOUND_KEY_ON = 0x404;        // 32-bit: bit k set = channel k plays
constexpr uint32_t SOUND_RATE_DIVISOR = 0x600;  // 8-bit n: factor 0x1E8000 / (n + 1), 0x10000 for 0
constexpr uint32_t SOUND_LAST_CHANNEL = 0x601;  // 8-bit N: channels 0..N are mixed
constexpr uint32_t SOUND_STATE_BYTES = 0x800;   // the records and control bytes kept in a state

// Fields of a channel record (little-endian).
constexpr uint32_t SOUND_CH_POSITION = 0x00;  // 32-bit, 22.10 fixed point words from start
constexpr uint32_t SOUND_CH_STEP = 0x08;      // 16-bit, 0x400 = one word per sample at factor 1
constexpr uint32_t SOUND_CH_FLAGS = 0x0B;     // 8-bit
constexpr uint32_t SOUND_CH_START = 0x0C;     // bits 0-21 start word; top byte left volume
constexpr uint32_t SOUND_CH_END = 0x10;       // bits 0-21 end word; top byte right volume

constexpr uint8_t SOUND_FLAG_LOOP = 0x01;
constexpr uint8_t SOUND_FLAG_LOG8 = 0x10;     // 8-bit logarithmic, wins over linear
constexpr uint8_t SOUND_FLAG_LINEAR8 = 0x20;  // 8-bit linear

constexpr uint32_t SOUND_ADDRESS_MASK = 0x3FFFFF;  // 22-bit word addresses
// Sample memory is the board's 8 MB frame memory: 4M 16-bit words. Word addresses are
// reduced to it, so a start plus position past its end (or the interpolation's next word)
// reads inside.
constexpr uint32_t SOUND_SAMPLE_MEMORY_SIZE = 0x800000;
constexpr uint32_t SOUND_WORD_MASK = SOUND_SAMPLE_MEMORY_SIZE / 2 - 1;

// A channel record's fields as the mixer takes them.
struct SoundChannelRecord {
    uint32_t position;
    uint32_t step;
    uint8_t flags;
    uint32_t start;  // word address
    uint32_t end;    // word address
    uint8_t leftVolume;
    uint8_t rightVolume;

    // Channel k's record in a sound register block.
    static SoundChannelRecord Of(const uint8_t* registers, uint32_t k) {
        const uint8_t* record = registers + SOUND_CHANNEL_BYTES * (k % SOUND_CHANNEL_COUNT);
        uint32_t position, start, end;
        std::memcpy(&position, record + SOUND_CH_POSITION, 4);
        std::memcpy(&start, record + SOUND_CH_START, 4);
        std::memcpy(&end, record + SOUND_CH_END, 4);
        return {position,
                static_cast<uint32_t>(record[SOUND_CH_STEP] | record[SOUND_CH_STEP + 1] << 8),
                record[SOUND_CH_FLAGS],
                start & SOUND_ADDRESS_MASK,
                end & SOUND_ADDRESS_MASK,
                static_cast<uint8_t>(start >> 24),
                static_cast<uint8_t>(end >> 24)};
    }
};

// The 8-bit logarithmic format: b = p*32 + s*16 + m stands for mantissa * (1024 >> p),
// with mantissa 16 + m (s = 1) or m - 32 (s = 0) for p 0..6, and m - 16 (s = 1) or m (s = 0)
// for p = 7.
constexpr int16_t SoundLogSample(uint8_t b) {
    int p = b >> 5;
    int s = (b >> 4) & 1;
    int m = b & 15;
    int mantissa = p < 7 ? (s ? 16 + m : m - 32) : (s ? m - 16 : m);
    return static_cast<int16_t>(mantissa * (1024 >> p));
}

struct SoundLogTableType {
    int16_t value[256];
    constexpr SoundLogTableType() : value() {
        for (int b = 0; b < 256; ++b) value[b] = SoundLogSample(static_cast<uint8_t>(b));
    }
};
inline constexpr SoundLogTableType SoundLogTable{};

// The output step factor for a rate divisor n (16.16 fixed point).
constexpr uint32_t SoundRateFactor(uint8_t divisor) {
    return divisor == 0 ? 0x10000u : 0x1E8000u / (static_cast<uint32_t>(divisor) + 1);
}

// The key-on word of a sound register block.
inline uint32_t SoundKeyOnMask(const uint8_t* registers) {
    uint32_t v;
    std::memcpy(&v, registers + SOUND_KEY_ON, 4);
    return v;
}
inline void SetSoundKeyOnMask(uint8_t* registers, uint32_t v) {
    std::memcpy(registers + SOUND_KEY_ON, &v, 4);
}

// The mixer of one board.
class SoundMixer {
public:
    // The samples the channels play: frame memory, set by Open (null plays silence).
    // Tests may point it at their own buffer, which must hold SOUND_SAMPLE_MEMORY_SIZE bytes.
    const uint8_t* sampleMemory = nullptr;

    // Mixes count samples of channels 0..N of the register block into left and right,
    // advancing the channels' positions and clearing the key-on bits of channels that ended.
    void Mix(uint8_t* registers, int16_t* left, int16_t* right, int32_t count);

private:
    // The sums of one frame, as long as the mix buffers: no frame carries more.
    std::vector<int32_t> leftSum = std::vector<int32_t>(MIX_BUFFER_SAMPLES);
    std::vector<int32_t> rightSum = std::vector<int32_t>(MIX_BUFFER_SAMPLES);
};

// The board's sound controller: its register block (the page at 0x04800000), the mixer and
// one frame of mixed sound per channel. The samples lie in memory of the board's, handed
// over by Open.
class SoundController : public RegisterWindow {
public:
    SoundMixer mixer;
    int32_t samplesPerFrame = 0;
    std::vector<int16_t> leftMix;
    std::vector<int16_t> rightMix;

    // The register window is plain storage, except that 16-bit writes to either half of the
    // key-on word are commands.
    void Write16(uint32_t address, uint16_t value);

    // The two streams made by the host and the registers cleared; the channels play
    // sampleMemory (SOUND_SAMPLE_MEMORY_SIZE bytes; null: silence). Returns the samples per
    // frame per channel.
    int32_t Open(Host* host, const uint8_t* sampleMemory);
    // One frame mixed and handed to the host (nothing while paused).
    void Update(Host* host, bool paused);
    void Close(Host* host);

    // The register block: the state file's "SOUNDREGS" is its first SOUND_STATE_BYTES (the
    // channel records and control bytes); only snapshots keep the rest.
    void Serialize(StateVisitor& visitor);
};
