/*
 * Registers the machine driver, the BIOS romset and two game romsets, each built as a list of load
 * steps. The sets are static objects because the romset table keeps pointers to them.
 */
#include "core/startup.h"

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/builtin_bios.h"
#include "core/input_port_table.h"
#include "core/machine.h"
#include "core/rom_set.h"

namespace {

// The Region step must precede the file, which loads into whichever region is current. Default
// width 4 and gap 0 copy the file without holes.
void AddBios(RomSet& set) {
    set.files.push_back(RomFile::MakeRegion(0, BIOS_SIZE));
    set.files.push_back(RomFile::MakeFile("mx27l1000.u14", 0x0000000, BIOS_SIZE, 0xBEFF39A9));
}

// The controls of the three romsets, which each load copies.
const InputPortTable& BoardControls() {
    // Built on the first call and kept until exit, so the pointer stored in each set stays valid.
    static const InputPortTable table;
    return table;
}

// Leaves `listed` and `files` to the caller.
void FillCommon(RomSet& set, const char* shortName, const char* description, const char* parent) {
    set.shortName = shortName;
    set.description = description;
    set.parentName = parent;
    set.machineName = "velkor";
    set.machineDescription = "Velkor System";
    set.inputPorts = &BoardControls();
    set.warningText = nullptr;
    set.screenWidth = 320;
    set.screenHeight = 240;
    set.frameRate = 60.0f;
    set.frameHook = nullptr;
}

void RegisterVelkorBios() {
    static RomSet set;
    FillCommon(set, BIOS_ROM_SET, "Velkor System Bios", nullptr);
    set.listed = 0;
    AddBios(set);
    RegisterRomSet(set.shortName, &set);
}

struct GameFlashFile {
    const char* name;
    uint32_t crc;
};

// A game: the BIOS, then 48 MB of flash in region 1 made of three 16 MB files, one a bank.
void RegisterGame(RomSet& set, const char* shortName, const char* description,
                  const GameFlashFile (&flash)[FLASH_BANK_COUNT]) {
    // With the BIOS set as parent, the BIOS file is looked for under the game's own name first,
    // then under the parent's.
    FillCommon(set, shortName, description, BIOS_ROM_SET);
    set.listed = 1;
    AddBios(set);
    set.files.push_back(RomFile::MakeRegion(1, FLASH_BANK_COUNT * FLASH_BANK_SIZE));
    // The offsets put bank 0 at 0, bank 1 at 16 MB and bank 2 at 32 MB of region 1.
    for (uint32_t i = 0; i < FLASH_BANK_COUNT; ++i)
        set.files.push_back(
            RomFile::MakeFile(flash[i].name, i * FLASH_BANK_SIZE, FLASH_BANK_SIZE, flash[i].crc));
    RegisterRomSet(set.shortName, &set);
}

}  // namespace

void StartupRegistrations() {
    // A second pass would append every step to the static sets again and use up more table
    // entries.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterMachineDriver("velkor", "Velkor System", CreateBoardMachine);
    RegisterVelkorBios();
    static RomSet crysking, evosocc;
    RegisterGame(crysking, "crysking", "Crystal of the Kings",
                 {{"bcsv0004f01.u1", 0x8FEFF120}, {"bcsv0004f02.u2", 0x0E799845}, {"bcsv0004f03.u3", 0x659E2D17}});
    RegisterGame(evosocc, "evosocc", "Evolution Soccer",
                 {{"bcsv0001u01", 0x2581A0EA}, {"bcsv0001u02", 0x47EF1794}, {"bcsv0001u03", 0xF396A2EC}});
}
