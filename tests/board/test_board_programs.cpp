// Small SE3208 programs run as the BIOS of a board, checked through memory and registers
// after whole frames.
#include <ctime>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "platform/clock.h"
#include "tools/asm/assembler.h"

namespace {

// Reset vector and the shared interrupt vector (used while VEC is clear); every program
// defines `start` and `irq`.
const char* const PRELUDE = R"(
    .org 0
    .word start
    .word 0
    .word irq
)";

// Shared fixture: each test assembles a short program, boots the board with it, runs whole frames,
// then compares what the program left in main RAM, registers or device state. Programs end in an
// endless loop, so a frame always has something to execute and the results stay put.
class Programs : public BoardFixture {
protected:
    // The order matters: the program must be loaded before the boot, and frames run only after it.
    // A test may call this repeatedly; each call starts over, and the timer test relies on its RAM
    // counter being zero again on the second pass.
    void Run(const std::string& source, int frames = 1) {
        Load(source);
        Boot();
        Frames(frames);
    }
    // Hides the base version and calls it by its qualified name, without which this would call
    // itself. The prelude goes first because its vectors belong at address 0, ahead of the `.org
    // 0x400` of the programs.
    void Load(const std::string& source) { BoardFixture::Load(std::string(PRELUDE) + source); }
    void Frames(int frames) {
        for (int i = 0; i < frames; ++i) board->RunFrame();
    }
};

TEST_F(Programs, MemoryMapAsTheProcessorSeesIt) {
    Run(R"(
    .org 0x400
irq:
    reti
start:
    setsp 0x02100000
    movi r1, 0x02000000
    ldw r0, [0x06000000]        ; unmapped
    stw r0, [r1 + 0]
    movi r2, 0x12345678
    stw r2, [0x06000000]        ; dropped
    ldw r0, [0x06000000]
    stw r0, [r1 + 4]
    stb r2, [0x00000404]        ; the BIOS ignores writes
    ldbu r3, [0x00000404]
    stw r3, [r1 + 8]
    movi r3, SRAM
    stw r2, [r3 + 0]            ; SRAM
    ldw r0, [r3 + 0]
    stw r0, [r1 + 12]
    stw r2, [r1 + 0x100]        ; main RAM
    ldw r0, [0x02800100]        ; nothing mirrors main RAM
    stw r0, [r1 + 16]
    ldw r0, [SRAM + 0x10000]    ; nothing mirrors SRAM
    stw r0, [r1 + 20]
    ldw r0, [0x00020000]        ; the 64 KB after the BIOS read 0
    stw r0, [r1 + 24]
    ldhu r0, [0x06000002]
    ldbu r4, [0x06000003]
    or r0, r0, r4
    stw r0, [r1 + 32]
    ldw r0, [r1 + 36]
    addi r0, r0, 1
    stw r0, [r1 + 36]           ; runs of the program since RAM was last cleared
done:
    bra done
)");
    const uint32_t start = symbols["start"];
    // Main RAM starts at zero, so the zero results alone would also pass if the program had never
    // run. The nonzero value at offset 12 and the count at offset 36, written last, show that it
    // reached its end.
    EXPECT_EQ(Ram(0), 0u);
    EXPECT_EQ(Ram(4), 0u);
    // Guards the next check: if the BIOS already held 0x78 here, the low byte of 0x12345678, a
    // dropped write and an accepted one would look the same.
    EXPECT_NE(Bios()[0x404], 0x78u);  // the byte the program tried to store
    EXPECT_EQ(Ram(8), Bios()[0x404]);
    EXPECT_EQ(Ram(12), 0x12345678u);
    EXPECT_EQ(Ram(16), 0u);
    EXPECT_EQ(Ram(20), 0u);
    EXPECT_EQ(Ram(24), 0u);
    // The halfword at 0x06000002 and the byte at 0x06000003 were ORed together, so one zero covers
    // both narrow reads of unmapped space.
    EXPECT_EQ(Ram(32), 0u);
    EXPECT_EQ(Ram(36), 1u);
    uint32_t hostRam, hostSram;
    // Looks at the host's buffers directly, so the stores are proved without going through the
    // board's own read path. Offset 0x100 is guest address 0x02000100.
    std::memcpy(&hostRam, board->memory.mainRam.get() + 0x100, 4);
    std::memcpy(&hostSram, board->memory.sram, 4);
    EXPECT_EQ(hostRam, 0x12345678u);
    EXPECT_EQ(hostSram, 0x12345678u);

    // Reset clears main RAM and restarts the program; SRAM keeps its value.
    board->Reset();
    // Checked before another frame runs: the reset itself must load the program counter from the
    // vector and clear the RAM.
    EXPECT_EQ(board->cpu.PC, start);
    EXPECT_EQ(Ram(36), 0u);
    // Must come before the next frame, because the program stores the same value into SRAM again
    // and would hide a loss.
    EXPECT_EQ(Read32(0x01400000), 0x12345678u);
    Frames(1);
    // The count goes from 0 to 1 again; 2 would mean that main RAM had survived the reset.
    EXPECT_EQ(Ram(36), 1u);
}

TEST_F(Programs, InterruptsLowestFirstUntilAcknowledged) {
    // Vector base 2 selects vectors from 2 * 32 = 64, so request 8 uses the word at 4 * (64 + 8) =
    // 0x120. Handler h8 leaves its request pending twice, so it must be delivered again before 9
    // gets a turn; h9 acknowledges at once. The handlers share `append`, which keeps a count at
    // offset 0 and puts entry n at offset 4n, so the log shows the order of delivery.
    Run(R"(
    .org 0x100 + 4 * 8          ; vector base 2: vector 64 + n at 0x100 + 4n
    .word h8
    .word h9
    .org 0x100 + 4 * 27
    .word h27
    .org 0x400
irq:
    reti
start:
    setsp 0x02100000
    movi r0, 0x021F
    sth r0, [INT_ACK]           ; vector base 2 (and acknowledge bit 31: nothing pending)
    movi r0, 0x08000300
    stw r0, [INT_PENDING]       ; bits 8, 9 and 27 pending
    setf 12
    setf 13
spin:
    bra spin

h8:
    push {r0, r1, r2}
    movi r0, 8
    call append
    ldw r1, [0x02000100]
    addi r1, r1, 1
    stw r1, [0x02000100]
    cmpi r1, 3
    bne h8_out
    movi r0, 8
    stb r0, [INT_ACK]           ; acknowledge on the third delivery
h8_out:
    pop {r0, r1, r2}
    reti
h9:
    push {r0, r1, r2}
    movi r0, 9
    call append
    movi r0, 9
    stb r0, [INT_ACK]
    pop {r0, r1, r2}
    reti
h27:
    push {r0, r1, r2}
    movi r0, 27
    call append
    pop {r0, r1, r2}
    reti

append:                         ; log r0 after the count at 0x02000000
    ldw r1, [0x02000000]
    addi r1, r1, 1
    stw r1, [0x02000000]
    shl r1, 2
    movi r2, 0x02000000
    add r2, r2, r1
    stw r0, [r2]
    ret
)");
    // Stops the test on a wrong count, since the entries below only make sense for a log of
    // exactly four: 8, 8, 8, 9.
    ASSERT_EQ(Ram(0), 4u);
    EXPECT_EQ(Ram(4), 8u);
    EXPECT_EQ(Ram(8), 8u);
    EXPECT_EQ(Ram(12), 8u);
    EXPECT_EQ(Ram(16), 9u);
    EXPECT_EQ(Reg(REG_INT_PENDING), 0x08000000u);  // bit 27 is never offered
    // The high byte of the 0x021F written at the start. The handlers acknowledge with byte stores,
    // which must leave this neighbouring vector base alone.
    EXPECT_EQ(Read8(0x01800C05), 2u);
    // The flags set by `setf 12` and `setf 13` still hold after four handlers have returned, so
    // bit 27 stays pending although interrupts are enabled.
    EXPECT_EQ(board->cpu.SR & (SR_I | SR_VEC), SR_I | SR_VEC);
}

// Timer 0 with prescale 1 and compare value 2000 passes it in the second slice (2798);
// the handler notes the loop count and stops the timer so its accumulator stays put.
const char* const TIMER_PROGRAM = R"(
    .org 0x400
irq:
    push {r0, r1}
    ldw r1, [0x02000000]
    addi r1, r1, 1
    stw r1, [0x02000000]
    cmpi r1, 1
    bne irq_out
    stw r5, [0x02000004]        ; loop count when the interrupt came
    ldw r0, [TIMER0_CONTROL]
    stw r0, [0x02000008]        ; TimerControl as the interrupt found it
    movi r0, 0
    stw r0, [TIMER0_CONTROL]
irq_out:
    movi r0, 0
    stb r0, [INT_ACK]
    pop {r0, r1}
    reti
start:
    setsp 0x02100000
    movi r0, 1
    stw r0, [INT_MASK]          ; IntMask: timer 0
    movi r0, 2000
    stw r0, [TIMER0_LIMIT]
    movi r0, CONTROL
    stw r0, [TIMER0_CONTROL]
    movi r5, 0
    setf 13
loop:
    addi r5, r5, 1
    bra loop
)";

TEST_F(Programs, TimerFiresInTheSecondSlice) {
    // The two values differ only in bit 1, the periodic flag. The failure messages print the value
    // in decimal: 259 for periodic, 257 for one-shot.
    for (uint32_t control : {0x0103u, 0x0101u}) {
        Run("CONTROL = " + std::to_string(control) + "\n" + TIMER_PROGRAM);
        // One interrupt in the whole frame: the handler's write of 0 stops the periodic timer, and
        // the one-shot timer has already stopped.
        EXPECT_EQ(Ram(0), 1u) << control;
        // Two slices of 2 instructions a turn, less the set-up: well past one slice's worth.
        EXPECT_GT(Ram(4), 1300u) << control;
        // At two instructions a turn, 2798 instructions give at most 1399 turns, and the set-up
        // takes a few away. A single slice would give only about 700.
        EXPECT_LT(Ram(4), 1400u) << control;
        if (control & TIMER_PERIODIC) {
            EXPECT_EQ(Ram(8), 0x0103u);
            // The accumulator keeps its count in the upper 16 bits. A periodic timer carries the
            // excess over: 2798 - 2000 = 798, whereas a one-shot timer ends at 0.
            EXPECT_EQ(board->memory.timerAccumulator[0] >> 16, 798u);
        } else {
            EXPECT_EQ(Ram(8), 0x0100u);  // a one-shot timer disables itself
            EXPECT_EQ(board->memory.timerAccumulator[0], 0u);
        }
    }
}

TEST_F(Programs, DmaCopiesWordsAndReachesRegisterPages) {
    // The first transfer copies four words within RAM, and the program logs the control and count
    // registers right after starting it. The second sets only a new destination and count, so it
    // depends on the source register still holding 0x02001000.
    Run(R"(
    .org 0x400
irq:
    push {r0, r1}
    ldw r1, [0x02000000]
    addi r1, r1, 1
    stw r1, [0x02000000]
    movi r0, 7
    stb r0, [INT_ACK]
    pop {r0, r1}
    reti
start:
    setsp 0x02100000
    movi r0, 0x80
    stw r0, [INT_MASK]          ; IntMask: DMA channel 0
    setf 13
    movi r1, 0x02001000
    movi r0, 0x11111111
    stw r0, [r1 + 0]
    movi r0, 0x22222222
    stw r0, [r1 + 4]
    movi r0, 0x33333333
    stw r0, [r1 + 8]
    movi r0, 0x44444444
    stw r0, [r1 + 12]
    movi r0, 0x55555555
    stw r0, [r1 + 16]
    movi r2, DMA0_CONTROL
    stw r1, [r2 + 4]            ; DmaSource
    movi r0, 0x02002000
    stw r0, [r2 + 8]            ; DmaDest
    movi r0, 4
    stw r0, [r2 + 12]           ; DmaCount
    movi r0, 0x402
    stw r0, [r2 + 0]            ; start: 32-bit units
    ldw r0, [r2 + 0]
    stw r0, [0x02000010]
    ldw r0, [r2 + 12]
    stw r0, [0x02000014]
    movi r0, VREG_LIST_WRITE    ; the video register page
    stw r0, [r2 + 8]
    movi r0, 2
    stw r0, [r2 + 12]
    movi r0, 0x402
    stw r0, [r2 + 0]
done:
    bra done
)");
    EXPECT_EQ(Ram(0x2000), 0x11111111u);
    EXPECT_EQ(Ram(0x2004), 0x22222222u);
    EXPECT_EQ(Ram(0x2008), 0x33333333u);
    EXPECT_EQ(Ram(0x200C), 0x44444444u);
    // The source has a fifth word, 0x55555555, so copying one unit too many would show here.
    EXPECT_EQ(Ram(0x2010), 0u);
    // Control was written as 0x402 and reads back as 2: the start bit has dropped and the unit
    // size stays. That lets the same value start the second transfer.
    EXPECT_EQ(Ram(0x10), 0x00000002u);
    EXPECT_EQ(Ram(0x14), 0u);
    // The first two source words again, so the first transfer did not move the source register. A
    // third unit would have put 0x33333333 at 0x03000088.
    EXPECT_EQ(Read32(0x03000080), 0x11111111u);
    EXPECT_EQ(Read32(0x03000084), 0x22222222u);
    EXPECT_EQ(Read32(0x03000088), 0u);
    EXPECT_EQ(Ram(0), 1u);  // both transfers raised bit 7 before the first delivery
}

// A program that restarts the largest transfer in a loop: each frame moves at most its
// allowance of units, the processor then waits for the next frame, and the frames end.
TEST_F(Programs, DmaInALoopIsBoundedPerFrameAndTheFramesEnd) {
    Run(R"(
    .org 0x400
irq:
    reti
start:
    movi r2, DMA0_CONTROL
    movi r0, 0x02000000
    stw r0, [r2 + 4]            ; DmaSource: main RAM
    movi r0, 0x02400000
    stw r0, [r2 + 8]            ; DmaDest: the upper half of main RAM and beyond
loop:
    addi r5, r5, 1              ; transfers started
    movi r0, 0x1000000
    stw r0, [r2 + 12]           ; DmaCount: 16 M bytes
    movi r0, 0x400
    stw r0, [r2 + 0]
    bra loop
)",
        1);
    // The program adds to r5 before each start, so 1 means the processor got no further than the
    // store that started the first transfer.
    EXPECT_EQ(board->cpu.R[5], 1u) << "the first transfer used the frame's units";
    EXPECT_EQ(board->memory.dmaFrameUnits, DMA_FRAME_UNITS);
    Frames(29);
    // One from the first frame and one from each of the 29 after it: the allowance is renewed at
    // every frame.
    EXPECT_EQ(board->cpu.R[5], 30u) << "one transfer a frame";
}

// Transfers that together pass the allowance: the one that passes it is cut to what is left.
TEST_F(Programs, DmaPastTheFramesUnitsIsCutToWhatIsLeft) {
    // The allowance is 16 M units, here bytes. The first transfer takes 0xF00000, leaving 0x100000
    // for the second, which asks for 0x200000. The marker bytes are stored between the two, at
    // offsets 0, 0x80000 and 0x100000 of the second source, so they show where its copy stops.
    Run(R"(
    .org 0x400
irq:
    reti
start:
    movi r2, DMA0_CONTROL
    movi r0, 0x02000000
    stw r0, [r2 + 4]
    movi r0, 0x03800000
    stw r0, [r2 + 8]            ; texture memory
    movi r0, 0x00F00000
    stw r0, [r2 + 12]           ; 15 M bytes
    movi r0, 0x400
    stw r0, [r2 + 0]
    movi r0, 0x11
    stb r0, [0x02000000]
    movi r0, 0x22
    stb r0, [0x02080000]
    movi r0, 0x33
    stb r0, [0x02100000]        ; the first byte past what is left
    movi r0, 0x02000000
    stw r0, [r2 + 4]
    movi r0, 0x04000000
    stw r0, [r2 + 8]            ; frame memory
    movi r0, 0x00200000
    stw r0, [r2 + 12]           ; 2 M bytes, of which 1 M are left
    movi r0, 0x400
    stw r0, [r2 + 0]
    movi r6, 1                  ; not reached this frame
done:
    bra done
)");
    EXPECT_EQ(Read8(0x04000000), 0x11u);
    EXPECT_EQ(Read8(0x04080000), 0x22u) << "within the megabyte left";
    EXPECT_EQ(Read8(0x04100000), 0u) << "past it";
    // The count register ends at 0 even though the transfer was cut, so the program cannot tell
    // from it that bytes were left out; the rest is not carried into the next frame.
    EXPECT_EQ(Reg(REG_DMA_COUNT), 0u);
    // Using up the allowance holds the processor at the store that started the transfer, so the
    // next instruction has not run yet.
    EXPECT_EQ(board->cpu.R[6], 0u);
    Frames(1);
    EXPECT_EQ(board->cpu.R[6], 1u) << "the program goes on in the next frame";
}

TEST_F(Programs, FlashInputAndAcknowledge) {
    AddFlash();
    loader->RegionBase(1)[0] = 0x5C;
    host.ports[0] = 0x12;
    host.ports[1] = 0x34;
    // Results go to consecutive words through r7. The flash reads depend on their order:
    // identifier mode stays on while the absent bank is tried, and 0xFF ends it before bank 2 is
    // read as data.
    Run(R"(
    .org 0x400
irq:
    reti
start:
    setsp 0x02100000
    movi r7, 0x02000000
    movi r0, 0x90
    stb r0, [FLASH]             ; read identifier
    ldhu r0, [FLASH]
    stw r0, [r7 + 0]
    ldhu r0, [0x05000002]
    stw r0, [r7 + 4]
    ldhu r0, [0x05000004]
    stw r0, [r7 + 8]
    ldbu r0, [FLASH]            ; byte reads show the data
    stw r0, [r7 + 12]
    movi r0, 6
    stb r0, [FLASH_BANK]        ; bank 3: absent
    ldhu r0, [FLASH]
    stw r0, [r7 + 16]
    movi r0, 2
    stb r0, [FLASH_BANK + 0x2]  ; not the select address
    ldhu r0, [0x05000002]
    stw r0, [r7 + 20]
    movi r0, 0xFF
    stb r0, [FLASH]
    movi r0, 4
    sth r0, [FLASH_BANK]        ; bank 2
    ldw r0, [0x05000010]
    stw r0, [r7 + 24]
    ldw r0, [INPUT_PORTS]
    stw r0, [r7 + 28]
    ldhu r0, [INPUT_PORTS]
    stw r0, [r7 + 32]
    ldbu r0, [INPUT_PORTS + 0x2]
    stw r0, [r7 + 36]
    movi r0, 0x3F
    stw r0, [INT_PENDING]
    movi r0, 0x0A05
    sth r0, [INT_ACK]
    ldw r0, [INT_PENDING]
    stw r0, [r7 + 40]
    ldbu r0, [INT_VECTOR_BASE]
    stw r0, [r7 + 44]
    movi r0, 0                  ; nothing is offered while I is clear, so stop it here
    stw r0, [INT_PENDING]
done:
    bra done
)");
    EXPECT_EQ(Ram(0), 0x0089u);
    EXPECT_EQ(Ram(4), 0x0018u);
    EXPECT_EQ(Ram(8), 0x0001u);
    EXPECT_EQ(Ram(12), 0x5Cu);
    // The bank number is the written value shifted right by one: 6 selects bank 3, and 4 later
    // selects bank 2.
    EXPECT_EQ(Ram(16), 0x00FFu);
    // Still the absent bank's value. Had the store two bytes further on selected a bank, this
    // halfword would no longer read 0x00FF.
    EXPECT_EQ(Ram(20), 0x00FFu);
    EXPECT_EQ(Ram(24), 0x02000010u);
    // Each port fills the low byte of a halfword and the upper byte reads 0xFF: 0x12 gives 0xFF12
    // and 0x34 gives 0xFF34 above it.
    EXPECT_EQ(Ram(28), 0xFF34FF12u);
    EXPECT_EQ(Ram(32), 0xFF12u);
    EXPECT_EQ(Ram(36), 0x34u);
    // One halfword store does two jobs: its low byte 5 clears bit 5, turning 0x3F into 0x1F, and
    // its high byte 0x0A becomes the vector base.
    EXPECT_EQ(Ram(40), 0x1Fu);
    EXPECT_EQ(Ram(44), 0x0Au);
    EXPECT_EQ(board->memory.flashBank, 2u);
}

// Spins on VREG_PENDING, counting turns in r6; PENDING is written to IntPending first.
const char* const IDLE_PROGRAM = R"(
    .org 0x400
irq:
    reti
start:
    movi r0, PENDING
    stw r0, [INT_PENDING]
    movi r6, 0
loop:
    ldhu r0, [VREG_PENDING]
    addi r6, r6, 1
    bra loop
)";

TEST_F(Programs, IdleDetectorEndsTheSliceOnlyWithNothingPending) {
    // The poll comes before the addition in each turn, so the stop at poll sixteen leaves r6 at
    // 15, with that turn's addition still to run.
    Run(std::string("PENDING = 0\n") + IDLE_PROGRAM);
    // The sixteenth poll stops the processor for the rest of the frame.
    EXPECT_EQ(board->cpu.R[6], 15u);
    // The stop request lasts only for its frame; if it were left set, the processor could not go
    // on in the next one.
    EXPECT_EQ(board->cpu.stopRequest, 0u);
    Frames(1);
    // The held-back addition makes 16, then fifteen full turns make 31 before the sixteenth new
    // poll stops the processor again. The detector therefore counts afresh in each frame.
    EXPECT_EQ(board->cpu.R[6], 31u);

    // A pending request (even one never offered) keeps the game running: every turn of
    // the five-instruction loop (two of them extension prefixes) runs.
    Run(std::string("PENDING = 0x08000000\n") + IDLE_PROGRAM);
    // A frame is 716288 instructions, or 143257 turns of five. The margin of 10 turns covers the
    // set-up and a turn cut off by the end of the frame.
    EXPECT_GT(board->cpu.R[6], 716288u / 5 - 10);
}

// A fixed time keeps the clock test independent of the host. The day is set because `tm_mday`
// counts from 1, so a zeroed structure would hold no valid day; `tm_year` counts from 1900.
void FourteenOhSeven(std::tm& out) {
    out = {};
    out.tm_hour = 14;
    out.tm_min = 7;
    out.tm_mday = 1;
    out.tm_year = 126;
}

TEST_F(Programs, SerialClockThroughThePioPort) {
    host.localTime = FourteenOhSeven;
    // The program drives the chip by hand: bit 24 is chip enable, bit 25 the clock and bit 28 the
    // data. Each bit is put out with the clock low, then the clock is raised. After the command's
    // last bit the chip already shows bit 0 of its answer, so `rtc_read` samples once before
    // clocking and then clocks only seven times. Writing 0 before and after drops chip enable,
    // which frames each command.
    Run(R"(
    .org 0x400
irq:
    reti
start:
    setsp 0x02100000
    movi r7, PIO_OUT            ; PioOut; PioIn follows it
    movi r1, 0x85               ; hours
    call rtc_read
    stw r0, [0x02000000]
    movi r1, 0x83               ; minutes
    call rtc_read
    stw r0, [0x02000004]
    movi r1, 0xC2               ; clock RAM byte 1
    movi r2, 0x5A
    call rtc_write
    movi r1, 0xC3
    call rtc_read
    stw r0, [0x02000008]
done:
    bra done

send_byte:                      ; shifts out r1, least significant bit first
    movi r3, 8
sb_loop:
    mov r4, r1
    andi r4, r4, 1
    shl r4, 28                  ; data in
    movi r5, 0x01000000
    or r4, r4, r5               ; chip enable
    stw r4, [r7]
    movi r5, 0x02000000
    or r4, r4, r5               ; clock high
    stw r4, [r7]
    shr r1, 1
    subi r3, r3, 1
    bne sb_loop
    ret

rtc_read:                       ; command r1 -> byte r0
    movi r4, 0
    stw r4, [r7]
    call send_byte
    ldw r0, [r7 + 4]
    shr r0, 28
    andi r0, r0, 1
    movi r6, 1
rr_loop:
    movi r4, 0x01000000
    stw r4, [r7]
    movi r4, 0x03000000
    stw r4, [r7]
    ldw r5, [r7 + 4]
    shr r5, 28
    andi r5, r5, 1
    shl r5, r6
    or r0, r0, r5
    addi r6, r6, 1
    cmpi r6, 8
    bne rr_loop
    movi r4, 0
    stw r4, [r7]
    ret

rtc_write:                      ; command r1, data r2
    movi r4, 0
    stw r4, [r7]
    call send_byte
    mov r1, r2
    call send_byte
    movi r4, 0
    stw r4, [r7]
    ret
)");
    // The chip answers in binary-coded decimal: hour 14 reads as 0x14, where plain binary would be
    // 0x0E.
    EXPECT_EQ(Ram(0), 0x14u);
    EXPECT_EQ(Ram(4), 0x07u);
    EXPECT_EQ(Ram(8), 0x5Au);
    // Checks the chip's own memory as well, so a write and a read that were wrong in the same way
    // could not cancel out.
    EXPECT_EQ(board->memory.serialClock.ram[1], 0x5Au);
}

}  // namespace
