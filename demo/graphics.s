; Textures made at start-up, the per-frame animation and the drawing list.

SPRITE_FLAGS = CMD_DRAW | CMD_TEXTURED | CMD_KEY | CMD_PALETTE | CMD_SET_TEXTURE | CMD_SET_KEY
PANEL_FLAGS  = CMD_DRAW | CMD_TEXTURED | CMD_SET_TEXTURE
BG_FLAGS     = CMD_DRAW | CMD_TEXTURED | CMD_PALETTE | CMD_SET_TEXTURE | CMD_SET_KEY | CMD_UV_START
BOX_LIT      = 0xFFC020
BOX_UNLIT    = 0x283050

; ---- textures ----

; Palette A: banks 0-7 are ramps of the background hues, banks 8-15 the text colours
; (entry 0 the key colour, entry 2 the shadow). Palette B, right after it: the sprite ramp.
make_palettes:
    push {r5, r6}
    li r5, TEXMEM + PAL_A_OFF
    movi r6, 0
pal_bg:
    mov r1, r6
    shr r1, 4
    shl r1, 2
    li r0, bg_hues
    add r1, r1, r0
    ldw r1, [r1]
    mov r2, r6
    andi r2, r2, 15
    movi r0, 14
    mul r2, r2, r0
    add r2, r2, 40
    call scale_colour
    stw r1, [r5]
    add r5, r5, 4
    add r6, r6, 1
    cmp r6, 128
    blt pal_bg
pal_text:
    mov r2, r6
    andi r2, r2, 15
    li r1, KEY_COLOUR
    cmp r2, 0
    beq pal_text_store
    movi r1, 0
    cmp r2, 2
    beq pal_text_store
    mov r1, r6
    shr r1, 4
    andi r1, r1, 7
    shl r1, 2
    li r0, text_colours
    add r1, r1, r0
    ldw r1, [r1]
pal_text_store:
    stw r1, [r5]
    add r5, r5, 4
    add r6, r6, 1
    cmp r6, 256
    blt pal_text
    ; palette B: 0 = key, then dark red through orange and yellow to white
    li r1, KEY_COLOUR
    stw r1, [r5]
    add r5, r5, 4
    movi r6, 1
pal_sprite:
    add r1, r6, r6
    cmp r1, 255
    bls pal_sprite_red
    li r1, 255
pal_sprite_red:
    shl r1, 16
    mul r2, r6, r6
    mov r3, r2
    shr r2, 8
    shl r2, 8
    or r1, r1, r2
    mul r3, r3, r6
    shr r3, 16
    or r1, r1, r3
    stw r1, [r5]
    add r5, r5, 4
    add r6, r6, 1
    cmp r6, 256
    blt pal_sprite
    pop {r5, r6}
    ret

; A 64x64 8-bit sprite in main RAM (copied to texture memory by DMA): a lit orb with a
; highlight at its upper left and a fin to the right, so rotation and mirroring show.
make_sprite:
    push {r5, r6}
    li r7, SPRITE_BUF
    movi r5, 0
spr_row:
    movi r6, 0
spr_col:
    add r1, r6, r6
    sub r1, r1, 63              ; dx, dy in half texels from the centre
    add r2, r5, r5
    sub r2, r2, 63
    add r3, r1, 18
    mul r3, r3, r3
    add r4, r2, 18
    mul r4, r4, r4
    add r3, r3, r4
    cmp r3, 100
    blt spr_highlight
    mul r3, r1, r1
    mul r4, r2, r2
    add r3, r3, r4
    cmp r3, 1024
    bge spr_outside
    li r4, 1024                 ; 64 + depth - slope towards the light
    sub r4, r4, r3
    sar r4, 3
    add r4, r4, 64
    add r3, r1, r2
    sar r3, 1
    sub r4, r4, r3
    bra spr_store
spr_outside:
    cmp r1, 32
    blt spr_clear
    cmp r1, 44
    bge spr_clear
    li r3, 44
    sub r3, r3, r1
    mov r4, r2
    cmp r4, 0
    bge spr_abs
    neg r4, r4
spr_abs:
    cmp r4, r3
    bge spr_clear
    li r4, 200
    bra spr_store
spr_highlight:
    li r4, 255
    bra spr_store
spr_clear:
    movi r4, 0
spr_store:
    stb r4, [r7]
    add r7, r7, 1
    add r6, r6, 1
    cmp r6, 64
    blt spr_col
    add r5, r5, 1
    cmp r5, 64
    blt spr_row
    pop {r5, r6}
    ret

; 32x32 RGB565: red across, green down, blue against red.
make_gradient:
    push {r5, r6}
    li r7, TEXMEM + GRAD_OFF
    movi r5, 0
grad_row:
    movi r6, 0
grad_col:
    mov r1, r6
    shl r1, 11
    mov r2, r5
    shl r2, 6
    or r1, r1, r2
    movi r2, 31
    sub r2, r2, r6
    or r1, r1, r2
    sth r1, [r7]
    add r7, r7, 2
    add r6, r6, 1
    cmp r6, 32
    blt grad_col
    add r5, r5, 1
    cmp r5, 32
    blt grad_row
    pop {r5, r6}
    ret

; The background map (64 x 32 tiles in four kinds of region) and an empty text map.
make_maps:
    push {r5, r6}
    li r7, TEXMEM + BGMAP_OFF
    movi r5, 0
map_row:
    movi r6, 0
map_col:
    mov r1, r6
    shr r1, 2
    mov r2, r5
    shr r2, 2
    xor r1, r1, r2
    andi r1, r1, 3
    shl r1, 2
    add r2, r5, r6
    andi r2, r2, 3
    or r1, r1, r2
    li r0, bg_map_kinds
    add r1, r1, r0
    ldbu r1, [r1]
    sth r1, [r7]
    add r7, r7, 2
    add r6, r6, 1
    cmp r6, 64
    blt map_col
    add r5, r5, 1
    cmp r5, 32
    blt map_row
    li r7, TEXMEM + TEXTMAP_OFF
    li r2, TEXMEM + TEXTMAP_OFF + 64 * 32 * 2
    movi r1, 0
map_clear:
    stw r1, [r7]
    add r7, r7, 4
    cmp r7, r2
    bcs map_clear
    pop {r5, r6}
    ret

; ---- animation ----

init_balls:
    li r1, ball_start
    li r2, V_BALLS
    li r3, NBALLS * 4
init_balls_copy:
    ldw r0, [r1]
    stw r0, [r2]
    add r1, r1, 4
    add r2, r2, 4
    sub r3, r3, 1
    bne init_balls_copy
    ret

animate:
    push {r5, r6}
    ldw r1, [V_SCROLL_X]
    add r1, r1, 1
    stw r1, [V_SCROLL_X]
    ldw r1, [V_FRAMES]
    add r1, r1, r1
    call sine
    sar r1, 10
    add r1, r1, 64
    stw r1, [V_SCROLL_Y]
    li r5, V_BALLS
    movi r6, NBALLS
anim_ball:
    ldw r1, [r5]                ; x += dx, bouncing inside 0..272
    ldw r2, [r5 + 8]
    add r1, r1, r2
    cmp r1, 0
    bge anim_x_low
    movi r1, 0
    neg r2, r2
anim_x_low:
    li r3, 272
    cmp r1, r3
    ble anim_x_high
    mov r1, r3
    neg r2, r2
anim_x_high:
    stw r1, [r5]
    stw r2, [r5 + 8]
    ldw r1, [r5 + 4]            ; y += dy, bouncing inside 60..192
    ldw r2, [r5 + 12]
    add r1, r1, r2
    cmp r1, 60
    bge anim_y_low
    movi r1, 60
    neg r2, r2
anim_y_low:
    li r3, 192
    cmp r1, r3
    ble anim_y_high
    mov r1, r3
    neg r2, r2
anim_y_high:
    stw r1, [r5 + 4]
    stw r2, [r5 + 12]
    add r5, r5, 16
    sub r6, r6, 1
    bne anim_ball
    pop {r5, r6}
    ret

; ---- drawing records, written straight into the ring ----

; r7 = the record at the ring index.
rec_open:
    ldw r7, [V_RECIDX]
    shl r7, 6
    add r7, r7, TEXMEM
    ret

; r1 = flags: store them and move the index on (the list is queued as a whole later).
rec_close:
    sth r1, [r7]
    ldw r1, [V_RECIDX]
    add r1, r1, 1
    andi r1, r1, 0x7FF
    stw r1, [V_RECIDX]
    ret

; r1 = x, r2 = y, r3 = width, r4 = height; clobbers r1, r2.
rec_rect:
    sth r1, [r7 + 2]
    sth r2, [r7 + 4]
    add r1, r1, r3
    sub r1, r1, 1
    sth r1, [r7 + 6]
    add r2, r2, r4
    sub r2, r2, 1
    sth r2, [r7 + 8]
    ret

; r1 = start u, r2 = start v (texels << 9, 21 bits); clobbers r1, r2.
rec_uv:
    sth r1, [r7 + 0x0A]
    shr r1, 16
    sth r1, [r7 + 0x0C]
    sth r2, [r7 + 0x0E]
    shr r2, 16
    sth r2, [r7 + 0x10]
    ret

; r1 = u per pixel, r2 = v per pixel, r3 = u per row, r4 = v per row; clobbers r1-r4.
rec_steps:
    sth r1, [r7 + 0x12]
    shr r1, 16
    sth r1, [r7 + 0x14]
    sth r2, [r7 + 0x16]
    shr r2, 16
    sth r2, [r7 + 0x18]
    sth r3, [r7 + 0x1A]
    shr r3, 16
    sth r3, [r7 + 0x1C]
    sth r4, [r7 + 0x1E]
    shr r4, 16
    sth r4, [r7 + 0x20]
    ret

; r1 = source constant, r2 = source selector, r3 = destination constant, r4 = its selector.
rec_blend:
    sth r1, [r7 + 0x22]
    shr r1, 16
    shl r2, 8
    or r1, r1, r2
    sth r1, [r7 + 0x24]
    sth r3, [r7 + 0x26]
    shr r3, 16
    shl r4, 8
    or r3, r3, r4
    sth r3, [r7 + 0x28]
    ret

; r1 = tint colour 0xRRGGBB; clobbers r1.
rec_tint:
    sth r1, [r7 + 0x2A]
    shr r1, 16
    sth r1, [r7 + 0x2C]
    ret

; The key colour; clobbers r1.
rec_key:
    li r1, KEY_COLOUR & 0xFFFF
    sth r1, [r7 + 0x2E]
    li r1, KEY_COLOUR >> 16
    sth r1, [r7 + 0x30]
    ret

; r1 = tile map, r2 = texels (128-byte units), r3 = palette word, r4 = format word.
rec_tex:
    sth r1, [r7 + 0x32]
    sth r2, [r7 + 0x34]
    sth r3, [r7 + 0x36]
    sth r4, [r7 + 0x38]
    ret

rec_sprite_tex:
    movi r1, 0
    li r2, SPRITE_OFF / 128
    li r3, PAL_B
    li r4, FMT_8BIT_64x64
    call rec_tex
    call rec_key
    ret

rec_gradient_tex:
    movi r1, 0
    li r2, GRAD_OFF / 128
    movi r3, 0
    li r4, FMT_16BIT_32x32
    call rec_tex
    ret

; r0 = colour, r1-r4 = rectangle: an untextured fill.
fill:
    call rec_open
    call rec_rect
    mov r1, r0
    call rec_tint
    li r1, CMD_DRAW | CMD_TINT | CMD_SET_TINT
    call rec_close
    ret

; r1-r4 = rectangle: the gradient mixed into the picture by a constant weight.
mix_panel:
    call rec_open
    call rec_rect
    li r1, 0x40
    movi r2, 0
    movi r3, 0
    li r4, 0x100
    call rec_steps
    call rec_gradient_tex
    li r1, 0x606060             ; weight of the source; the destination keeps the rest
    movi r2, 2
    movi r3, 0
    li r4, 0x22
    call rec_blend
    li r1, PANEL_FLAGS | CMD_BLEND | CMD_SET_BLEND | CMD_UV_STEPS
    call rec_close
    ret

; ---- the list of one frame ----
build_list:
    movi r1, 0
    stw r1, [V_TEXTROW]
    call draw_background
    li r0, 0x102040             ; title bar
    movi r1, 0
    movi r2, 0
    li r3, 320
    movi r4, 11
    call fill
    call draw_panels
    call draw_sprites
    call draw_input_panel
    call draw_info_text
    call rec_open
    movi r1, CMD_END
    call rec_close
    ret

; The scrolling tiled background in three bands, each with its own palette bank; the top
; band, behind the information lines, is tinted dark. Nothing is drawn under the title bar.
draw_background:
    push {r5, r6}
    movi r5, 0
bg_band:
    call rec_open
    mov r1, r5
    shl r1, 2
    li r0, bg_bands
    add r0, r0, r1
    mov r1, r0
    ldhu r2, [r1]               ; top
    ldhu r4, [r1 + 2]           ; height
    mov r6, r2
    movi r1, 0
    li r3, 320
    call rec_rect
    ldw r1, [V_SCROLL_X]
    andi r1, r1, 511
    shl r1, 9
    ldw r2, [V_SCROLL_Y]
    add r2, r2, r6
    andi r2, r2, 255
    shl r2, 9
    call rec_uv
    li r1, BGMAP_OFF / 128
    li r2, BGTILES_OFF / 128
    li r3, PAL_A
    ldw r4, [V_FRAMES]
    shr r4, 7
    add r4, r4, r5
    andi r4, r4, 7
    shl r4, 8
    li r0, FMT_TILED4_512x256
    or r4, r4, r0
    call rec_tex
    call rec_key
    li r1, BG_FLAGS
    cmp r5, 0
    bne bg_band_close
    li r1, 0x485070
    call rec_tint
    li r1, BG_FLAGS | CMD_TINT | CMD_SET_TINT
bg_band_close:
    call rec_close
    add r5, r5, 1
    cmp r5, 3
    blt bg_band
    pop {r5, r6}
    ret

bg_bands:                       ; top, height
    .half 11, 46
    .half 57, 92
    .half 149, 91

; An additive panel (scrolling) and a tinted one (the tint cycles through the hues).
draw_panels:
    push {r5, r6}
    call rec_open
    li r1, 216
    movi r2, 60
    li r3, 96
    movi r4, 40
    call rec_rect
    movi r1, 0
    ldw r2, [V_FRAMES]
    shl r2, 5
    li r0, 0x1FFFFF
    and r2, r2, r0
    call rec_uv
    li r1, 170
    movi r2, 0
    movi r3, 0
    li r4, 409
    call rec_steps
    call rec_gradient_tex
    movi r1, 0
    li r2, 0x21                 ; one x source + one x destination, saturated
    movi r3, 0
    li r4, 0x21
    call rec_blend
    li r1, PANEL_FLAGS | CMD_BLEND | CMD_SET_BLEND | CMD_UV_START | CMD_UV_STEPS
    call rec_close

    ldw r6, [V_FRAMES]
    add r6, r6, r6
    mov r1, r6
    call sine
    sar r1, 8
    add r1, r1, 128
    shl r1, 16
    mov r5, r1
    add r1, r6, 85
    call sine
    sar r1, 8
    add r1, r1, 128
    shl r1, 8
    or r5, r5, r1
    add r1, r6, 170
    call sine
    sar r1, 8
    add r1, r1, 128
    or r5, r5, r1
    call rec_open
    li r1, 216
    li r2, 106
    li r3, 96
    movi r4, 30
    call rec_rect
    li r1, 170
    movi r2, 0
    movi r3, 0
    li r4, 546
    call rec_steps
    call rec_gradient_tex
    mov r1, r5
    call rec_tint
    li r1, PANEL_FLAGS | CMD_TINT | CMD_SET_TINT | CMD_UV_STEPS
    call rec_close

    li r1, str_add
    li r2, 220
    movi r3, 62
    movi r4, 8
    call text_run
    li r1, str_tint
    li r2, 220
    li r3, 108
    movi r4, 8
    call text_run
    pop {r5, r6}
    ret

; Bouncing keyed sprites, a zooming one, a rotating one and a mirrored pair.
draw_sprites:
    push {r5, r6}
    li r6, V_BALLS
    movi r5, NBALLS
sprite_ball:
    call rec_open
    ldw r1, [r6]
    ldw r2, [r6 + 4]
    movi r3, 48
    movi r4, 48
    call rec_rect
    li r1, 8 << 9
    li r2, 8 << 9
    call rec_uv
    call rec_sprite_tex
    li r1, SPRITE_FLAGS | CMD_UV_START
    call rec_close
    add r6, r6, 16
    sub r5, r5, 1
    bne sprite_ball

    ; zoom: 0.4 to 1 texel per pixel around the texture centre, in an 80x80 window
    ldw r1, [V_FRAMES]
    add r2, r1, r1
    add r1, r1, r2
    call sine
    li r2, 0x9A
    mul r1, r1, r2
    sar r1, 15
    li r2, 0x166
    add r5, r1, r2
    call rec_open
    movi r1, 120
    movi r2, 70
    movi r3, 80
    movi r4, 80
    call rec_rect
    movi r0, 40
    mul r1, r5, r0
    li r2, 32 << 9
    sub r1, r2, r1
    mov r2, r1
    call rec_uv
    mov r1, r5
    movi r2, 0
    movi r3, 0
    mov r4, r5
    call rec_steps
    call rec_sprite_tex
    li r1, SPRITE_FLAGS | CMD_UV_START | CMD_UV_STEPS
    call rec_close

    ; rotation: the steps turn with the angle; the centre texel stays at the centre pixel
    ldw r6, [V_FRAMES]
    add r6, r6, r6
    add r1, r6, 64
    call sine
    sar r1, 6
    mov r5, r1                  ; cos
    mov r1, r6
    call sine
    sar r1, 6
    mov r6, r1                  ; sin
    call rec_open
    movi r1, 17
    movi r2, 61
    movi r3, 46
    movi r4, 46
    call rec_rect
    movi r0, 23
    sub r1, r5, r6
    mul r1, r1, r0
    li r2, 32 << 9
    sub r1, r2, r1
    add r2, r5, r6
    mul r2, r2, r0
    li r3, 32 << 9
    sub r2, r3, r2
    call rec_uv
    mov r1, r5
    mov r2, r6
    neg r3, r6
    mov r4, r5
    call rec_steps
    call rec_sprite_tex
    li r1, SPRITE_FLAGS | CMD_UV_START | CMD_UV_STEPS
    call rec_close

    ; the same sprite as it is and mirrored (u walks backwards)
    call rec_open
    li r1, 216
    li r2, 142
    movi r3, 48
    movi r4, 48
    call rec_rect
    li r1, 8 << 9
    li r2, 8 << 9
    call rec_uv
    call rec_sprite_tex
    li r1, SPRITE_FLAGS | CMD_UV_START
    call rec_close
    call rec_open
    li r1, 266
    li r2, 142
    movi r3, 48
    movi r4, 48
    call rec_rect
    li r1, 55 << 9
    li r2, 8 << 9
    call rec_uv
    li r1, -0x200
    movi r2, 0
    movi r3, 0
    li r4, 0x200
    call rec_steps
    call rec_sprite_tex
    li r1, SPRITE_FLAGS | CMD_UV_START | CMD_UV_STEPS
    call rec_close
    pop {r5, r6}
    ret

; The 40 controls in port-table order, lit while held, on a mixed panel.
draw_input_panel:
    push {r5, r6}
    movi r1, 6
    li r2, 178
    li r3, 196
    movi r4, 58
    call mix_panel
    movi r5, 0
input_box:
    mov r6, r5
    shl r6, 3
    li r0, controls
    add r6, r6, r0
    ldbu r1, [r6 + 3]           ; column
    shl r1, 4
    add r1, r1, 30
    ldbu r2, [r6 + 2]           ; row
    movi r0, 12
    mul r2, r2, r0
    add r2, r2, 184
    movi r3, 14
    movi r4, 10
    li r7, V_HELD
    add r7, r7, r5
    ldbu r7, [r7]
    li r0, BOX_UNLIT
    cmp r7, 0
    beq input_box_draw
    li r0, BOX_LIT
input_box_draw:
    call fill
    add r5, r5, 1
    cmp r5, 40
    blt input_box
    li r6, input_labels
    li r5, 185
input_label:
    mov r1, r6
    movi r2, 10
    mov r3, r5
    movi r4, 8
    call text_run
    add r6, r6, 24
    add r5, r5, 12
    li r0, 185 + 4 * 12
    cmp r5, r0
    blt input_label
    pop {r5, r6}
    ret
