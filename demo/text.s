; The text layer: a font texture made at start-up from the 1-bit glyphs, a tile map used
; as a page of text lines, and the number formatting of the information lines.

V_TEXTROW = RAM + 0xA8                ; next free line of the text map this frame
V_STRPOS  = RAM + 0xAC                ; end of the string being built in V_STRBUF

; Each glyph becomes one 8x8 tile of 4-bit texels: 1 where the glyph is set, 2 for its
; shadow one texel down and right, 0 (the key colour) elsewhere.
make_font:
    push {r5, r6}
    li r5, font_bits
    li r7, TEXMEM + FONT_OFF
    li r6, 64 * 8
    movi r3, 0
font_row:
    ldbu r1, [r5]
    mov r0, r6
    andi r0, r0, 7
    bne font_same_glyph
    movi r3, 0                  ; the row above the glyph is empty
font_same_glyph:
    mov r4, r3
    shr r4, 1
    xori r0, r1, -1
    and r4, r4, r0              ; shadow bits
    mov r3, r1
    li r2, 0x80
font_pair:
    movi r0, 0
    tst r1, r2
    beq font_hi_clear
    movi r0, 0x10
    bra font_hi_done
font_hi_clear:
    tst r4, r2
    beq font_hi_done
    movi r0, 0x20
font_hi_done:
    shr r2, 1
    tst r1, r2
    beq font_lo_clear
    ori r0, r0, 1
    bra font_lo_done
font_lo_clear:
    tst r4, r2
    beq font_lo_done
    ori r0, r0, 2
font_lo_done:
    shr r2, 1
    stb r0, [r7]
    add r7, r7, 1
    cmp r2, 0
    bne font_pair
    add r5, r5, 1
    sub r6, r6, 1
    bne font_row
    pop {r5, r6}
    ret

; r1 = zero-terminated string, r2 = x, r3 = y, r4 = palette bank (8-15).
; The string goes into the next free line of the text map, and one record draws that line
; at (x, y). Lower case is shown as upper case; at most 40 characters.
text_run:
    push {r2-r6}
    ldw r5, [V_TEXTROW]
    cmp r5, 32
    bge text_done
    add r0, r5, 1
    stw r0, [V_TEXTROW]
    mov r6, r5
    shl r6, 7
    add r6, r6, TEXMEM + TEXTMAP_OFF
    movi r3, 0
text_copy:
    ldbu r2, [r1]
    cmp r2, 0
    beq text_copied
    cmp r2, 0x60
    bcs text_not_lower
    sub r2, r2, 0x20
text_not_lower:
    cmp r2, 0x20
    bcc text_printable
    movi r2, 0x20
text_printable:
    sub r2, r2, 0x20
    sth r2, [r6]
    add r6, r6, 2
    add r1, r1, 1
    add r3, r3, 1
    cmp r3, 40
    blt text_copy
text_copied:
    cmp r3, 0
    beq text_done
    call rec_open
    ldw r1, [sp + 0]
    ldw r2, [sp + 4]
    shl r3, 3
    movi r4, 8
    call rec_rect
    movi r1, 0
    mov r2, r5
    shl r2, 12                  ; line * 8 texels << 9
    call rec_uv
    li r1, TEXTMAP_OFF / 128
    li r2, FONT_OFF / 128
    li r3, PAL_A
    ldw r4, [sp + 8]
    shl r4, 8
    li r0, FMT_TILED4_512x256
    or r4, r4, r0
    call rec_tex
    call rec_key
    li r1, CMD_DRAW | CMD_TEXTURED | CMD_KEY | CMD_PALETTE | CMD_SET_TEXTURE | CMD_SET_KEY | CMD_UV_START
    call rec_close
text_done:
    pop {r2-r6}
    ret

; ---- building strings in V_STRBUF ----

s_reset:
    li r3, V_STRBUF
    stw r3, [V_STRPOS]
    ret

; r1 = character; clobbers r3.
s_char:
    ldw r3, [V_STRPOS]
    stb r1, [r3]
    add r3, r3, 1
    stw r3, [V_STRPOS]
    ret

; r1 = zero-terminated string.
s_str:
    push {r5}
    mov r5, r1
s_str_loop:
    ldbu r1, [r5]
    cmp r1, 0
    beq s_str_done
    call s_char
    add r5, r5, 1
    bra s_str_loop
s_str_done:
    pop {r5}
    ret

; r1 = value, r2 = number of hex digits.
s_hex:
    push {r5, r6}
    mov r5, r1
    mov r6, r2
s_hex_loop:
    sub r6, r6, 1
    mov r1, r6
    shl r1, 2
    mov r2, r5
    shr r2, r1
    andi r2, r2, 15
    cmp r2, 10
    blt s_hex_digit
    add r2, r2, 7
s_hex_digit:
    add r1, r2, 0x30
    call s_char
    cmp r6, 0
    bne s_hex_loop
    pop {r5, r6}
    ret

; r1 = value, r2 = number of decimal digits (the value modulo 10^digits, leading zeros).
s_dec:
    push {r5, r6}
    mov r5, r1
    movi r6, 9
s_dec_loop:
    mov r3, r6
    shl r3, 2
    li r4, powers_of_ten
    add r3, r3, r4
    ldw r3, [r3]
    movi r1, 0x30
s_dec_sub:
    cmp r5, r3
    bcs s_dec_digit
    sub r5, r5, r3
    add r1, r1, 1
    bra s_dec_sub
s_dec_digit:
    cmp r6, r2
    bcc s_dec_skip
    call s_char
s_dec_skip:
    sub r6, r6, 1
    bpl s_dec_loop
    pop {r5, r6}
    ret

; r2 = x, r3 = y, r4 = bank: draws the string built so far.
s_print:
    ldw r1, [V_STRPOS]
    movi r0, 0
    stb r0, [r1]
    li r1, V_STRBUF
    call text_run
    ret

; ---- the information lines ----
draw_info_text:
    li r1, str_title
    movi r2, 8
    movi r3, 2
    movi r4, 8
    call text_run

    call s_reset
    li r1, str_frame
    call s_str
    ldw r1, [V_FRAMES]
    movi r2, 8
    call s_dec
    li r1, str_timer
    call s_str
    ldw r1, [V_TICKS]
    movi r2, 8
    call s_dec
    movi r2, 8
    movi r3, 14
    movi r4, 9
    call s_print

    ; the serial clock's registers are BCD, so they print as hex
    call s_reset
    li r1, str_time
    call s_str
    ldbu r1, [V_CLOCK + 2]
    movi r2, 2
    call s_hex
    movi r1, ':'
    call s_char
    ldbu r1, [V_CLOCK + 1]
    movi r2, 2
    call s_hex
    movi r1, ':'
    call s_char
    ldbu r1, [V_CLOCK + 0]
    movi r2, 2
    call s_hex
    li r1, str_date
    call s_str
    ldbu r1, [V_CLOCK + 6]
    movi r2, 2
    call s_hex
    movi r1, '-'
    call s_char
    ldbu r1, [V_CLOCK + 4]
    movi r2, 2
    call s_hex
    movi r1, '-'
    call s_char
    ldbu r1, [V_CLOCK + 3]
    movi r2, 2
    call s_hex
    movi r1, ' '
    call s_char
    ldbu r1, [V_CLOCK + 5]
    andi r1, r1, 7
    shl r1, 2
    li r0, weekdays
    add r1, r1, r0
    call s_str
    movi r2, 8
    movi r3, 24
    movi r4, 10
    call s_print

    call s_reset
    li r1, str_boot
    call s_str
    ldw r1, [V_BOOTS]
    movi r2, 5
    call s_dec
    li r1, str_coins
    call s_str
    ldw r1, [V_COIN1]
    movi r2, 2
    call s_dec
    movi r1, ' '
    call s_char
    ldw r1, [V_COIN2]
    movi r2, 2
    call s_dec
    li r1, str_presses
    call s_str
    ldw r1, [V_PRESSES]
    movi r2, 4
    call s_dec
    movi r2, 8
    movi r3, 34
    movi r4, 11
    call s_print

    call s_reset
    li r1, str_flash
    call s_str
    ldhu r1, [V_FLASH_ID]
    movi r2, 4
    call s_hex
    movi r1, ' '
    call s_char
    ldhu r1, [V_FLASH_ID + 2]
    movi r2, 4
    call s_hex
    movi r1, ' '
    call s_char
    ldhu r1, [V_FLASH_ID + 4]
    movi r2, 4
    call s_hex
    movi r1, ' '
    call s_char
    ldbu r1, [V_FLASH_DATA]
    movi r2, 2
    call s_hex
    li r1, str_dma
    call s_str
    li r1, str_bad
    ldbu r0, [V_DMA_OK]
    cmp r0, 0
    beq dma_text
    li r1, str_ok
dma_text:
    call s_str
    movi r1, ' '
    call s_char
    ldw r1, [V_DMA_IRQS]
    movi r2, 2
    call s_dec
    movi r2, 8
    movi r3, 44
    movi r4, 12
    call s_print
    ret
