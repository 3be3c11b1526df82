#pragma once
#include <cstddef>
#include <cstdint>

// XXH3, the 64-bit hash of xxHash (the library's header alone: nothing is linked), on AVX2
// where the processor has it. A change of any byte of a state changes it as a good hash does,
// and it reads memory faster than a copy writes it, which matters because run-ahead and
// rewind take a state every frame.
uint64_t StateHash(const uint8_t* data, size_t size);

// Whether the processor has AVX2, which the state's hash and the compares of its pages use.
bool StateAvx2();

// The same hash of bytes handed over piece by piece, in order: a copy can hash what it has
// just written while it is still in the cache.
class StateHasher {
public:
    StateHasher();
    void Update(const uint8_t* data, size_t size);
    uint64_t Digest() const;

private:
    alignas(64) unsigned char state[640];  // an XXH3_state_t
};
