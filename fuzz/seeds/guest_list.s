; A drawing list of 2,046 blended, tinted, textured records of the whole 1024x512 area and an
; end record, queued again and again.
    .include "hw.inc"           ; the board's register names (written by the build)
    .org 0
    .word start
    .word 0
    .word irq
    .org 0x400
irq:
    reti
start:
    movi r1, 0x03800000         ; the ring in texture memory
    movi r2, 2046
fill:
    movi r0, 0x591A             ; draw, textured, blend, tint; set blend, tint and texture
    sth r0, [r1 + 0]
    movi r0, 1023
    sth r0, [r1 + 6]            ; right
    movi r0, 511
    sth r0, [r1 + 8]            ; bottom
    movi r0, 0x0100
    sth r0, [r1 + 0x24]         ; source selector 1
    sth r0, [r1 + 0x28]         ; destination selector 1
    movi r0, 0x8080
    sth r0, [r1 + 0x2A]         ; tint
    movi r0, 0x0400
    sth r0, [r1 + 0x34]         ; texels at 128 KB
    movi r0, 0x00B7
    sth r0, [r1 + 0x38]         ; 1024x512, 16-bit
    addi r1, r1, 64
    subi r2, r2, 1
    cmp r2, 0
    bne fill
    movi r0, 0x0081
    sth r0, [r1 + 0]            ; end of list
    movi r3, VIDEO
queue:
    movi r0, 0
    sth r0, [r3 + 0x82]         ; read index
    movi r0, 2047
    sth r0, [r3 + 0x80]         ; write index
    ldhu r0, [r3 + 0xA6]        ; waits like a game
    bra queue
