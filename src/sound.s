; The sound engine (util.bin): sound requests from the interpreter, effect
; scripts and tone records on the console's second pulse, triangle and noise,
; DPCM samples on the DMC, and the frame update the NMI runs while snd_active
; is set. The music player (music.s) shares the frame update and the lock.
;
; Voices. One pulse (the console's second, $4004, which the music hands over
; while an effect sounds there), the triangle and the noise; each remembers
; the game channel (0-3) whose request started it, so that a request of
; volume 0 stops what its channel started. Volumes are kept in 1/16 steps
; (p_vol, n_vol: 16 x the register value), timers as 11-bit values.
;
; Requests run in the main thread with snd_lock set; the NMI's update skips
; a frame in which it finds the lock set (the music catches up by the frame
; counter). A request runs the items of a script up to its first wait at
; once; the NMI writes the voices to the APU, moves them on by one frame, and
; then counts down the running script's wait, running its next items at 0:
; frame f of a sound is what the NMI after its request writes f frames on.

.include "hw.inc"
.include "memmap.inc"
.include "tables.inc"
.include "sound.inc"
.include "music.inc"

.segment "UTIL"

SFX_PULSE = $4004       ; the console pulse the effects take over
V_PULSE = 0
V_TRI   = 1
V_NOISE = 2
V_DMC   = 3

;; snd_init: channels on, sweeps off (so that low notes are not muted),
;; everything silent. From util_init.
.proc snd_init
    lda #$0F
    sta $4015
    lda #$03
    sta $5015
    lda #$08
    sta $4001
    sta $4005
    lda #$80
    sta $4008
    lda #$30
    sta $4000
    sta $4004
    sta $400C
    sta $5000
    sta $5004
    rts
.endproc

;; snd_request: a sound request from the interpreter, u_arg = resource high,
;; low, pitch, volume, channel (0-3). Maps the directory at $A000 while it
;; looks the resource up and restores the mapping. Trashes A, X, Y, t0-t7.
.proc snd_request
    lda snd_reqs
    and #3
    asl a
    asl a
    tax
    stx snd_logi
    lda u_arg + 1
    sta snd_log,x
    lda u_arg + 2
    sta snd_log + 1,x
    lda u_arg + 3
    sta snd_log + 2,x
    lda u_arg
    cmp #1                      ; carry: above 255
    ror a
    and #$80
    ora u_arg + 4
    sta snd_log + 3,x
    inc snd_reqs
    bne :+
    inc snd_reqs + 1
:   lda u_arg                   ; resources above 255 are ignored
    beq :+
    rts
:   inc snd_lock
    lda sh_5115
    pha
    lda #DIR_BANK
    sta sh_5115
    sta MMC5_PRG_A000
    jsr request
    pla
    sta sh_5115
    sta MMC5_PRG_A000
    dec snd_lock
    rts
.endproc

; t0 = volume, t1 = resource, t2 = pitch, t3 = channel; t4/t5 table pointer.
.proc request
    lda snd_clk                 ; the sound's frame 0 is the next update's
    sta cx_base
    lda u_arg + 1
    sta t1
    lda u_arg + 2
    sta t2
    lda u_arg + 4
    and #3
    sta t3
    lda u_arg + 3
    sta t0
    bne play
    ; Volume 0: stop what the channel started.
    ldx #V_NOISE
:   lda v_ch,x
    cmp t3
    bne :+
    lda #0
    sta v_len,x
:   dex
    bpl :--
    lda scr_on
    beq :+
    lda scr_ch
    cmp t3
    bne :+
    lda #0
    sta scr_on
:   lda v_ch + V_DMC
    cmp t3
    bne :+
    lda #$0F                    ; the DMC off
    sta $4015
    lda #$FF
    sta v_ch + V_DMC
:   jmp taken

play:
    cmp #4
    bcs :+
    jmp synth
:
    ; A DPCM sample of the resource?
    lda DIR + DIR_DPCM
    sta t4
    lda DIR + DIR_DPCM + 1
    sta t5
    jsr find
    bcc :+
    jmp synth
:   ldy #4                      ; flags and rate
    lda (t4),y
    and #$0F
    sta t6
    ldx t2                      ; the pitch shifts the rate: -2 .. +2
    ldy #$FE
    cpx #12
    bcc :+
    iny
    cpx #17
    bcc :+
    iny
    cpx #24
    bcc :+
    iny
    cpx #29
    bcc :+
    iny
:   tya
    clc
    adc t6
    bpl :+                      ; below 0: 0
    lda #0
:   cmp #16
    bcc :+
    lda #15
:   sta t6
    lsr c_util                  ; the sample's bank at $C000, not poly_c's
    ldy #1
    lda (t4),y
    ora #$80
    sta MMC5_PRG_C000
    lda #$0F                    ; stop a sample that plays
    sta $4015
    lda t6
    sta $4010
    lda #64
    sta $4011
    iny
    lda (t4),y
    sta $4012
    iny
    lda (t4),y
    sta $4013
    lda #$1F
    sta $4015
    lda t3
    sta v_ch + V_DMC
    iny
    lda (t4),y
    bpl :+
    jmp taken                   ; the sample alone
:   and #$40
    beq synth
    lda t0
    cmp #8
    bcc synth
    lsr t0
synth:
    ; The synthesised sound: a tone record or a script.
    lda DIR + DIR_SOUND
    sta t4
    lda DIR + DIR_SOUND + 1
    sta t5
    jsr find
    bcc :+
    rts                         ; none (a sample may play: counted then)
:   ldy #2
    lda (t4),y
    bpl tone
    jmp script
tone:
    jmp tone_record
.endproc

;; find: the 5-byte entry of resource t1 in the table at t4/t5 (ended by
;; $FF): carry clear and t4/t5 at the entry, or carry set.
.proc find
    ldy #0
l:  lda (t4),y
    cmp #$FF
    beq no
    cmp t1
    beq yes
    lda t4
    clc
    adc #5
    sta t4
    bcc l
    inc t5
    bne l
no: sec
    rts
yes:
    clc
    rts
.endproc

;; tone_record: the entry at t4 (bytes 1-4: pitch byte, length, step, voice,
;; shape and volume), volume t0, pitch t2, channel t3.
.proc tone_record
    ldy #4
    lda (t4),y
    and #$0F
    sta MMC5_MUL_A
    lda t0
    cmp #64
    bcc :+
    lda #63
:   sta MMC5_MUL_B
    lda MMC5_MUL_A              ; (volume x nibble) >> 6
    sta t6
    lda MMC5_MUL_B
    asl t6
    rol a
    asl t6
    rol a
    sta t6
    lda (t4),y                  ; shape 3 halves it
    and #$30
    cmp #$30
    bne :+
    lsr t6
:   lda t6
    cmp #12
    bcc :+
    lda #11
:   sta t6                      ; level
    tax
    beq none
    ldy #2
    lda (t4),y
    beq none                    ; no length
    ; The note index: clamp(min(pitch, 39) + pitch byte - 32, 0, 71).
    lda t2
    cmp #40
    bcc :+
    lda #39
:   sta cx_p
    dey
    lda (t4),y
    jsr note_index
    sta t7
    ldy #4
    lda (t4),y
    cmp #$C0
    bcc pulse
    lda t6
    cmp #3
    bcc low
    ; The triangle, unless another channel's louder sound holds it.
    lda v_len + V_TRI
    beq :+
    lda v_ch + V_TRI
    cmp t3
    beq :+
    lda t6
    cmp t_lvl
    bcc none
:   ldx t7
    lda sfx_tlo,x
    sta v_tlo + V_TRI
    lda sfx_thi,x
    sta v_thi + V_TRI
    ldy #3
    lda (t4),y
    sta v_step + V_TRI
    dey
    lda (t4),y
    sta v_len + V_TRI
    lda t3
    sta v_ch + V_TRI
    lda t6
    sta t_lvl
    jmp taken
none:
    rts
low:
    ; A quiet triangle sound: a pulse an octave lower, duty 2.
    lda t7
    sec
    sbc #12
    bcs :+
    lda #0
:   sta t7
    lda #$80
    bne start
pulse:
    and #$C0
start:
    ora #$30
    sta t1                      ; control
    ; Unless another channel's louder sound holds the pulse.
    lda v_len + V_PULSE
    beq :+
    lda v_ch + V_PULSE
    cmp t3
    beq :+
    lda p_vol
    lsr a
    lsr a
    lsr a
    lsr a
    cmp t6
    beq :+
    bcs none
:   ; Decrement ((level x 16) x sfx_rcp[length]) >> 8, by the shape.
    ldy #2
    lda (t4),y
    ldx #0
    cmp #33
    bcs :+
    tax
    lda sfx_rcp,x
    tax
:   stx MMC5_MUL_A
    lda t6
    asl a
    asl a
    asl a
    asl a
    sta p_vol
    sta MMC5_MUL_B
    lda MMC5_MUL_B              ; the product's high byte
    tax
    ldy #4
    lda (t4),y
    and #$30
    bne :+
    txa                         ; shape 0: twice, at most 255
    asl a
    bcc d_ok
    lda #$FF
    bne d_ok
:   cmp #$20
    bne :+
    txa                         ; shape 2: half
    lsr a
    jmp d_ok
:   txa                         ; shapes 1 and 3: at least 1
    bne d_ok
    lda #1
d_ok:
    sta p_vstep
    lda t1
    sta p_ctrl
    ldx t7
    lda sfx_tlo,x
    sta v_tlo + V_PULSE
    lda sfx_thi,x
    sta v_thi + V_PULSE
    ldy #3
    lda (t4),y
    sta v_step + V_PULSE
    dey
    lda (t4),y
    sta v_len + V_PULSE
    lda t3
    sta v_ch + V_PULSE
    lda cx_base
    sta p_base
    lda #$FF
    sta p_hiw
    ; fall through
.endproc

;; taken: a request that started or stopped something.
.proc taken
    inc snd_taken
    bne :+
    inc snd_taken + 1
:   ldx snd_logi
    lda snd_log + 3,x
    ora #$40
    sta snd_log + 3,x
    lda #1
    sta snd_active
    rts
.endproc

;; script: the entry at t4 (mode byte 2, address bytes 3-4 in the
;; directory), volume t0, pitch t2, channel t3.
.proc script
    lda t0
    cmp #64
    bcc :+
    lda #63
:   lsr a
    lsr a
    tax
    lda curve,x
    bne :+
    rts                         ; silent
:   sta cx_s
    lda t2
    cmp #40
    bcc :+
    lda #39
:   sta cx_p
    lda t3
    sta cx_ch
    ldy #3
    lda (t4),y
    sta snd_ptr
    iny
    lda (t4),y
    sta snd_ptr + 1
    ldy #2
    lda (t4),y
    and #$40
    beq running
    ; Run to its end at once, beside the running script.
:   jsr run_items
    bne :-                      ; (such scripts have no waits)
    jmp taken
running:
    ; It becomes the running script unless another channel's louder one runs.
    lda scr_on
    beq :+
    lda scr_ch
    cmp t3
    beq :+
    lda cx_s
    cmp scr_s
    bcs :+
    rts
:   lda #0
    sta scr_on
    jsr run_items
    beq :+
    sta scr_wait
    lda snd_ptr
    sta scr_pos
    lda snd_ptr + 1
    sta scr_pos + 1
    lda cx_p
    sta scr_p
    lda cx_s
    sta scr_s
    lda cx_ch
    sta scr_ch
    lda cx_base
    sta scr_base
    lda #1
    sta scr_on
:   jmp taken
.endproc

; Script volume by game volume / 4.
curve:
    .byte 0, 3, 5, 7, 8, 9, 10, 11, 11, 12, 13, 13, 14, 14, 15, 15

;; note_index: A = pitch byte; returns clamp(cx_p + A - 32, 0, 71) in A.
;; Keeps X and Y; trashes snd_t.
.proc note_index
    clc
    adc cx_p
    sta snd_t
    lda #0
    adc #0
    sta snd_t + 1
    lda snd_t
    sec
    sbc #32
    sta snd_t
    lda snd_t + 1
    sbc #0
    bcc zero                    ; below 0
    bne top
    lda snd_t
    cmp #72
    bcs top
    rts
zero:
    lda #0
    rts
top:
    lda #71
    rts
.endproc

;; run_items: runs the script items at snd_ptr (directory mapped at $A000)
;; in the context cx_* until a wait or the end. Returns the wait's frames in
;; A (Z clear) with snd_ptr after it, or 0 (Z set) at the end.
.proc run_items
    ldy #0
    lda (snd_ptr),y
    beq done
    bmi item
    inc snd_ptr                 ; a wait
    bne :+
    inc snd_ptr + 1
:   tax
    rts
done:
    rts
item:
    cmp #$88
    bcs stop                    ; not an item: the script ends
    and #7
    tax
    ; Operands into snd_arg, snd_ptr past the item.
    lda operands,x
    sta snd_t
:   cpy snd_t
    beq :+
    iny
    lda (snd_ptr),y
    sta snd_arg - 1,y
    jmp :-
:   iny
    tya
    clc
    adc snd_ptr
    sta snd_ptr
    bcc :+
    inc snd_ptr + 1
:   lda handler_hi,x
    pha
    lda handler_lo,x
    pha
    rts                         ; to the handler, which returns to ...
stop:
    lda #0
    rts
operands:
    .byte 3, 6, 6, 4, 1, 2, 2, 2
handler_lo:
    .lobytes it_tri - 1, it_noise - 1, it_pulse - 1, it_noise_set - 1
    .lobytes it_tri_step - 1, it_pulse_step - 1, it_noise_vol - 1, it_pulse_vol - 1
handler_hi:
    .hibytes it_tri - 1, it_noise - 1, it_pulse - 1, it_noise_set - 1
    .hibytes it_tri_step - 1, it_pulse_step - 1, it_noise_vol - 1, it_pulse_vol - 1
.endproc
; The handlers end by jumping back to the item loop.
run_next = run_items

; $80 pitch, length, pitch step: the triangle (when the script is audible).
.proc it_tri
    lda cx_s
    beq :+
    lda snd_arg + 1
    beq :+
    sta v_len + V_TRI
    lda snd_arg + 2
    sta v_step + V_TRI
    lda cx_ch
    sta v_ch + V_TRI
    lda cx_s
    sta t_lvl
    lda snd_arg
    ldx #V_TRI
    jsr set_timer
:   jmp run_next
.endproc

;; set_timer: voice X's timer from pitch byte A at the context's pitch.
.proc set_timer
    jsr note_index
    tay
    lda sfx_tlo,y
    sta v_tlo,x
    lda sfx_thi,y
    sta v_thi,x
    rts
.endproc

; $81 period, period step, flags, length, volume, volume step: the noise.
.proc it_noise
    lda #0
    sta v_len + V_NOISE
    lda snd_arg + 4
    jsr level
    beq :+
    ldx snd_arg + 3
    beq :+
    stx v_len + V_NOISE
    sta n_vol
    lda snd_arg
    sta n_per
    lda snd_arg + 1
    sta v_step + V_NOISE
    lda snd_arg + 2
    and #$80
    sta n_mode
    lda snd_arg + 5
    sta n_vstep
    lda cx_ch
    sta v_ch + V_NOISE
:   jmp run_next
.endproc

; $82 pitch, length, pitch step, control, volume, volume step: the pulse.
.proc it_pulse
    lda #0
    sta v_len + V_PULSE
    lda snd_arg + 4
    jsr level
    beq :+
    ldx snd_arg + 1
    beq :+
    stx v_len + V_PULSE
    sta p_vol
    lda snd_arg + 2
    sta v_step + V_PULSE
    lda snd_arg + 3
    sta p_ctrl
    lda snd_arg + 5
    sta p_vstep
    lda cx_ch
    sta v_ch + V_PULSE
    lda cx_base
    sta p_base
    lda #$FF
    sta p_hiw
    lda snd_arg
    ldx #V_PULSE
    jsr set_timer
:   jmp run_next
.endproc

; $83 mode ($FF keeps), period ($FF keeps), period step, volume step.
.proc it_noise_set
    lda snd_arg
    cmp #$FF
    beq :+
    and #$80
    sta n_mode
:   lda snd_arg + 1
    cmp #$FF
    beq :+
    sta n_per
:   lda snd_arg + 2
    sta v_step + V_NOISE
    lda snd_arg + 3
    sta n_vstep
    jmp run_next
.endproc

; $84 triangle pitch step.
.proc it_tri_step
    lda snd_arg
    sta v_step + V_TRI
    jmp run_next
.endproc

; $85 pulse pitch step, volume step.
.proc it_pulse_step
    lda snd_arg
    sta v_step + V_PULSE
    lda snd_arg + 1
    sta p_vstep
    jmp run_next
.endproc

; $86 noise volume, volume step.
.proc it_noise_vol
    lda snd_arg
    jsr level
    sta n_vol
    lda snd_arg + 1
    sta n_vstep
    jmp run_next
.endproc

; $87 pulse volume, volume step.
.proc it_pulse_vol
    lda snd_arg
    jsr level
    sta p_vol
    lda snd_arg + 1
    sta p_vstep
    jmp run_next
.endproc

;; level: a voice's volume x 16 from volume operand A and the script volume:
;; for each of the operand's four low bits, lowest first, add cx_s when set
;; and halve; add back the bit the last halving dropped; at most 15. That is
;; (operand & 15) x cx_s / 16 rounded. Z set for level 0. Trashes snd_t.
.proc level
    sta snd_t
    lda #0
    ldy #4
l:  lsr snd_t
    bcc :+
    clc
    adc cx_s
:   lsr a
    dey
    bne l
    adc #0
    cmp #16
    bcc :+
    lda #15
:   asl a
    asl a
    asl a
    asl a
    rts
.endproc

;; snd_stop_sfx: silences every effect voice (the NMI hands the pulse back
;; to the music) and stops the DMC; the music plays on. Trashes A; keeps X, Y.
.proc snd_stop_sfx
    inc snd_lock
    lda #0
    sta v_len + V_PULSE
    sta v_len + V_TRI
    sta v_len + V_NOISE
    sta scr_on
    lda #$0F
    sta $4015
    dec snd_lock
    rts
.endproc

;; snd_stop_all: stops the music and the effects. Trashes A; keeps X, Y.
.proc snd_stop_all
    inc snd_lock
    txa
    pha
    jsr snd_stop_sfx
    jsr mus_stop
    pla
    tax
    dec snd_lock
    rts
.endproc

;; snd_frame: one frame of sound, from the NMI while snd_active is set
;; (util.bin mapped at $8000; the NMI's own registers saved). Writes the
;; effect voices, moves them on, runs the running script's next items when
;; its wait ends, then plays the music's rows due; clears snd_active when
;; nothing plays any more. Leaves $A000 as sh_5115 says. Cycles: memmap.inc.
;; Trashes A, X, Y, snd_ptr, snd_reg, snd_t (never the main thread's t0-t7).
.proc snd_frame
    lda snd_lock
    beq :+
    rts
:   jsr write_voices
    jsr advance
    inc snd_clk
    lda scr_on
    beq music
    dec scr_wait
    bne music
    lda #DIR_BANK
    sta MMC5_PRG_A000
    lda scr_p
    sta cx_p
    lda scr_s
    sta cx_s
    lda scr_ch
    sta cx_ch
    lda scr_base
    sta cx_base
    lda scr_pos
    sta snd_ptr
    lda scr_pos + 1
    sta snd_ptr + 1
    jsr run_items
    bne :+
    sta scr_on                  ; the end
    beq music
:   sta scr_wait
    lda snd_ptr
    sta scr_pos
    lda snd_ptr + 1
    sta scr_pos + 1
music:
    jsr mus_frame
    lda sh_5115
    sta MMC5_PRG_A000
    ; Anything left to play?
    lda mus_on
    ora scr_on
    ora v_len + V_PULSE
    ora v_len + V_TRI
    ora v_len + V_NOISE
    ora p_own
    ora t_on
    ora n_on
    bne :+
    sta snd_active
:   rts
.endproc

;; write_voices: the effect voices' registers; a pulse that has ended goes
;; back to the music's settings, a triangle or noise that has ended is
;; silenced.
.proc write_voices
    lda v_len + V_PULSE
    beq p_off
    lda p_ctrl
    and #$F0
    sta snd_t
    lda p_vol
    lsr a
    lsr a
    lsr a
    lsr a
    ora snd_t
    sta SFX_PULSE
    ; Wobble on the timer's low byte, by the frames since the request.
    lda snd_clk
    sec
    sbc p_base
    sta snd_t
    lda p_ctrl
    and #6
    tax
    lda #0
    cpx #2
    bne :+
    lda snd_t
    and #2
    beq w
    lda #3
    bne w
:   cpx #4
    bne :+
    lda snd_t
    and #2
    beq w
    lda #12
    bne w
:   cpx #6
    bne w
    lda snd_t
    and #1
    beq w
    lda #$16
w:  clc
    adc v_tlo + V_PULSE
    sta SFX_PULSE + 2
    lda #$08
    sta SFX_PULSE + 1
    lda v_thi + V_PULSE
    cmp p_hiw
    beq :+
    sta p_hiw
    ora #$08
    sta SFX_PULSE + 3
:   lda #1
    sta p_own
    bne tri
p_off:
    lda p_own
    beq tri
    lda #0
    sta p_own
    jsr mus_restore

tri:
    lda v_len + V_TRI
    beq t_off
    lda #$FF
    sta $4008
    lda v_tlo + V_TRI
    sta $400A
    lda v_thi + V_TRI
    ora #$08
    sta $400B
    sta t_on
    bne noise
t_off:
    lda t_on
    beq noise
    lda #$80
    sta $4008
    lda #0
    sta t_on

noise:
    lda v_len + V_NOISE
    beq n_off
    lda n_vol
    lsr a
    lsr a
    lsr a
    lsr a
    ora #$30
    sta $400C
    lda n_per
    lsr a
    lsr a
    lsr a
    lsr a
    ora n_mode
    sta $400E
    lda n_on
    bne :+
    lda #$08
    sta $400F
    sta n_on
:   rts
n_off:
    lda n_on
    beq :+
    lda #$30
    sta $400C
    lda #0
    sta n_on
:   rts
.endproc

;; advance: one frame on: lengths count down, timers move by their steps
;; (kept within 8-$7FF), volumes by theirs (kept within 0-255 in 1/16
;; steps), the noise period by its step (within 0-255).
.proc advance
    ldx #V_PULSE
    lda v_len + V_PULSE
    beq tri
    dec v_len + V_PULSE
    jsr step_timer
    lda p_ctrl
    lsr a
    bcs signed
    lda p_vol                   ; an unsigned decrement
    sec
    sbc p_vstep
    bcs :+
    lda #0
:   sta p_vol
    jmp tri
signed:
    lda p_vol
    ldy p_vstep
    jsr add_clamp
    sta p_vol
tri:
    ldx #V_TRI
    lda v_len + V_TRI
    beq noise
    dec v_len + V_TRI
    jsr step_timer
noise:
    lda v_len + V_NOISE
    beq done
    dec v_len + V_NOISE
    lda n_per
    ldy v_step + V_NOISE
    jsr add_clamp
    sta n_per
    lda n_vol
    ldy n_vstep
    jsr add_clamp
    sta n_vol
done:
    rts
.endproc

;; add_clamp: A + signed Y, kept within 0-255.
.proc add_clamp
    sty snd_t
    clc
    adc snd_t
    cpy #$80
    bcs neg                     ; (cpy leaves A)
    ; positive step: the carry of the addition is lost by cpy: test again
    cmp snd_t
    bcs ok                      ; no wrap: the sum is at least the step
    lda #$FF
    rts
neg:
    cmp snd_t                   ; wrapped back below the step's byte: no borrow
    bcc ok
    lda #0
    rts
ok: rts
.endproc

;; step_timer: voice X's timer plus its signed step, kept within 8-$7FF.
.proc step_timer
    lda v_step,x
    and #$80
    beq :+
    lda #$FF
:   sta snd_t                   ; the step's sign
    lda v_tlo,x
    clc
    adc v_step,x
    sta v_tlo,x
    lda v_thi,x
    adc snd_t
    bmi low
    cmp #8
    bcs high
    sta v_thi,x
    tay
    bne ok
    lda v_tlo,x
    cmp #8
    bcs ok
low:
    lda #8
    sta v_tlo,x
    lda #0
    sta v_thi,x
    rts
high:
    lda #$FF
    sta v_tlo,x
    lda #7
    sta v_thi,x
ok: rts
.endproc

; Note timers by index and volume-step reciprocals by length (buildruntime).
    .include "gen/sfxtables.inc"
