#include "core/state_hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

// The same functions built for AVX2, in a file of their own (core/state_hash_avx2.cpp); the
// state they keep and the results are the same on every path.
uint64_t StateHashAvx2(const uint8_t* data, size_t size);
void StateHashUpdateAvx2(void* state, const uint8_t* data, size_t size);

namespace {

static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64);

}  // namespace

bool StateAvx2() {
#if defined(__x86_64__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

uint64_t StateHash(const uint8_t* data, size_t size) {
#if defined(__x86_64__)
    if (StateAvx2()) return StateHashAvx2(data, size);
#endif
    return XXH3_64bits(data, size);
}

StateHasher::StateHasher() { XXH3_64bits_reset(reinterpret_cast<XXH3_state_t*>(state)); }

void StateHasher::Update(const uint8_t* data, size_t size) {
#if defined(__x86_64__)
    if (StateAvx2()) return StateHashUpdateAvx2(state, data, size);
#endif
    XXH3_64bits_update(reinterpret_cast<XXH3_state_t*>(state), data, size);
}

uint64_t StateHasher::Digest() const {
    return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(state));
}
