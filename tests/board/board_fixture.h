#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "board/board_machine.h"
#include "board/board_memory.h"
#include "board/board_peripherals.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "cpu/address_space.h"
#include "tests/test_host.h"
#include "tools/asm/assembler.h"

// The assembler's include file of the board's register names, as the build writes it, and
// what includes it: every program of these tests may name the registers.
constexpr const char* BOARD_NAMES = ".include \"hw.inc\"\n";
inline velkor_asm::AsmOptions BoardAsmOptions(uint32_t origin = 0) {
    velkor_asm::AsmOptions options;
    options.origin = origin;
    options.includeDirs.push_back(VELKOR_BINARY_DIR "/asm-include");
    return options;
}

// A board with a test BIOS (region 0) and, optionally, a game flash region, run inside a
// fresh folder so that NVRAM and state files start absent. The loader goes to each board
// made, as a load hands it over, and back to the next.
class BoardFixture : public ::testing::Test {
protected:
    TestHost host;
    RomSet romSet;
    std::unique_ptr<RomLoader> ownLoader = std::make_unique<RomLoader>();
    RomLoader* loader = ownLoader.get();
    BoardMachine* board = nullptr;
    std::filesystem::path folder;
    std::filesystem::path previousFolder;
    std::map<std::string, uint32_t> symbols;

    void SetUp() override {
        previousFolder = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("velkor_board_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "NVDATA");
        std::filesystem::current_path(folder);
        romSet.shortName = "boardtest";
        AddIdleBios();
    }

    // A BIOS that only loops, so a frame run by tests that drive the devices directly
    // executes nothing that touches them.
    void AddIdleBios() {
        std::vector<uint8_t> image;
        std::string errors;
        ASSERT_TRUE(velkor_asm::Assemble(".word start\n.org 0x400\nstart: bra start\n", 0, image, errors))
            << errors;
        std::memcpy(AddRegion(0, BIOS_SIZE), image.data(), image.size());
    }

    void TearDown() override {
        delete board;
        board = nullptr;
        std::filesystem::current_path(previousFolder);
        std::filesystem::remove_all(folder);
    }

    // The board gone, with its loader; a new loader for the next.
    void NewLoad() {
        delete board;
        board = nullptr;
        ownLoader = std::make_unique<RomLoader>();
        loader = ownLoader.get();
    }

    uint8_t* AddRegion(int index, uint32_t size) { return loader->AddRegion(index, size); }
    uint8_t* Bios() { return loader->RegionBase(0); }

    // A flash region of three banks whose every word holds bank << 24 | offset.
    void AddFlash(uint32_t size = FLASH_BANK_SIZE * FLASH_BANK_COUNT) {
        uint8_t* flash = AddRegion(1, size);
        for (uint32_t o = 0; o + 4 <= size; o += 4) {
            uint32_t word = (o / FLASH_BANK_SIZE) << 24 | (o & 0xFFFFFF);
            std::memcpy(flash + o, &word, 4);
        }
    }

    // A new board, as a load makes one, not yet initialised.
    void Create() {
        if (board) ownLoader = std::move(board->romLoader);
        delete board;
        board = new BoardMachine();
        board->romLoader = std::move(ownLoader);
        board->romSet = &romSet;
        board->host = &host;
        host.stateFile.Begin(romSet.shortName);
    }
    void Boot() {
        Create();
        ASSERT_TRUE(board->Init());
    }

    // Assembles source as the whole BIOS image, keeping its symbols; the board's register
    // names (hw.inc) are known to it.
    void Load(const std::string& source) {
        velkor_asm::AsmResult result;
        ASSERT_TRUE(velkor_asm::Assemble(BOARD_NAMES + source, BoardAsmOptions(), result)) << result.errors;
        ASSERT_LE(result.image.size(), BIOS_SIZE);
        std::memcpy(Bios(), result.image.data(), result.image.size());
        symbols = result.symbols;
    }

    // Accesses as the processor makes them, through the booted board's address space.
    uint8_t Read8(uint32_t a) { return board->space.Read8(a); }
    uint16_t Read16(uint32_t a) { return board->space.Read16(a); }
    uint32_t Read32(uint32_t a) { return board->space.Read32(a); }
    void Write8(uint32_t a, uint8_t v) { board->space.Write8(a, v); }
    void Write16(uint32_t a, uint16_t v) { board->space.Write16(a, v); }
    void Write32(uint32_t a, uint32_t v) { board->space.Write32(a, v); }

    uint32_t Ram(uint32_t offset) { return Read32(0x02000000 + offset); }
    uint32_t Reg(uint32_t offset) { return Read32(SYSTEM_REGISTERS_BASE + offset); }
    void SetReg(uint32_t offset, uint32_t v) { Write32(SYSTEM_REGISTERS_BASE + offset, v); }
};
