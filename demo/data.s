; Tables and strings.

; The 40 controls in port-table order: port, mask, panel row, panel column, sound channel,
; kind (0 a tone while held, 1 a chime), step.
    .align 4
controls:
    ; player 1: up, down, left, right, buttons 1-4, start, coin
    .byte 1, 0x01, 0, 0, 4, 1
    .half 654
    .byte 1, 0x04, 0, 1, 4, 1
    .half 490
    .byte 1, 0x10, 0, 2, 4, 1
    .half 550
    .byte 1, 0x40, 0, 3, 4, 1
    .half 734
    .byte 0, 0x01, 0, 4, 8, 0
    .half 194
    .byte 0, 0x04, 0, 5, 9, 0
    .half 245
    .byte 0, 0x10, 0, 6, 10, 0
    .half 291
    .byte 0, 0x40, 0, 7, 11, 0
    .half 389
    .byte 4, 0x01, 0, 8, 4, 1
    .half 980
    .byte 4, 0x10, 0, 9, 4, 1
    .half 1308
    ; player 2
    .byte 1, 0x02, 1, 0, 5, 1
    .half 654
    .byte 1, 0x08, 1, 1, 5, 1
    .half 490
    .byte 1, 0x20, 1, 2, 5, 1
    .half 550
    .byte 1, 0x80, 1, 3, 5, 1
    .half 734
    .byte 0, 0x02, 1, 4, 12, 0
    .half 218
    .byte 0, 0x08, 1, 5, 13, 0
    .half 275
    .byte 0, 0x20, 1, 6, 14, 0
    .half 327
    .byte 0, 0x80, 1, 7, 15, 0
    .half 436
    .byte 4, 0x02, 1, 8, 5, 1
    .half 980
    .byte 4, 0x20, 1, 9, 5, 1
    .half 1308
    ; player 3 (no coin)
    .byte 3, 0x01, 2, 0, 6, 1
    .half 654
    .byte 3, 0x04, 2, 1, 6, 1
    .half 490
    .byte 3, 0x10, 2, 2, 6, 1
    .half 550
    .byte 3, 0x40, 2, 3, 6, 1
    .half 734
    .byte 2, 0x01, 2, 4, 16, 0
    .half 245
    .byte 2, 0x04, 2, 5, 17, 0
    .half 309
    .byte 2, 0x10, 2, 6, 18, 0
    .half 367
    .byte 2, 0x40, 2, 7, 19, 0
    .half 490
    .byte 4, 0x04, 2, 8, 6, 1
    .half 980
    ; player 4 (no coin)
    .byte 3, 0x02, 3, 0, 7, 1
    .half 654
    .byte 3, 0x08, 3, 1, 7, 1
    .half 490
    .byte 3, 0x20, 3, 2, 7, 1
    .half 550
    .byte 3, 0x80, 3, 3, 7, 1
    .half 734
    .byte 2, 0x02, 3, 4, 20, 0
    .half 259
    .byte 2, 0x08, 3, 5, 21, 0
    .half 327
    .byte 2, 0x20, 3, 6, 22, 0
    .half 389
    .byte 2, 0x80, 3, 7, 23, 0
    .half 519
    .byte 4, 0x08, 3, 8, 7, 1
    .half 980
    ; service and test: the last column of players 3 and 4
    .byte 4, 0x40, 2, 9, 6, 1
    .half 389
    .byte 4, 0x80, 3, 9, 7, 1
    .half 327

bg_hues:
    .word 0x3060FF, 0x30E060, 0xB050FF, 0xFF9030, 0x30D0E0, 0xFF5080, 0xE0E040, 0x8080A0
text_colours:
    .word 0xFFFFFF, 0xFFE040, 0x60E0FF, 0x80FF80, 0xFFA040, 0xFF80C0, 0xA0C0FF, 0xFF6060
powers_of_ten:
    .word 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000
; x, y, dx, dy of the bouncing sprites
ball_start:
    .word 20, 70, 2, 1
    .word 200, 90, -1, 2
    .word 100, 150, 3, -1
    .word 250, 120, -2, -2
    .word 60, 180, 1, -3
    .word 150, 100, -3, 1

; Background tile of each map region (4 kinds) and diagonal phase (4).
bg_map_kinds:
    .byte 1, 1, 1, 1
    .byte 0, 3, 0, 3
    .byte 4, 4, 4, 4
    .byte 2, 6, 7, 5

clock_commands:
    .byte 0x81, 0x83, 0x85, 0x87, 0x89, 0x8B, 0x8D, 0

weekdays:
    .asciz "SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT", "???"

; Panel labels, 24 bytes apart: the letters sit in the boxes 16 pixels apart.
input_labels:
    .asciz "P1 U D L R 1 2 3 4 S C "
    .asciz "P2 U D L R 1 2 3 4 S C "
    .asciz "P3 U D L R 1 2 3 4 S V "
    .asciz "P4 U D L R 1 2 3 4 S T "

str_title:   .asciz "VELKOR SYSTEM  BIOS DEMO"
str_frame:   .asciz "FRAME "
str_timer:   .asciz "  TIMER "
str_time:    .asciz "TIME "
str_date:    .asciz "  DATE 20"
str_boot:    .asciz "BOOT "
str_coins:   .asciz "  COINS "
str_presses: .asciz "  PRESSES "
str_flash:   .asciz "FLASH "
str_dma:     .asciz "  DMA "
str_ok:      .asciz "OK"
str_bad:     .asciz "--"
str_add:     .asciz "ADD"
str_tint:    .asciz "TINT"
    .align 4
