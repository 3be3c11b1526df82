#include "host/input/host_keyboard.h"

#include "host/input/key_translation.h"

// X11 and Wayland both report the Linux key code + 8 as the native scan code. The scan
// code tells left and right Ctrl, Alt and Shift apart, which the Qt key cannot; the Qt key
// serves only when the platform gives no scan code (offscreen, some input methods).
void HostKeyEvent(KeyboardState& keyboard, uint32_t nativeScanCode, int qtKey, bool pressed) {
    uint8_t dik = nativeScanCode >= 8 ? DikFromLinuxKey(nativeScanCode - 8) : 0;
    if (dik == 0) dik = DikFromQtKey(qtKey);
    keyboard.Set(dik, pressed);
}
