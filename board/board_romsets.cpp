/*
 * Describes the Velkor board to the loader: one control table, a BIOS romset and two games,
 * registered together with the factory that makes the machine. BoardRomSet fills in what the sets
 * share, and Game adds the flash region and its files on top. StartupRegistrations builds the sets
 * on its first call and registers pointers to them. All the sets point to the single table that
 * BoardControls returns.
 */
#include "board/board_romsets.h"

#include <vector>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/builtin_bios.h"
#include "core/input_port_table.h"
#include "core/machine.h"
#include "core/rom_set.h"

namespace {

// A control reads 1 when released and 0 when pressed. RunFrame detects a coin as port 4 mask 0x10
// or 0x20 falling from 1 to 0, so the two coin rows must keep this flag and those masks.
constexpr uint8_t L = PORT_ACTIVE_LOW;
// Only the directions of players 1 and 3 carry a group: A for left and right, B for up and down.
constexpr uint8_t A = PORT_ACTIVE_LOW | PORT_GROUP_A;
constexpr uint8_t B = PORT_ACTIVE_LOW | PORT_GROUP_B;

// In the order of the mapping files, one a line.
// clang-format off
const std::vector<InputPort> kBoardControls = {
    {1, 0x01, 0x0C8, B, "Player 1 Up"},
    {1, 0x04, 0x0D0, B, "Player 1 Down"},
    {1, 0x10, 0x0CB, A, "Player 1 Left"},
    {1, 0x40, 0x0CD, A, "Player 1 Right"},
    {0, 0x01, 0x02C, L, "Player 1 Button 1"},
    {0, 0x04, 0x02D, L, "Player 1 Button 2"},
    {0, 0x10, 0x02E, L, "Player 1 Button 3"},
    {0, 0x40, 0x02F, L, "Player 1 Button 4"},
    {4, 0x01, 0x002, L, "Player 1 Start"},
    {4, 0x10, 0x006, L, "Player 1 Coin"},
    {1, 0x02, 0x102, L, "Player 2 Up"},
    {1, 0x08, 0x103, L, "Player 2 Down"},
    {1, 0x20, 0x100, L, "Player 2 Left"},
    {1, 0x80, 0x101, L, "Player 2 Right"},
    {0, 0x02, 0x110, L, "Player 2 Button 1"},
    {0, 0x08, 0x120, L, "Player 2 Button 2"},
    {0, 0x20, 0x130, L, "Player 2 Button 3"},
    {0, 0x80, 0x140, L, "Player 2 Button 4"},
    {4, 0x02, 0x003, L, "Player 2 Start"},
    {4, 0x20, 0x007, L, "Player 2 Coin"},
    {3, 0x01, 0x202, B, "Player 3 Up"},
    {3, 0x04, 0x203, B, "Player 3 Down"},
    {3, 0x10, 0x200, A, "Player 3 Left"},
    {3, 0x40, 0x201, A, "Player 3 Right"},
    {2, 0x01, 0x210, L, "Player 3 Button 1"},
    {2, 0x04, 0x220, L, "Player 3 Button 2"},
    {2, 0x10, 0x230, L, "Player 3 Button 3"},
    {2, 0x40, 0x240, L, "Player 3 Button 4"},
    {4, 0x04, 0x004, L, "Player 3 Start"},
    {3, 0x02, 0x302, L, "Player 4 Up"},
    {3, 0x08, 0x303, L, "Player 4 Down"},
    {3, 0x20, 0x300, L, "Player 4 Left"},
    {3, 0x80, 0x301, L, "Player 4 Right"},
    {2, 0x02, 0x310, L, "Player 4 Button 1"},
    {2, 0x08, 0x320, L, "Player 4 Button 2"},
    {2, 0x20, 0x330, L, "Player 4 Button 3"},
    {2, 0x80, 0x340, L, "Player 4 Button 4"},
    {4, 0x08, 0x005, L, "Player 4 Start"},
    {4, 0x40, 0x03B, L, "Service"},
    {4, 0x80, 0x03C, L, "Test"},
};
// clang-format on

struct GameFlashFile {
    const char* name;
    uint32_t crc;
};

// What the three romsets share: the machine, the screen and rate, the controls, the BIOS.
RomSet BoardRomSet(const char* shortName, const char* description, const char* parent, uint8_t listed) {
    RomSet set;
    set.shortName = shortName;
    set.description = description;
    set.parentName = parent;
    set.machineName = "velkor";
    set.machineDescription = "Velkor System";
    // Evaluating this builds the shared table if no earlier call did.
    set.inputPorts = &BoardControls();
    set.listed = listed;
    set.screenWidth = 320;
    set.screenHeight = 240;
    // Keep equal to FRAMES_PER_SECOND, at which the board's clock counts frames.
    set.frameRate = 60.0f;
    // MakeFile takes no region number, so the region entry has to come before the files that fill
    // it.
    set.files.push_back(RomFile::MakeRegion(0, BIOS_SIZE));
    // The file fills all 128 KB of region 0, which lets BiosImage map the region itself instead of
    // a padded copy.
    set.files.push_back(RomFile::MakeFile("mx27l1000.u14", 0x0000000, BIOS_SIZE, 0xBEFF39A9));
    return set;
}

// A game: the BIOS, then 48 MB of flash in region 1 made of three 16 MB files, one a bank.
RomSet Game(const char* shortName, const char* description, const GameFlashFile (&flash)[FLASH_BANK_COUNT]) {
    RomSet set = BoardRomSet(shortName, description, BIOS_ROM_SET, 1);
    set.files.push_back(RomFile::MakeRegion(1, FLASH_BANK_COUNT * FLASH_BANK_SIZE));
    // The array position decides the bank: the third file (i = 2) goes to offset 0x2000000 of the
    // 0x3000000-byte region.
    for (uint32_t i = 0; i < FLASH_BANK_COUNT; ++i)
        set.files.push_back(
            RomFile::MakeFile(flash[i].name, i * FLASH_BANK_SIZE, FLASH_BANK_SIZE, flash[i].crc));
    return set;
}

}  // namespace

const InputPortTable& BoardControls() {
    static const InputPortTable table(kBoardControls);
    return table;
}

void StartupRegistrations() {
    static bool done = false;
    if (done) return;
    done = true;
    // Static, so the pointers registered below stay valid after this function returns.
    static const RomSet bios = BoardRomSet(BIOS_ROM_SET, "Velkor System Bios", nullptr, 0);
    static const RomSet crysking = Game(
        "crysking", "Crystal of the Kings",
        {{"bcsv0004f01.u1", 0x8FEFF120}, {"bcsv0004f02.u2", 0x0E799845}, {"bcsv0004f03.u3", 0x659E2D17}});
    static const RomSet evosocc =
        Game("evosocc", "Evolution Soccer",
             {{"bcsv0001u01", 0x2581A0EA}, {"bcsv0001u02", 0x47EF1794}, {"bcsv0001u03", 0xF396A2EC}});
    // The same string as machineName in BoardRomSet; change both together.
    RegisterMachineDriver("velkor", "Velkor System", CreateBoardMachine);
    for (const RomSet* set : {&bios, &crysking, &evosocc}) RegisterRomSet(set->shortName, set);
}
