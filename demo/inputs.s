; The controls and the serial clock.

; Reads the five input ports, keeps which of the 40 controls are held (port-table order,
; active low) and starts or stops each control's sound on its edges.
read_inputs:
    push {r5, r6}
    li r1, INPUT_PORTS
    ldbu r2, [r1 + 0]
    stb r2, [V_PORTS + 0]
    ldbu r2, [r1 + 2]
    stb r2, [V_PORTS + 1]
    ldbu r2, [r1 + 4]
    stb r2, [V_PORTS + 2]
    ldbu r2, [r1 + 6]
    stb r2, [V_PORTS + 3]
    ldbu r2, [r1 + 10]
    stb r2, [V_PORTS + 4]
    movi r5, 0
inputs_loop:
    mov r6, r5
    shl r6, 3
    li r0, controls
    add r6, r6, r0
    ldbu r1, [r6 + 0]           ; port
    li r0, V_PORTS
    add r1, r1, r0
    ldbu r1, [r1]
    ldbu r2, [r6 + 1]           ; mask
    movi r3, 0
    tst r1, r2
    bne inputs_released
    movi r3, 1
inputs_released:
    li r4, V_HELD
    add r4, r4, r5
    ldbu r2, [r4]
    stb r3, [r4]
    li r4, V_PREV
    add r4, r4, r5
    stb r2, [r4]
    cmp r3, r2
    beq inputs_next
    cmp r3, 0
    beq inputs_release
    ldw r1, [V_PRESSES]
    add r1, r1, 1
    stw r1, [V_PRESSES]
    ldbu r1, [r6 + 4]           ; channel
    ldhu r3, [r6 + 6]           ; step
    li r4, 0x7040               ; odd channels lean right, even ones left
    tst r1, 1
    beq inputs_pan
    li r4, 0x4070
inputs_pan:
    li r2, smp_square
    ldbu r0, [r6 + 5]           ; kind: 0 a tone while held, 1 a chime
    cmp r0, 0
    beq inputs_play
    li r2, smp_chime
inputs_play:
    call snd_play
    bra inputs_next
inputs_release:
    ldbu r0, [r6 + 5]
    cmp r0, 0
    bne inputs_next
    ldbu r1, [r6 + 4]
    call snd_stop
inputs_next:
    add r5, r5, 1
    cmp r5, 40
    blt inputs_loop
    pop {r5, r6}
    ret

; Serial clock: seconds, minutes, hours, day, month, weekday, year into V_CLOCK.
read_clock:
    push {r5, r6}
    li r5, clock_commands
    li r6, V_CLOCK
read_clock_loop:
    ldbu r1, [r5]
    cmp r1, 0
    beq read_clock_done
    call rtc_read
    stb r1, [r6]
    add r5, r5, 1
    add r6, r6, 1
    bra read_clock_loop
read_clock_done:
    pop {r5, r6}
    ret

; r1 = command -> r1 = the byte the clock sends back. The command goes out least
; significant bit first on data-in (PioOut bit 28), one rising edge of bit 25 per bit,
; with chip enable (bit 24) high; each further edge brings one answer bit to PioIn bit 28.
rtc_read:
    push {r5, r6}
    li r5, PIO_OUT
    movi r0, 0
    stw r0, [r5]                ; chip enable low: the transfer starts over
    movi r6, 8
rtc_command:
    mov r2, r1
    andi r2, r2, 1
    shl r2, 28
    li r3, 0x01000000
    or r2, r2, r3
    stw r2, [r5]
    li r3, 0x02000000
    or r2, r2, r3
    stw r2, [r5]
    shr r1, 1
    sub r6, r6, 1
    bne rtc_command
    movi r1, 0
    movi r6, 0
rtc_answer:
    ldw r2, [r5 + 4]            ; PioIn
    shr r2, 28
    andi r2, r2, 1
    shl r2, r6
    or r1, r1, r2
    add r6, r6, 1
    cmp r6, 8
    beq rtc_done
    li r2, 0x01000000
    stw r2, [r5]
    li r2, 0x03000000
    stw r2, [r5]
    bra rtc_answer
rtc_done:
    movi r0, 0
    stw r0, [r5]
    pop {r5, r6}
    ret
