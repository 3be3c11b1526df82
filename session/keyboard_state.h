#pragma once
#include <cstdint>

// The keyboard between two input updates, by DirectInput key code: the keys held now, and the
// keys pressed since the last update. A key pressed and released again before the update
// still counts as down for that one update, so a quick tap is never lost.
class KeyboardState {
public:
    uint8_t held[256] = {};  // bit 7 set = pressed now

    // A key event; code 0 is no key.
    void Set(uint8_t key, bool pressed);
    // Nothing may stick (the window lost the focus, a capture took the keys).
    void ReleaseAll();
    // The keys of this update: held, or pressed since the last one. Starts the next span.
    void Poll(uint8_t keys[256]);

private:
    uint8_t pressedSincePoll[256] = {};
};
