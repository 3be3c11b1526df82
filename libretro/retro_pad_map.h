#pragma once
#include <cstdint>
#include <vector>

#include "libretro/libretro_api.h"

class InputPortTable;
struct InputPort;

// Which RetroPad button of which player drives each control of the board's port table, and the
// port bytes that follow from the buttons held. Players 1-4 are pads 0-3: the directions on
// the D-pad, buttons 1-4 on B, A, Y and X, Start on Start, Coin on Select; Service and Test on
// L2 and R2 of player 1's pad, or on its L and R (which RetroArch's default keyboard binds, to
// Q and W, where it binds no L2 or R2).
class RetroPadMap {
public:
    static constexpr unsigned PLAYERS = 4;

    RetroPadMap(const InputPortTable& table, bool boardControlsOnShoulders);
    bool BoardControlsOnShoulders() const { return onShoulders; }

    // For SET_INPUT_DESCRIPTORS: one per control, in table order, named as the table names it,
    // ended by an entry with a null description. Valid while the table lives.
    const retro_input_descriptor* Descriptors() const { return descriptors.data(); }

    // The eight port bytes for the held buttons of each pad (bit n = button id n): the idle
    // bits, then each control in table order, the first held control of a direction group
    // taking the group.
    void Ports(const uint16_t (&buttons)[PLAYERS], uint8_t (&ports)[8]) const;

private:
    struct Binding {
        const InputPort* entry;
        unsigned player;
        unsigned button;
    };
    const InputPortTable& table;
    bool onShoulders;
    std::vector<Binding> bindings;
    std::vector<retro_input_descriptor> descriptors;
};
