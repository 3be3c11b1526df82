#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/console.h"

// Scripted keyboard input (--input): "FRAME KEY down" or "FRAME KEY up" per line, KEY a
// DirectInput key code in decimal or 0x hex, '#' starting a comment.
class InputScript {
public:
    // False, after a console line, when the file cannot be read or a line is malformed; the
    // script is then empty.
    bool Load(const char* path, Console& console = StandardErrorConsole());
    // Hands every event up to `frame` that was not handed yet to `press`, in frame order and,
    // within a frame, in the order of the file: the events of frame F reach the keyboard
    // before the input update that precedes emulated frame F.
    void Apply(int64_t frame, const std::function<void(uint8_t key, bool pressed)>& press);

private:
    struct Event {
        int64_t frame;
        uint8_t key;
        bool pressed;
    };
    std::vector<Event> events;
    size_t next = 0;
};
