#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cpu/address_space.h"
#include "cpu/disassembler.h"
#include "cpu/se3208_cpu.h"
#include "tools/asm/assembler.h"

// A processor on 128 KB of RAM at address 0 (two direct pages, with the slack bytes) and a
// device page at 0xFFFF0000 whose word read sets stopRequest. Test programs are assembled
// with a prelude that points the reset vector at the label `start` at 0x400, where the
// body begins.
class CpuHarness : public ::testing::Test {
public:
    static constexpr uint32_t RAM_SIZE = 0x20000;
    static constexpr uint32_t DEVICE = 0xFFFF0000;

    static inline std::vector<uint8_t> ram;
    static inline uint32_t deviceReads = 0;
    static inline uint32_t lastDeviceWrite = 0;

    std::unique_ptr<AddressSpace> space = std::make_unique<AddressSpace>();
    Se3208Cpu cpu{*space};
    std::map<std::string, uint32_t> symbols;

    static uint8_t DevRead8(void*, uint32_t) { return 0x5A; }
    static uint16_t DevRead16(void*, uint32_t) { return 0x5A5A; }
    static uint32_t DevRead32(void* device, uint32_t address) {
        ++deviceReads;
        static_cast<CpuHarness*>(device)->cpu.stopRequest = 1;
        return address ^ 0x12345678;
    }
    static void DevWrite8(void*, uint32_t address, uint8_t) { lastDeviceWrite = address; }
    static void DevWrite16(void*, uint32_t address, uint16_t) { lastDeviceWrite = address; }
    static void DevWrite32(void*, uint32_t address, uint32_t) { lastDeviceWrite = address; }

    void SetUp() override {
        ram.assign(RAM_SIZE + DIRECT_SLACK, 0);
        space->device = this;
        space->MapRead(0, RAM_SIZE - 1, ram.data(), nullptr, nullptr, nullptr);
        space->MapWrite(0, RAM_SIZE - 1, ram.data(), nullptr, nullptr, nullptr);
        space->MapRead(DEVICE, 0xFFFFFFFF, nullptr, DevRead8, DevRead16, DevRead32);
        space->MapWrite(DEVICE, 0xFFFFFFFF, nullptr, DevWrite8, DevWrite16, DevWrite32);
        deviceReads = 0;
        lastDeviceWrite = 0;
    }

    // Assembles and loads a program; fails the test on an assembly error.
    void Load(const std::string& body) {
        const std::string source = "DEVICE = 0xFFFF0000\n.org 0\n.word start\n.org 0x400\nstart:\n" + body + "\n";
        velkor_asm::AsmOptions options;
        velkor_asm::AsmResult result;
        ASSERT_TRUE(velkor_asm::Assemble(source, options, result)) << result.errors << "\n" << body;
        ASSERT_LE(result.image.size(), RAM_SIZE);
        std::memcpy(ram.data(), result.image.data(), result.image.size());
        symbols = result.symbols;
    }

    uint32_t Sym(const std::string& name) {
        auto it = symbols.find(name);
        EXPECT_NE(it, symbols.end()) << "no label " << name;
        return it == symbols.end() ? 0 : it->second;
    }

    // Runs one instruction at a time until PC reaches `label` (default "done").
    void RunTo(const std::string& label = "done", uint32_t maxSteps = 10000) {
        const uint32_t target = Sym(label);
        for (uint32_t i = 0; i < maxSteps; ++i) {
            if (cpu.PC == target) return;
            cpu.Run(1);
        }
        ADD_FAILURE() << "did not reach " << label << "; PC " << std::hex << cpu.PC << ": " << Here();
    }

    // Loads, resets and runs to "done".
    void Exec(const std::string& body) {
        Load(body);
        if (HasFatalFailure()) return;
        cpu.Reset();
        RunTo();
    }

    std::string Here() {
        return se3208::DisassembleOne(uint16_t(ram[cpu.PC % RAM_SIZE] | ram[(cpu.PC + 1) % RAM_SIZE] << 8),
                                      cpu.PC);
    }

    static uint32_t Ram32(uint32_t a) {
        uint32_t v;
        std::memcpy(&v, ram.data() + a, 4);
        return v;
    }
    static void SetRam32(uint32_t a, uint32_t v) { std::memcpy(ram.data() + a, &v, 4); }
};

constexpr uint32_t FLAGS = SR_V | SR_N | SR_Z | SR_CY;
