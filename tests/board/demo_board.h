#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "board/board_machine.h"
#include "core/rom_loader.h"
#include "core/rom_set.h"
#include "platform/clock.h"
#include "tests/test_host.h"

inline void FixedTime(std::tm& out) {
    out = {};
    out.tm_hour = 9;
    out.tm_min = 30;
    out.tm_mday = 1;
    out.tm_year = 126;
}

// The demo BIOS as the build assembled it.
inline std::vector<uint8_t> DemoBios() {
    std::ifstream file(VELKOR_BINARY_DIR "/demo-roms/velkorbios/mx27l1000.u14", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// One board running the demo with its own host, whose clock is fixed; coinFrame presses
// Player 1 Coin for a few frames there, so the two boards of a test run different programs
// states. With stepEachInstruction its processor runs one instruction at a time. Unload and
// Load do what a front end's unload and next load of the romset do (NVRAM kept between them).
struct DemoBoard {
    TestHost host;
    RomSet romSet;
    std::unique_ptr<BoardMachine> board;
    const std::vector<uint8_t>& bios;
    int coinFrame;
    bool stepEachInstruction;
    int frame = 0;
    std::vector<uint64_t> pictures;  // a hash of each rendered frame's picture
    // Called each time a debugger holds the board inside a frame, until it lets it go.
    std::function<void()> whileHeld;

    DemoBoard(const std::vector<uint8_t>& image, int coin, bool eachInstruction = false,
              const char* shortName = "twoboards")
        : bios(image), coinFrame(coin), stepEachInstruction(eachInstruction) {
        romSet.shortName = shortName;
        host.streamBytes = SoundStreamFrameBytes(44100, 60.0f);
        host.localTime = FixedTime;
        Load();
    }
    ~DemoBoard() {
        if (!board) return;
        board->CloseVideo();
        board->CloseSound();
    }

    void Load() {
        board = std::make_unique<BoardMachine>();
        board->romLoader = std::make_unique<RomLoader>();
        uint8_t* region = board->romLoader->AddRegion(0, BIOS_SIZE);
        std::memcpy(region, bios.data(), std::min<size_t>(bios.size(), BIOS_SIZE));
        host.stateFile.Begin(romSet.shortName);
        board->romSet = &romSet;
        board->host = &host;
        board->cpu.stepEachInstruction = stepEachInstruction;
        board->Init();
        board->OpenVideo();
        board->OpenSound();
        frame = 0;
    }
    void Unload() {
        board->CloseVideo();
        board->CloseSound();
        EXPECT_TRUE(board->SaveNvram());
        board.reset();
    }

    void Frame() {
        ++frame;
        host.ports[4] = (frame >= coinFrame && frame < coinFrame + 3) ? 0xEF : 0xFF;
        while (!board->RunFrame() && whileHeld) whileHeld();
        board->RenderFrame();
        board->UpdateSound();
        const auto* pixels = static_cast<const uint16_t*>(board->video.frameTexture->storage);
        uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < board->video.frameTexture->width * 240; ++i)
            hash = (hash ^ pixels[i]) * 1099511628211ull;
        pictures.push_back(hash);
    }
};

// Tests of demo boards, each in a fresh folder (for the NVRAM file).
class DemoBoardTest : public ::testing::Test {
protected:
    std::filesystem::path folder, previous;
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder =
            std::filesystem::temp_directory_path() / ("velkor_demo_boards_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "NVDATA");
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
};
