/*
 * Keeps each press in two arrays so that a tap ending before Poll still shows once: a release
 * clears only `held`, and Poll merges both.
 */
#include "session/keyboard_state.h"

#include <cstring>

void KeyboardState::Set(uint8_t key, bool pressed) {
    if (key == 0) return;
    held[key] = pressed ? 0x80 : 0;
    if (pressed) pressedSincePoll[key] = 0x80;
}

void KeyboardState::ReleaseAll() {
    std::memset(held, 0, sizeof held);
    std::memset(pressedSincePoll, 0, sizeof pressedSincePoll);
}

void KeyboardState::Poll(uint8_t keys[256]) {
    for (int k = 0; k < 256; ++k) keys[k] = held[k] | pressedSincePoll[k];
    std::memset(pressedSincePoll, 0, sizeof pressedSincePoll);
}
