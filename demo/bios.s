; Velkor System BIOS demo: the board's own start-up program for the "velkorbios" romset.
;
; It sets the board up (stack, SRAM boot counter, flash identifier, vectored interrupts,
; timer, DMA, sound, textures made at start-up) and then, once per end-of-frame interrupt,
; reads the controls and the clock, plays its tune and effects and queues one drawing list.
;
; Registers: r0-r4 and r7 are scratch for every call (r7 holds the open drawing record
; while a list is built); r5 and r6 are kept by every subroutine.
; Interrupt handlers keep everything they touch, ER included (constants use EXT prefixes).

    .include "hw.inc"                 ; the board's registers (written by the build)
    .include "layout.inc"

; ---- vectors ----
    .org 0x00
    .word reset                 ; reset
    .word 0
    .word isr_other             ; shared vector, used while VEC is off
    .org 0x40                   ; TRAP 0-15
    .word trap_return, trap_return, trap_return, trap_return
    .word trap_return, trap_return, trap_return, trap_return
    .word trap_return, trap_return, trap_return, trap_return
    .word trap_return, trap_return, trap_return, trap_return
    .org VECTOR_BASE * 32 * 4   ; interrupt n of vector base 1
    .word isr_timer0            ; 0  timer 0: the frame tick
    .word isr_other             ; 1  timer 1
    .word isr_other, isr_other, isr_other, isr_other, isr_other
    .word isr_dma               ; 7  DMA channel 0 finished
    .word isr_dma               ; 8  DMA channel 1 finished
    .word isr_other, isr_other, isr_other
    .word isr_coin1             ; 12 player 1 coin
    .word isr_other, isr_other, isr_other, isr_other, isr_other, isr_other
    .word isr_coin2             ; 19 player 2 coin
    .word isr_other, isr_other, isr_other, isr_other
    .word isr_vblank            ; 24 end of frame
    .word isr_other, isr_other, isr_other, isr_other, isr_other, isr_other, isr_other

    .org 0x100
; ---- interrupt handlers ----
isr_vblank:
    push {r0, er}
    ldw r0, [V_VBLANKS]
    add r0, r0, 1
    stw r0, [V_VBLANKS]
    li r0, (VECTOR_BASE << 8) | 24
    sth r0, [INT_ACK]
    pop {r0, er, sr, pc}

isr_timer0:
    push {r0, er}
    ldw r0, [V_TICKS]
    add r0, r0, 1
    stw r0, [V_TICKS]
    li r0, (VECTOR_BASE << 8) | 0
    sth r0, [INT_ACK]
    pop {r0, er, sr, pc}

isr_coin1:
    push {r0, er}
    ldw r0, [V_COIN1]
    add r0, r0, 1
    stw r0, [V_COIN1]
    li r0, (VECTOR_BASE << 8) | 12
    sth r0, [INT_ACK]
    pop {r0, er, sr, pc}

isr_coin2:
    push {r0, er}
    ldw r0, [V_COIN2]
    add r0, r0, 1
    stw r0, [V_COIN2]
    li r0, (VECTOR_BASE << 8) | 19
    sth r0, [INT_ACK]
    pop {r0, er, sr, pc}

; Both DMA channels: count, then acknowledge whichever of bits 7 and 8 is pending.
isr_dma:
    push {r0, r1, er}
    ldw r0, [V_DMA_IRQS]
    add r0, r0, 1
    stw r0, [V_DMA_IRQS]
    ldw r0, [INT_PENDING]
    li r1, (VECTOR_BASE << 8) | 7
    tst r0, 0x80
    bne isr_dma_ack
    li r1, (VECTOR_BASE << 8) | 8
isr_dma_ack:
    sth r1, [INT_ACK]
    pop {r0, r1, er, sr, pc}

; Anything unexpected: acknowledge the lowest pending bit so it cannot repeat forever.
isr_other:
    push {r0-r2, er}
    ldw r0, [INT_PENDING]
    movi r1, 0
isr_other_scan:
    mov r2, r0
    shr r2, r1
    tst r2, 1
    bne isr_other_found
    add r1, r1, 1
    cmp r1, 32
    blt isr_other_scan
    bra isr_other_out
isr_other_found:
    li r2, VECTOR_BASE << 8
    or r1, r1, r2
    sth r1, [INT_ACK]
isr_other_out:
    pop {r0-r2, er, sr, pc}

trap_return:
    reti

; ---- start-up ----
reset:
    setsp STACK_TOP
    li r1, RAM                  ; clear the variables (main RAM is clear after a reset anyway)
    li r2, RAM + 0x400
    movi r0, 0
reset_clear:
    stw r0, [r1]
    add r1, r1, 4
    cmp r1, r2
    bcs reset_clear
    li r1, 0x12345678
    stw r1, [V_RNG]

    ; The boot counter lives in battery-backed SRAM.
    ldw r1, [S_MAGIC]
    li r2, BOOT_MAGIC
    cmp r1, r2
    beq boot_known
    stw r2, [S_MAGIC]
    movi r1, 0
    stw r1, [S_BOOTS]
boot_known:
    ldw r1, [S_BOOTS]
    add r1, r1, 1
    stw r1, [S_BOOTS]
    stw r1, [V_BOOTS]

    call read_flash_id

    ; Video: both framebuffers at their usual place, drawing into the hidden one, an empty ring.
    movi r1, 0
    stw r1, [0x03000090]        ; VREG_SPACING
    stb r1, [0x0300008C]        ; VREG_DRAW_FRONT
    sth r1, [VREG_PENDING]
    ldhu r1, [VREG_LIST_READ]
    andi r1, r1, 0x7FF
    stw r1, [V_RECIDX]
    sth r1, [VREG_LIST_WRITE]

    ; Interrupts: vector base 1, the sources we serve, then vectored mode on.
    li r1, (1 << 0) | (1 << 7) | (1 << 8) | (1 << 12) | (1 << 19) | (1 << 24)
    stw r1, [INT_MASK]
    li r1, VECTOR_BASE << 8
    sth r1, [INT_ACK]
    movi r1, 0
    stw r1, [INT_PENDING]
    ; Timer 0: prescale 16, periodic; 44768 counts are exactly one frame of 512 x 1399 ticks.
    li r1, 44768
    stw r1, [TIMER0_LIMIT]
    li r1, (16 << 8) | 3
    stw r1, [TIMER0_CONTROL]
    setf 12
    setf 13

    call make_palettes
    call make_sprite
    call dma_copies
    call make_font
    call make_gradient
    call make_maps
    call make_samples
    call sound_init
    call init_balls
    call read_clock

    li r1, DEMO_MAGIC
    stw r1, [V_MAGIC]

; ---- main loop: one drawing list per end-of-frame interrupt ----
main_loop:
    call wait_frame
    call read_inputs
    ldw r1, [V_FRAMES]
    andi r1, r1, 15
    bne main_no_clock
    call read_clock
main_no_clock:
    call music_update
    call animate
    call build_list
    ldw r1, [V_RECIDX]
    sth r1, [VREG_LIST_WRITE]
    movi r1, 1
    sth r1, [VREG_PENDING]      ; a 16-bit write of 1 counts one more queued frame
    ldw r1, [V_FRAMES]
    add r1, r1, 1
    stw r1, [V_FRAMES]
    bra main_loop

; Waits until the last list has been drawn and a new frame has begun. The loop reads
; VREG_PENDING, so the board stops the processor's slice while nothing is pending.
wait_frame:
    ldw r2, [V_LASTVBL]
wait_frame_loop:
    ldhu r1, [VREG_PENDING]
    andi r1, r1, 0xFF
    bne wait_frame_loop
    ldw r1, [V_VBLANKS]
    cmp r1, r2
    beq wait_frame_loop
    stw r1, [V_LASTVBL]
    ret

; Flash identifier: command 0x90, three identifier words, then back to reading the array.
read_flash_id:
    movi r1, 0
    stb r1, [FLASH_BANK]
    li r1, 0x90
    sth r1, [FLASH]
    ldhu r1, [FLASH]
    sth r1, [V_FLASH_ID]
    ldhu r1, [FLASH + 2]
    sth r1, [V_FLASH_ID + 2]
    ldhu r1, [FLASH + 4]
    sth r1, [V_FLASH_ID + 4]
    li r1, 0xFF
    sth r1, [FLASH]
    ldbu r1, [FLASH]
    stb r1, [V_FLASH_DATA]
    ret

; Two bulk copies: the sprite from main RAM (channel 0) and the background tiles straight
; from this ROM (channel 1), 32 bits per unit; then both are compared with their sources.
dma_copies:
    push {r5, r6}
    li r5, DMA0_CONTROL
    li r1, SPRITE_BUF
    stw r1, [r5 + DMA_SOURCE]
    li r1, TEXMEM + SPRITE_OFF
    stw r1, [r5 + DMA_DEST]
    li r1, 1024
    stw r1, [r5 + DMA_COUNT]
    li r1, 0x402                ; 32-bit units; bit 10 changed starts the transfer
    stw r1, [r5]
    li r1, bg_tiles
    stw r1, [r5 + 16 + DMA_SOURCE]
    li r1, TEXMEM + BGTILES_OFF
    stw r1, [r5 + 16 + DMA_DEST]
    li r1, (bg_tiles_end - bg_tiles) / 4
    stw r1, [r5 + 16 + DMA_COUNT]
    li r1, 0x402
    stw r1, [r5 + 16]
    li r1, SPRITE_BUF
    li r2, TEXMEM + SPRITE_OFF
    li r3, 1024
    call words_equal
    mov r6, r1
    li r1, bg_tiles
    li r2, TEXMEM + BGTILES_OFF
    li r3, (bg_tiles_end - bg_tiles) / 4
    call words_equal
    and r1, r1, r6
    stb r1, [V_DMA_OK]
    pop {r5, r6}
    ret

; r1, r2: two blocks of r3 words -> r1 = 1 when equal, else 0.
words_equal:
    ldw r0, [r1]
    ldw r4, [r2]
    cmp r0, r4
    bne words_differ
    add r1, r1, 4
    add r2, r2, 4
    sub r3, r3, 1
    bne words_equal
    movi r1, 1
    ret
words_differ:
    movi r1, 0
    ret

; ---- small helpers ----

; r1 = angle (256 per turn) -> r1 = 32767 * sine; clobbers r2, r3.
sine:
    andi r1, r1, 0xFF
    mov r2, r1
    shr r2, 6
    andi r1, r1, 63
    tst r2, 1
    beq sine_rising
    movi r3, 64
    sub r1, r3, r1
sine_rising:
    shl r1, 1
    li r3, sine_quarter
    add r3, r3, r1
    ldh r1, [r3]
    tst r2, 2
    beq sine_done
    neg r1, r1
sine_done:
    ret

; -> r1 = next xorshift value; clobbers r2.
rng:
    ldw r1, [V_RNG]
    mov r2, r1
    shl r2, 13
    xor r1, r1, r2
    mov r2, r1
    shr r2, 17
    xor r1, r1, r2
    mov r2, r1
    shl r2, 5
    xor r1, r1, r2
    stw r1, [V_RNG]
    ret

; r1 = 0xRRGGBB, r2 = factor 0-256 -> r1 = each channel * factor / 256; clobbers r3, r4.
scale_colour:
    mov r3, r1
    shr r3, 16
    andi r3, r3, 0xFF
    mul r3, r3, r2
    shr r3, 8
    shl r3, 16
    mov r4, r1
    shr r4, 8
    andi r4, r4, 0xFF
    mul r4, r4, r2
    shr r4, 8
    shl r4, 8
    or r3, r3, r4
    andi r1, r1, 0xFF
    mul r1, r1, r2
    shr r1, 8
    or r1, r1, r3
    ret

    .include "graphics.s"
    .include "text.s"
    .include "sound.s"
    .include "inputs.s"
    .include "data.s"
    .include "tables.s"
