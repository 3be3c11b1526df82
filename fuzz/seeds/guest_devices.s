; Touches every device once and then queues short drawing lists: timers and interrupts, a
; sound channel, the flash bank and identifier mode, the serial clock, and a DMA transfer
; that writes the other channel's control register.
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    push {r0}
    movi r0, 0
    stw r0, [INT_PENDING]       ; IntPending: all taken
    pop {r0}
    reti
start:
    setsp 0x02100000
    movi r0, -1
    stw r0, [INT_MASK]          ; IntMask: everything
    movi r2, TIMER0_CONTROL
    movi r0, 0x0103             ; timer 0: enabled, periodic, prescale 1
    stw r0, [r2 + 0]
    movi r0, 100
    stw r0, [r2 + 4]
    movi r0, 0x0001             ; timer 1: one-shot
    stw r0, [r2 + 8]
    stw r0, [r2 + 12]
    setf 13
    movi r2, SOUND              ; sound channel 0 over frame memory, looping
    movi r0, 0x1000
    sth r0, [r2 + 0x08]
    movi r0, 0x21
    stb r0, [r2 + 0x0B]
    li r0, 0x80000000
    stw r0, [r2 + 0x0C]
    li r0, 0x80001000
    stw r0, [r2 + 0x10]
    li r0, 0x8000
    sth r0, [r2 + 0x404]        ; key on
    movi r0, 4
    stb r0, [FLASH_BANK]        ; flash bank 2
    li r0, 0x90
    stb r0, [FLASH]             ; identifier mode
    ldhu r1, [FLASH]
    ldhu r1, [0x05000002]
    li r0, 0x03000000           ; serial clock: chip enable and clock
    stw r0, [PIO_OUT]
    li r0, 0x11000000
    stw r0, [PIO_OUT]
    movi r1, 0x02000000         ; DMA 1 writes 0x402 to DMA 0's control
    li r0, 0x402
    stw r0, [r1 + 0]
    li r2, DMA0_CONTROL + DMA_CHANNEL
    stw r1, [r2 + 4]
    li r0, DMA0_CONTROL
    stw r0, [r2 + 8]
    movi r0, 1
    stw r0, [r2 + 12]
    li r0, 0x402
    stw r0, [r2 + 0]
    movi r1, 0x03800000         ; a list of one fill and an end record
    li r0, 0x0100
    sth r0, [r1 + 0]
    li r0, 319
    sth r0, [r1 + 6]
    li r0, 239
    sth r0, [r1 + 8]
    li r0, 0x0081
    sth r0, [r1 + 64]
    movi r3, VIDEO
frame:
    movi r0, 0
    sth r0, [r3 + 0x82]
    movi r0, 2
    sth r0, [r3 + 0x80]
    movi r0, 1
    sth r0, [r3 + 0xA6]         ; one frame queued
    ldhu r0, [r3 + 0xA6]
    bra frame
