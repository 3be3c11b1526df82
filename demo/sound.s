; Samples made at start-up in frame memory, the channel helpers and the tune.
;
; Channels: 0 lead (16-bit sine, looping), 1 bass (8-bit linear saw, looping), 2 drums
; (8-bit logarithmic noise, one-shot), 4-7 one-shot chimes of the directions, starts,
; coins, service and test (8-bit logarithmic), 8-23 the buttons of the four players
; (8-bit linear square, looping while held).

make_samples:
    push {r5, r6}
    li r5, SINE_ADDR            ; one cycle of a 16-bit sine and a guard word for interpolation
    movi r6, 0
smp_sine_loop:
    mov r1, r6
    call sine
    sth r1, [r5]
    add r5, r5, 2
    add r6, r6, 1
    cmp r6, SINE_WORDS
    blt smp_sine_loop
    movi r1, 0
    sth r1, [r5]
    li r5, SAW_ADDR             ; 256 signed bytes rising from -128 to 127
    movi r6, 0
smp_saw_loop:
    xor r1, r6, 0x80
    stb r1, [r5]
    add r5, r5, 1
    add r6, r6, 1
    cmp r6, 256
    blt smp_saw_loop
    li r5, SQUARE_ADDR          ; 16 bytes high, 16 low
    movi r6, 0
smp_square_loop:
    movi r1, 0x50
    cmp r6, 16
    blt smp_square_high
    li r1, 0xB0
smp_square_high:
    stb r1, [r5]
    add r5, r5, 1
    add r6, r6, 1
    cmp r6, 32
    blt smp_square_loop
    ; Logarithmic bytes are exponent << 5 | sign << 4 | mantissa; a larger exponent is
    ; quieter, so raising it every 1024 samples makes the decay.
    li r5, NOISE_ADDR
    movi r6, 0
smp_noise_loop:
    call rng
    andi r1, r1, 31
    mov r2, r6
    shr r2, 10
    shl r2, 5
    or r1, r1, r2
    stb r1, [r5]
    add r5, r5, 1
    add r6, r6, 1
    li r0, NOISE_BYTES
    cmp r6, r0
    bcs smp_noise_loop
    li r5, CHIME_ADDR           ; a square of period 64 between -32 and +31 mantissas
    movi r6, 0
smp_chime_loop:
    mov r1, r6
    shr r1, 10
    shl r1, 5
    tst r6, 32
    beq smp_chime_low
    or r1, r1, 31
smp_chime_low:
    stb r1, [r5]
    add r5, r5, 1
    add r6, r6, 1
    li r0, CHIME_BYTES
    cmp r6, r0
    bcs smp_chime_loop
    pop {r5, r6}
    ret

sound_init:
    movi r1, 0
    stw r1, [SOUND_KEY]         ; a 32-bit write replaces the whole mask: silence after a reset
    stb r1, [SOUND_RATE]        ; factor 1.0: one step per output sample as written
    movi r1, 23
    stb r1, [SOUND_LAST]
    li r1, 0x60
    stw r1, [V_LEAD_VOL]
    ret

; r1 = channel, r2 = sample descriptor, r3 = step, r4 = left volume << 8 | right volume.
; Keying on restarts the channel from the sample's first word.
snd_play:
    push {r5, r6}
    mov r5, r1
    shl r1, 5
    add r6, r1, SOUND
    sth r3, [r6 + SND_STEP]
    ldbu r0, [r2 + 8]
    stb r0, [r6 + SND_FLAGS]
    ldw r0, [r2]
    mov r1, r4
    shr r1, 8
    shl r1, 24
    or r0, r0, r1
    stw r0, [r6 + SND_START]
    ldw r0, [r2 + 4]
    mov r1, r4
    andi r1, r1, 0xFF
    shl r1, 24
    or r0, r0, r1
    stw r0, [r6 + SND_END]
    li r0, 0x8000
    or r0, r0, r5
    sth r0, [SOUND_KEY]
    pop {r5, r6}
    ret

; r1 = channel.
snd_stop:
    sth r1, [SOUND_KEY]
    ret

; One tune step every 8 frames, 32 steps; the lead fades between its notes.
music_update:
    push {r5, r6}
    ldw r5, [V_MUSIC_TICK]
    add r0, r5, 1
    stw r0, [V_MUSIC_TICK]
    ldw r1, [V_LEAD_VOL]
    cmp r1, 0x18
    ble music_faded
    sub r1, r1, 2
    stw r1, [V_LEAD_VOL]
music_faded:
    li r2, SOUND
    stb r1, [r2 + 0x0F]         ; channel 0 volumes: left, and half of it on the right
    shr r1, 1
    stb r1, [r2 + 0x13]
    mov r0, r5
    andi r0, r0, 7
    bne music_done
    mov r6, r5
    shr r6, 3
    andi r6, r6, 31

    li r1, tune_lead
    add r1, r1, r6
    ldbu r1, [r1]
    cmp r1, 0xFE
    beq music_bass
    cmp r1, 0xFF
    beq music_lead_off
    shl r1, 1
    li r0, lead_steps
    add r1, r1, r0
    ldhu r3, [r1]
    movi r1, 0
    li r2, smp_sine
    li r4, 0x6030
    call snd_play
    li r1, 0x60
    stw r1, [V_LEAD_VOL]
    bra music_bass
music_lead_off:
    movi r1, 0
    call snd_stop

music_bass:
    li r1, tune_bass
    add r1, r1, r6
    ldbu r1, [r1]
    cmp r1, 0xFE
    beq music_drum
    cmp r1, 0xFF
    beq music_bass_off
    shl r1, 1
    li r0, bass_steps
    add r1, r1, r0
    ldhu r3, [r1]
    movi r1, 1
    li r2, smp_saw
    li r4, 0x2848
    call snd_play
    bra music_drum
music_bass_off:
    movi r1, 1
    call snd_stop

music_drum:
    li r1, tune_drums
    add r1, r1, r6
    ldbu r1, [r1]
    cmp r1, 0
    beq music_done
    sub r1, r1, 1
    shl r1, 2
    li r0, drum_kinds
    add r0, r0, r1
    mov r1, r0
    ldhu r3, [r1]               ; step
    ldhu r4, [r1 + 2]           ; volumes
    movi r1, 2
    li r2, smp_noise
    call snd_play
music_done:
    pop {r5, r6}
    ret

; Sample descriptors: start word, end word, flags.
    .align 4
smp_sine:
    .word SINE_W, SINE_W + SINE_WORDS - 1
    .byte SND_LOOP, 0, 0, 0
smp_saw:
    .word SAW_W, SAW_W + 127
    .byte SND_LOOP | SND_LIN8, 0, 0, 0
smp_square:
    .word SQUARE_W, SQUARE_W + 15
    .byte SND_LOOP | SND_LIN8, 0, 0, 0
smp_noise:
    .word NOISE_W, NOISE_W + NOISE_BYTES / 2 - 1
    .byte SND_LOG8, 0, 0, 0
smp_chime:
    .word CHIME_W, CHIME_W + CHIME_BYTES / 2 - 1
    .byte SND_LOG8, 0, 0, 0

; Drum kinds 1-3: step (8-bit samples play one byte per 0x200), left << 8 | right volume.
drum_kinds:
    .half 0x0C0, 0x6060         ; 1: low thump
    .half 0x380, 0x1830         ; 2: hi-hat, to the right
    .half 0x200, 0x4838         ; 3: snare

; Lead: semitones from A2 (24 = A4), 0xFE holds, 0xFF stops. Bass: semitones from A1.
tune_lead:
    .byte 24, 0xFE, 27, 0xFE, 29, 0xFE, 31, 0xFE, 34, 0xFE, 31, 0xFE, 29, 27, 24, 0xFE
    .byte 22, 0xFE, 24, 0xFE, 27, 0xFE, 24, 0xFE, 31, 0xFE, 29, 0xFE, 27, 0xFE, 24, 0xFF
tune_bass:
    .byte 12, 0xFE, 12, 24, 15, 0xFE, 15, 27, 17, 0xFE, 17, 29, 19, 0xFE, 10, 22
    .byte 12, 0xFE, 12, 24, 15, 0xFE, 15, 27, 19, 0xFE, 19, 31, 12, 0xFE, 24, 0xFF
tune_drums:
    .byte 1, 0, 2, 0, 3, 0, 2, 0, 1, 0, 2, 1, 3, 0, 2, 2
    .byte 1, 0, 2, 0, 3, 0, 2, 0, 1, 1, 2, 0, 3, 2, 3, 3
    .align 2
