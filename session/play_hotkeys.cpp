#include "session/play_hotkeys.h"

#include "core/input_port_table.h"
#include "session/input_state.h"
#include "session/session.h"

const InputPort* GameControlOnKey(const InputPortTable* table, uint8_t key) {
    if (!table || key == 0) return nullptr;
    for (const InputPort& entry : table->entries) {
        const uint32_t code = static_cast<uint32_t>(entry.code);
        if (!(entry.flags & PORT_ANALOG) && IsKeyCode(code) && (code & 0xFF) == key) return &entry;
    }
    return nullptr;
}

void Session::HandlePlayHotkeys() {
    const InputState& keys = *input;
    auto free = [&](uint8_t key) { return key != 0 && !GameControlOnKey(keys.portTable, key); };

    fastForwardHeld = free(play.fastForwardKey) && KeyHeld(keys, play.fastForwardKey);
    const bool rewindKey = free(play.rewindKey);
    if (rewindKey && KeyEdge(keys, play.rewindKey) && !RewindAvailable())
        ShowMessage("Rewind is off (Emulator > Options...)", 120);
    SetRewinding(rewindKey && KeyHeld(keys, play.rewindKey));
    if (free(play.screenshotKey) && KeyEdge(keys, play.screenshotKey)) TakeScreenshot();
}
