#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/state_pages.h"

// One walk over a component's state, the same code for saving and for loading: each piece
// of state is handed to the visitor as the bytes it lies in, and a visitor that saves reads
// them while one that loads writes them. Every form of a machine's state comes from this
// walk: the snapshot (rewind, undo, run-ahead, libretro states) takes every piece in walk
// order; the state file takes the pieces that name an entry, as those entries. A piece is
// added in one place and every form follows.
class StateVisitor {
public:
    // Whether bytes that a load would put into a piece are ones this machine can hold; a
    // snapshot holding others is refused whole.
    using Check = bool (*)(const void* bytes);

    virtual ~StateVisitor() = default;
    // A piece of `size` bytes at `data`: the state-file entry `entry` (a whole entry; null for
    // a piece only snapshots keep), with its check (or null).
    virtual void Piece(const char* entry, void* data, uint32_t size, Check check) = 0;

    void Entry(const char* name, void* data, uint32_t size) { Piece(name, data, size, nullptr); }
    void Extra(void* data, uint32_t size, Check check = nullptr) { Piece(nullptr, data, size, check); }
    // A plain value kept as its bytes, only by snapshots.
    template <typename T>
    void Value(T& value, Check check = nullptr) {
        static_assert(std::is_trivially_copyable_v<T>);
        Extra(&value, sizeof value, check);
    }
};

// The forms of a walk's state as one block of bytes, the pieces in walk order. `walk(visitor)`
// is the component's serialisation routine.
template <typename Walk>
uint32_t StateBytes(Walk&& walk) {
    struct Sizer : StateVisitor {
        uint32_t size = 0;
        void Piece(const char*, void*, uint32_t bytes, Check) override { size += bytes; }
    } sizer;
    walk(sizer);
    return sizer.size;
}

template <typename Walk>
void SaveStateBytes(Walk&& walk, uint8_t* out) {
    struct Writer : StateVisitor {
        uint8_t* at;
        void Piece(const char*, void* data, uint32_t size, Check) override {
            std::memcpy(at, data, size);
            at += size;
        }
    } writer;
    writer.at = out;
    walk(writer);
}

// Checks every piece of `in` first and changes nothing when one is refused; `in` must hold
// StateBytes(walk) bytes. With the machine's pages, what they cover is written through them
// (StatePages::Load).
template <typename Walk>
bool LoadStateBytes(Walk&& walk, const uint8_t* in, StatePages* pages = nullptr) {
    struct Checker : StateVisitor {
        const uint8_t* at;
        bool good = true;
        void Piece(const char*, void*, uint32_t size, Check check) override {
            if (check && !check(at)) good = false;
            at += size;
        }
    } checker;
    checker.at = in;
    walk(checker);
    if (!checker.good) return false;
    struct Reader : StateVisitor {
        const uint8_t* at;
        StatePages* pages;
        void Piece(const char*, void* data, uint32_t size, Check) override {
            if (pages && pages->Covers(data, size))
                pages->Load(static_cast<uint8_t*>(data), at, size);
            else
                std::memcpy(data, at, size);
            at += size;
        }
    } reader;
    reader.at = in;
    reader.pages = pages;
    walk(reader);
    return true;
}
