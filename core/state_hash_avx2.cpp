// XXH3 for AVX2 (this file is compiled with -mavx2).
#if defined(__x86_64__)
#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

uint64_t StateHashAvx2(const uint8_t* data, size_t size) { return XXH3_64bits(data, size); }

void StateHashUpdateAvx2(void* state, const uint8_t* data, size_t size) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state), data, size);
}
#endif
