; Touches every device once and then queues short drawing lists: timers and interrupts, a
; sound channel, the flash bank and identifier mode, the serial clock, and a DMA transfer
; that writes the other channel's control register.
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    push {r0}
    movi r0, 0
    stw r0, [0x01800C0C]        ; IntPending: all taken
    pop {r0}
    reti
start:
    setsp 0x02100000
    movi r0, -1
    stw r0, [0x01800C08]        ; IntMask: everything
    movi r2, 0x01801400
    movi r0, 0x0103             ; timer 0: enabled, periodic, prescale 1
    stw r0, [r2 + 0]
    movi r0, 100
    stw r0, [r2 + 4]
    movi r0, 0x0001             ; timer 1: one-shot
    stw r0, [r2 + 8]
    stw r0, [r2 + 12]
    setf 13
    movi r2, 0x04800000         ; sound channel 0 over frame memory, looping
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
    stb r0, [0x01280000]        ; flash bank 2
    li r0, 0x90
    stb r0, [0x05000000]        ; identifier mode
    ldhu r1, [0x05000000]
    ldhu r1, [0x05000002]
    li r0, 0x03000000           ; serial clock: chip enable and clock
    stw r0, [0x01802004]
    li r0, 0x11000000
    stw r0, [0x01802004]
    movi r1, 0x02000000         ; DMA 1 writes 0x402 to DMA 0's control
    li r0, 0x402
    stw r0, [r1 + 0]
    li r2, 0x01800810
    stw r1, [r2 + 4]
    li r0, 0x01800800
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
    movi r3, 0x03000000
frame:
    movi r0, 0
    sth r0, [r3 + 0x82]
    movi r0, 2
    sth r0, [r3 + 0x80]
    movi r0, 1
    sth r0, [r3 + 0xA6]         ; one frame queued
    ldhu r0, [r3 + 0xA6]
    bra frame
