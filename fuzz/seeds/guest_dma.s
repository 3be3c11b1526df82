; Restarts the largest DMA transfer for ever: each start moves 16 M units.
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    reti
start:
    movi r2, DMA0_CONTROL
    movi r0, 0x02000000
    stw r0, [r2 + 4]            ; DmaSource: main RAM
    movi r0, 0x02400000
    stw r0, [r2 + 8]            ; DmaDest: its upper half and beyond
loop:
    movi r0, 0x1000000
    stw r0, [r2 + 12]           ; DmaCount
    movi r0, 0x400
    stw r0, [r2 + 0]            ; a change of bit 10 starts it
    bra loop
