// Decoded blocks: code that rewrites itself runs as written, and a run with any budget gives
// what one instruction at a time gives.
#include <tuple>

#include "tests/cpu/cpu_harness.h"

namespace {

using BlocksTest = CpuHarness;

// Each store writes the instruction right after it, inside the block that runs; whatever was
// decoded there before, the new instruction runs.
TEST_F(BlocksTest, AStoreIntoTheNextInstructionRunsWhatItWrote) {
    const char* const cases[][2] = {
        {"sth", R"(
        ldhu r1, [new]
        sth r1, [next]
    next:
        movi r2, 1
        movi r3, 2
    done:
        bra done
    new:
        movi r2, 7)"},
        {"stb: the low byte of the opcode, which is the immediate", R"(
        movi r1, 7
        stb r1, [next]
    next:
        movi r2, 1
        movi r3, 2
    done:
        bra done)"},
        {"stw: two instructions", R"(
        ldw r1, [new]
        stw r1, [next]
        .align 4, 0xFF          ; no-operations
    next:
        movi r2, 1
        movi r3, 1
    done:
        bra done
        .align 4
    new:
        movi r2, 7
        movi r3, 2)"},
        {"push: SP just past the next instruction", R"(
        ldw r1, [new]
        setsp next + 4
        push {r1}
        .align 4, 0xFF
    next:
        movi r2, 1
        movi r3, 1
    done:
        bra done
        .align 4
    new:
        movi r2, 7
        movi r3, 2)"},
        {"sth through SP", R"(
        ldhu r1, [new]
        setsp next - 6
        sth r1, [sp + 6]
    next:
        movi r2, 1
        movi r3, 2
    done:
        bra done
    new:
        movi r2, 7)"},
    };
    for (const auto& [what, body] : cases) {
        SetUp();
        Load(body);
        cpu.Reset();
        cpu.Run(100);
        EXPECT_EQ(cpu.PC, Sym("done")) << what;
        EXPECT_EQ(cpu.R[2], 7u) << what;
        EXPECT_EQ(cpu.R[3], 2u) << what;
    }
}

// A loop writes a new immediate into an instruction further down its own block each turn
// (behind the store, and ahead of it), and the EXT prefix of a folded instruction; every
// turn runs what that turn wrote.
TEST_F(BlocksTest, ALoopThatRewritesItselfEachTurn) {
    Load(R"(
        movi r5, 0
        movi r3, 0
        movi r4, 0
    loop:
        ldhu r1, [template]
        or r1, r1, r5
        sth r1, [patch]         ; movi r2, r5
        ldhu r1, [prefix]
        or r1, r1, r5
        sth r1, [wide]          ; ext r5
        addi r6, r6, 1
        addi r6, r6, 1
    patch:
        movi r2, 0
        add r3, r3, r2
    wide:
        ext 0
        addi r7, r0, 1          ; r7 = r5 << 4 | 1
        add r4, r4, r7
        addi r5, r5, 1
        cmpi r5, 10
        bne loop
    done:
        bra done
    template:
        movi r2, 0
    prefix:
        ext 0)");
    cpu.Reset();
    cpu.Run(1000);
    ASSERT_EQ(cpu.PC, Sym("done"));
    EXPECT_EQ(cpu.R[3], 45u);            // 0 + 1 + ... + 9
    EXPECT_EQ(cpu.R[4], 45u * 16 + 10);  // the sum of r5 << 4 | 1
}

// Code decoded in one Run, then written by a later store of the processor and by the host
// between Runs, runs as it is when it is next entered.
TEST_F(BlocksTest, ABlockRunBeforeRunsWhatWasWrittenOverIt) {
    Load(R"(
        setsp 0x8000
        call sub
        mov r4, r2
        ldhu r1, [new]
        sth r1, [sub]
    again:
        call sub
        mov r5, r2
    done:
        bra done
    sub:
        movi r2, 1
        ret
    new:
        movi r2, 2)");
    cpu.Reset();
    cpu.Run(1000);
    ASSERT_EQ(cpu.PC, Sym("done"));
    EXPECT_EQ(cpu.R[4], 1u);
    EXPECT_EQ(cpu.R[5], 2u);

    // The host writes movi r2, 3 over it; the next Run calls it again.
    ram[Sym("sub")] = 3;
    cpu.PC = Sym("again");
    cpu.Run(4);
    EXPECT_EQ(cpu.R[5], 3u);
}

// An access that reaches a device leaves the block after its instruction; what a device
// handler writes into the code ahead, or into code decoded before, is what runs there.
TEST_F(BlocksTest, WhatADeviceWritesIntoCodeRuns) {
    Load(R"(
        setsp 0x8000
        call sub
        mov r4, r2
        movi r1, 0
        stw r1, [DEVICE]
    next:
        movi r3, 1
        call sub
        mov r5, r2
    done:
        bra done
    sub:
        movi r2, 1
        ret)");
    static uint32_t next, sub;
    next = Sym("next");
    sub = Sym("sub");
    struct Patch {
        static void Write32(void*, uint32_t, uint32_t) {
            ram[next] = 7;  // movi r3, 7
            ram[sub] = 2;   // movi r2, 2
        }
    };
    space->MapWrite(DEVICE, 0xFFFFFFFF, nullptr, DevWrite8, DevWrite16, Patch::Write32);
    cpu.Reset();
    cpu.Run(100);
    EXPECT_EQ(cpu.PC, Sym("done"));
    EXPECT_EQ(cpu.R[4], 1u);
    EXPECT_EQ(cpu.R[3], 7u);
    EXPECT_EQ(cpu.R[5], 2u);
}

// Runs a program from reset in slices of one budget, once as decoded blocks and once one
// instruction at a time, and compares the state after every slice. A stop request (the
// device page's word read) is cleared between slices.
class BlocksAgainstSteps : public CpuHarness {
protected:
    std::vector<std::vector<uint32_t>> Slices(const std::string& body, uint32_t budget, bool step,
                                              int slices) {
        std::vector<std::vector<uint32_t>> states;
        ram.assign(RAM_SIZE + DIRECT_SLACK, 0);
        Load(body);
        if (HasFatalFailure()) return states;
        cpu.Reset();
        cpu.stepEachInstruction = step;
        for (int i = 0; i < slices; ++i) {
            cpu.Run(budget);
            std::vector<uint32_t> s;
            for (unsigned n = 0; n < 16; ++n) s.push_back(cpu.Word(n));
            s.push_back(cpu.stopRequest);
            for (uint32_t a = 0; a < 0x2000; a += 4) s.push_back(Ram32(a));
            states.push_back(s);
            cpu.stopRequest = 0;
        }
        return states;
    }
};

// Loops, calls, EXT chains of one to three prefixes, a device read that stops the slice and a
// store into the code ahead, under budgets that end inside blocks and inside folded prefixes.
TEST_F(BlocksAgainstSteps, EveryBudgetGivesTheSameStates) {
    const std::string body = R"(
        setsp 0x1000
        movi r6, 0
    outer:
        li r1, 0x12345678       ; ext ext movi
        li r2, 0x3FF0           ; ext movi
        ext 1
        ext 2
        ext 3
        addi r3, r1, 5          ; three prefixes
        movi r0, 0
    inner:
        add r0, r0, r1
        xor r1, r1, r2
        shr r1, 3
        stw r0, [0x1800]
        ldw r4, [0x1800]
        cmp r4, r0
        bne never
        addi r6, r6, 1
        tst r6, 3
        bne inner
        call sub
        tst r6, 15
        bne skip
        ldw r5, [DEVICE + 4]    ; stops the slice
    skip:
        ldhu r7, [template]
        add r7, r7, r6
        andi r7, r7, 0xFF07
        sth r7, [patched]
    patched:
        movi r7, 0
        stw r7, [0x1804]
        bra outer
    never:
        bra never
    sub:
        push {r0, r1}
        ext 0x55
        movi r0, 3
        pop {r0, r1}
        ret
    template:
        movi r7, 0)";
    for (uint32_t budget : {1u, 2u, 3u, 4u, 5u, 7u, 11u, 31u, 32u, 33u, 64u, 100u, 1399u}) {
        const auto steps = Slices(body, budget, true, 40);
        const auto blocks = Slices(body, budget, false, 40);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(steps.size(), blocks.size());
        for (size_t i = 0; i < steps.size(); ++i)
            ASSERT_EQ(blocks[i], steps[i]) << "budget " << budget << ", slice " << i;
        EXPECT_NE(steps.front(), steps.back()) << "the program ran";
    }
}

}  // namespace
