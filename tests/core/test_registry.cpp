/*
 * Checks the tables that startup registration fills, and the control layout the board code builds.
 * The fixture registers everything before each of its tests, which then look romsets and machines
 * up by name and compare names, sizes, CRCs and table positions with fixed values. One test fills
 * both global tables to the end and puts them back, since other tests in the same process read
 * them. The input port tests need no registration: each gets its own table from BoardControls and
 * may edit it freely.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "board/board_romsets.h"
#include "core/input_port_table.h"
#include "core/machine.h"
#include "core/rom_set.h"

namespace {

class Registry : public ::testing::Test {
protected:
    // Runs before each fixture test, so in one process it is called repeatedly. The exact
    // positions and free-entry counts checked below hold only if a repeated call adds no second
    // copy of an entry.
    void SetUp() override { StartupRegistrations(); }
};

// A lookup ignores letter case but compares the whole name: a prefix such as "crys" or an added
// space finds nothing.
TEST_F(Registry, RomSetsAreFoundWhateverTheLetterCase) {
    struct Case {
        const char* name;
        const char* expected;  // nullptr: not found
    } cases[] = {
        {"crysking", "crysking"}, {"CRYSKING", "crysking"}, {"CrysKing", "crysking"},
        {"evosocc", "evosocc"},   {"velkorbios", "velkorbios"}, {"VelkorBIOS", "velkorbios"},
        {"crysking ", nullptr},   {" crysking", nullptr},   {"crys", nullptr},
        {"", nullptr},            {"nosuchset", nullptr},
    };
    for (const Case& c : cases) {
        const RomSet* set = FindRomSet(c.name);
        if (!c.expected) {
            EXPECT_EQ(set, nullptr) << "'" << c.name << "'";
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the pointer.
            ASSERT_NE(set, nullptr) << "'" << c.name << "'";
            EXPECT_STREQ(set->shortName, c.expected);
        }
    }
}

TEST_F(Registry, RomSetsStandInTableOrderWithTheirFields) {
    // Position matters here as well as presence: the BIOS set takes entry 0 and the games follow
    // it.
    ASSERT_STREQ(RomSetTable[0].name, "velkorbios");
    ASSERT_STREQ(RomSetTable[1].name, "crysking");
    ASSERT_STREQ(RomSetTable[2].name, "evosocc");

    const RomSet* bios = FindRomSet("velkorbios");
    const RomSet* crys = FindRomSet("crysking");
    const RomSet* evo = FindRomSet("evosocc");
    ASSERT_NE(bios, nullptr);
    ASSERT_NE(crys, nullptr);
    ASSERT_NE(evo, nullptr);
    EXPECT_STREQ(bios->description, "Velkor System Bios");
    EXPECT_EQ(bios->parentName, nullptr);
    EXPECT_EQ(bios->listed, 0);  // found although the Load Rom list does not show it
    EXPECT_STREQ(crys->description, "Crystal of the Kings");
    EXPECT_STREQ(crys->parentName, "velkorbios");
    EXPECT_EQ(crys->listed, 1);
    EXPECT_STREQ(evo->description, "Evolution Soccer");
    for (const RomSet* set : {bios, crys, evo}) {
        EXPECT_STREQ(set->machineName, "velkor");
        EXPECT_STREQ(set->machineDescription, "Velkor System");
        EXPECT_EQ(set->screenWidth, 320u);
        EXPECT_EQ(set->screenHeight, 240u);
        EXPECT_FLOAT_EQ(set->frameRate, 60.0f);
        // Compares addresses, not contents: all three sets must point at the same table object.
        EXPECT_EQ(set->inputPorts, bios->inputPorts);  // one table, which each load copies
        ASSERT_NE(set->inputPorts, nullptr);
        EXPECT_EQ(set->inputPorts->entries.size(), 40u);
        EXPECT_EQ(set->warningText, nullptr);
    }
}

TEST_F(Registry, FileListsAreExact) {
    // Which fields count depends on the kind. Region rows are compared by index and size, File
    // rows by name, offset, size and crc, so the index of a File row is only a placeholder.
    struct Expected {
        RomFileKind kind;
        const char* name;
        uint32_t index, offset, size, crc;
    };
    // The offsets make the three 0x1000000-byte files fill region 1 without a hole: 0, 0x1000000
    // and 0x2000000, ending at 0x3000000, the region's size.
    const Expected evosocc[] = {
        {RomFileKind::Region, nullptr, 0, 0, 0x20000, 0},
        {RomFileKind::File, "mx27l1000.u14", 0, 0, 0x20000, 0xBEFF39A9},
        {RomFileKind::Region, nullptr, 1, 0, 0x3000000, 0},
        {RomFileKind::File, "bcsv0001u01", 0, 0x0000000, 0x1000000, 0x2581A0EA},
        {RomFileKind::File, "bcsv0001u02", 0, 0x1000000, 0x1000000, 0x47EF1794},
        {RomFileKind::File, "bcsv0001u03", 0, 0x2000000, 0x1000000, 0xF396A2EC},
    };
    const RomSet* set = FindRomSet("evosocc");
    ASSERT_NE(set, nullptr);
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(set->files.size(), std::size(evosocc));
    for (size_t i = 0; i < set->files.size(); ++i) {
        const RomFile& f = set->files[i];
        const Expected& e = evosocc[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(f.kind, e.kind);
        if (e.kind == RomFileKind::Region) {
            EXPECT_EQ(f.index, e.index);
            EXPECT_EQ(f.size, e.size);
        } else {
            EXPECT_STREQ(f.name, e.name);
            EXPECT_EQ(f.offset, e.offset);
            EXPECT_EQ(f.size, e.size);
            EXPECT_EQ(f.crc, e.crc);
            // Width 4 with gap 0 copies a file into its region unchanged, with no interleaving.
            EXPECT_EQ(f.width, 4);
            EXPECT_EQ(f.gap, 0);
        }
    }
    const char* crysNames[] = {"mx27l1000.u14", "bcsv0004f01.u1", "bcsv0004f02.u2", "bcsv0004f03.u3"};
    const uint32_t crysCrcs[] = {0xBEFF39A9, 0x8FEFF120, 0x0E799845, 0x659E2D17};
    // Counts File entries only; regions are skipped, so k stays in step with the two arrays above.
    int k = 0;
    for (const RomFile& f : FindRomSet("crysking")->files) {
        if (f.kind != RomFileKind::File) continue;
        EXPECT_STREQ(f.name, crysNames[k]);
        EXPECT_EQ(f.crc, crysCrcs[k]);
        ++k;
    }
    EXPECT_EQ(k, 4);
    EXPECT_EQ(FindRomSet("velkorbios")->files.size(), 2u);
}

// The libretro core's info file gives its users the BIOS files' checksums: those of the table.
TEST_F(Registry, TheLibretroInfoFileGivesTheChecksumsOfTheBiosFiles) {
    std::ifstream in(VELKOR_BINARY_DIR "/libretro/velkor_libretro.info");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. If the file cannot be opened the string is empty and the next check fails.
    const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(info.find("firmware0_path = \"velkor/velkorbios.zip\""), std::string::npos);
    int files = 0;
    for (const RomFile& f : FindRomSet("velkorbios")->files) {
        if (f.kind != RomFileKind::File) continue;
        char note[256];
        // The checksum is written as eight lower-case digits with leading zeros, so 0x0E799845
        // would appear as 0e799845.
        std::snprintf(note, sizeof note, "(!) %s (crc32): %08x", f.name, f.crc);
        EXPECT_NE(info.find(note), std::string::npos) << note;
        ++files;
    }
    // Keeps the test from passing when the loop has met no file at all.
    EXPECT_EQ(files, 1);
}

TEST_F(Registry, MachinesAreCreatedByShortName) {
    Machine* machine = CreateMachine("VELKOR");
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->host, nullptr);  // the front end sets it before Init
    // The caller owns what CreateMachine returns.
    delete machine;
    EXPECT_EQ(CreateMachine("velkor "), nullptr);
    EXPECT_EQ(CreateMachine("nosuchmachine"), nullptr);
    EXPECT_STREQ(MachineDriverTable[0].description, "Velkor System");
    EXPECT_EQ(MachineDriverTable[0].marker, MACHINE_DRIVER_IN_USE);
}

// Gives the filler entries a factory to register without building a real machine.
Machine* NoMachine() { return nullptr; }

TEST_F(Registry, A65thRegistrationIsRefusedAndLeavesTheTablesAlone) {
    // Both tables are global, so their contents are saved here and restored at the end. The checks
    // in between are all EXPECT: a failing ASSERT would return early and leave the fillers in
    // place for later tests.
    MachineDriver driversBefore[MACHINE_DRIVER_TABLE_SIZE];
    RomSetTableEntry setsBefore[ROM_SET_TABLE_SIZE];
    std::memcpy(driversBefore, MachineDriverTable, sizeof driversBefore);
    std::memcpy(setsBefore, RomSetTable, sizeof setsBefore);

    static RomSet filler;
    // Each loop runs until a registration is refused, so the counts give the free entries: 63 of
    // 64 for drivers and 61 of 64 for romsets. The repeated name "filler" is accepted every time.
    int drivers = 0, sets = 0;
    while (RegisterMachineDriver("filler", "Filler", NoMachine)) ++drivers;
    while (RegisterRomSet("filler", &filler)) ++sets;
    EXPECT_EQ(drivers, MACHINE_DRIVER_TABLE_SIZE - 1);  // "velkor" holds the first entry
    EXPECT_EQ(sets, ROM_SET_TABLE_SIZE - 3);
    // A second snapshot, of the full tables, shows that a refused registration changes no byte,
    // not even in the last entry.
    MachineDriver driversFull[MACHINE_DRIVER_TABLE_SIZE];
    RomSetTableEntry setsFull[ROM_SET_TABLE_SIZE];
    std::memcpy(driversFull, MachineDriverTable, sizeof driversFull);
    std::memcpy(setsFull, RomSetTable, sizeof setsFull);
    EXPECT_FALSE(RegisterMachineDriver("extra", "Extra", NoMachine));
    EXPECT_FALSE(RegisterRomSet("extra", &filler));
    EXPECT_EQ(std::memcmp(driversFull, MachineDriverTable, sizeof driversFull), 0);
    EXPECT_EQ(std::memcmp(setsFull, RomSetTable, sizeof setsFull), 0);
    // With every entry taken the walk still stops after 64 entries.
    EXPECT_EQ(FindRomSet("extra"), nullptr);
    EXPECT_EQ(CreateMachine("extra"), nullptr);

    std::memcpy(MachineDriverTable, driversBefore, sizeof driversBefore);
    std::memcpy(RomSetTable, setsBefore, sizeof setsBefore);
}

TEST(InputPorts, IdleBytesAndLayout) {
    InputPortTable table = BoardControls();
    ASSERT_EQ(table.entries.size(), 40u);
    // Active-low controls read as 1 when released, so ports 0 to 4 idle at 0xFF, while ports 5 to
    // 7 idle at 0.
    const uint8_t idle[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    for (int port = 0; port < 8; ++port) EXPECT_EQ(table.idleBits[port], idle[port]) << port;

    // Each port bit is driven by exactly one control.
    uint8_t seen[8] = {};
    for (const InputPort& e : table.entries) {
        // A bit already seen means two controls share it; the sum of masks alone would not tell
        // which.
        EXPECT_EQ(seen[e.port] & e.mask, 0) << e.name;
        seen[e.port] |= e.mask;
    }
    EXPECT_EQ(seen[4], 0xFF);

    // Samples of the table by position, so reordering the entries fails here even if every control
    // is still present.
    struct Spot {
        int index;
        const char* name;
        uint8_t port, mask;
        int32_t code;
        uint8_t flags;
    } spots[] = {
        {0, "Player 1 Up", 1, 0x01, 0x0C8, PORT_ACTIVE_LOW | PORT_GROUP_B},
        {3, "Player 1 Right", 1, 0x40, 0x0CD, PORT_ACTIVE_LOW | PORT_GROUP_A},
        {9, "Player 1 Coin", 4, 0x10, 0x006, PORT_ACTIVE_LOW},
        {12, "Player 2 Left", 1, 0x20, 0x100, PORT_ACTIVE_LOW},
        {15, "Player 2 Button 2", 0, 0x08, 0x120, PORT_ACTIVE_LOW},
        {19, "Player 2 Coin", 4, 0x20, 0x007, PORT_ACTIVE_LOW},
        {22, "Player 3 Left", 3, 0x10, 0x200, PORT_ACTIVE_LOW | PORT_GROUP_A},
        {29, "Player 4 Up", 3, 0x02, 0x302, PORT_ACTIVE_LOW},
        {38, "Service", 4, 0x40, 0x03B, PORT_ACTIVE_LOW},
        {39, "Test", 4, 0x80, 0x03C, PORT_ACTIVE_LOW},
    };
    for (const Spot& s : spots) {
        const InputPort& e = table.entries[s.index];
        EXPECT_STREQ(e.name, s.name);
        EXPECT_EQ(e.port, s.port) << s.name;
        EXPECT_EQ(e.mask, s.mask) << s.name;
        EXPECT_EQ(e.code, s.code) << s.name;
        EXPECT_EQ(e.flags, s.flags) << s.name;
    }
}

TEST(InputPorts, FinalizeDropsRemovedEntriesAndKeepsLatchesOutOfTheIdleBits) {
    InputPortTable table = BoardControls();
    // A code of -1 marks an entry for removal, which happens only in Finalize.
    table.entries[5].code = -1;  // Player 1 Button 2
    table.entries.push_back({6, 0x01, 0x10, PORT_ACTIVE_LOW | PORT_LATCH, "Latch"});
    table.entries.push_back({7, 0x02, 0x11, PORT_ACTIVE_LOW, "Extra"});
    table.Finalize();
    // 40 entries, less the removed one, plus the two added: 41.
    EXPECT_EQ(table.entries.size(), 41u);
    for (const InputPort& e : table.entries) EXPECT_STRNE(e.name, "Player 1 Button 2");
    EXPECT_EQ(table.idleBits[6], 0x00);  // a latch entry's bits follow its latch, not the idle value
    // Port 7 idled at 0 before; the added active-low entry contributes its mask, 0x02, once
    // Finalize has recomputed the idle bits.
    EXPECT_EQ(table.idleBits[7], 0x02);
    EXPECT_EQ(table.idleBits[0], 0xFF);
}

}  // namespace
