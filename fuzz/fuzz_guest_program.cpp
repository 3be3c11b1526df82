// Arbitrary bytes as the BIOS of the real board, run for a few frames: whatever the program
// does to the devices (DMA, drawing lists, timers, sound, flash, the serial clock), nothing
// reads or writes outside the board's memory, and no frame passes its DMA units or its pixel
// budget. The seeds are programs that store to the device registers.
#include <algorithm>

#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzBoard& f = fuzz::Board();
    f.Restore();
    std::memset(f.bios, 0, BIOS_SIZE);
    std::memcpy(f.bios, data, std::min<size_t>(size, BIOS_SIZE));
    f.board->Reset();  // the program counter from the new BIOS
    for (int frame = 0; frame < 3; ++frame) f.Frame();
    return 0;
}
