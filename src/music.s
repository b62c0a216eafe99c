; The music player (util.bin): the converter's note stream on four square
; waves, the MMC5's two pulses ($5000, $5004) for channels 0 and 1 and the
; console's two ($4000, $4004) for channels 2 and 3; an effect that holds the
; console's second pulse keeps channel 3 off it until it hands it back.
;
; The stream (one 8 KB bank at $A000): order count, row length in 1/256
; frames, order list, pattern addresses, then per pattern 64 rows of a header
; (bit c: channel c has an event; bit 4: a mark word follows) and the events
; in channel order: $40 note off, $80 | volume, or volume then period.
;
; Timing follows the game's own music clock: a start (or a restart at an
; order position) plays its first row one row length later; a row plays when
; a whole row length has gone by, so every row counts from the last. Rows
; run in real time from the NMI, by the frame counter, so frames the NMI
; missed are made up (at most MUS_ROWS rows a frame). A mark reaches game
; variable $F4 at the end of the game frame in which its row played
; (frame_end), so that every thread of one game frame sees the same value.

.include "hw.inc"
.include "memmap.inc"
.include "tables.inc"
.include "sound.inc"
.include "music.inc"

MUS_ROWS = 4            ; rows one frame plays at most

.segment "UTIL"

;; mus_request: the music instruction, u_arg = resource (high, low), delay
;; (high, low), order position. Resource 0 with delay 0 stops the music;
;; resource 0 with another delay changes the row length of the music that
;; plays; another resource starts its stream at the position (delay 0: the
;; stream's own row length), or stops the music when the directory's music
;; table does not have it. Trashes A, X, Y, t0-t7.
.proc mus_request
    inc snd_lock
    lda u_arg
    ora u_arg + 1
    beq :+
    jmp start
:   lda u_arg + 2
    ora u_arg + 3
    bne delay
    jsr mus_stop
    jmp done
delay:
    lda mus_on
    beq :+
    jsr row_length
:   jmp done
start:
    lda sh_5115
    pha
    lda #DIR_BANK
    sta sh_5115
    sta MMC5_PRG_A000
    lda DIR + DIR_MUSIC
    sta t4
    lda DIR + DIR_MUSIC + 1
    sta t5
    ldy #0
find:
    lda (t4),y
    iny
    and (t4),y
    cmp #$FF
    beq none
    dey
    lda (t4),y
    cmp u_arg + 1
    bne :+
    iny
    lda (t4),y
    dey
    cmp u_arg
    beq found
:   lda t4
    clc
    adc #3
    sta t4
    bcc find
    inc t5
    bne find
none:
    jsr mus_stop
    jmp back
found:
    jsr mus_stop                ; the old music's notes end
    ldy #2
    lda (t4),y
    ora #$80
    sta mus_bank
    sta sh_5115
    sta MMC5_PRG_A000
    lda $A000
    sta mus_n
    lda u_arg + 2
    ora u_arg + 3
    beq :+
    jsr row_length
    jmp :++
:   lda $A001
    sta mus_len
    lda $A002
    sta mus_len + 1
:   lda u_arg + 4
    sta mus_order
    lda #0
    sta mus_row
    sta mus_acc
    sta mus_acc + 1
    lda #0
    sta mus_frames
    sta mus_frames + 1
    ldx frames                  ; the first update counts a whole frame
    dex
    stx mus_seen
    lda #1
    sta mus_on
    sta snd_active
back:
    pla
    sta sh_5115
    sta MMC5_PRG_A000
done:
    dec snd_lock
    rts
.endproc

;; row_length: mus_len from the delay in u_arg + 2 (high), + 3 (low):
;; delay x 60 / 7050 x 60 / 1000 x 256 = delay x 0.130723, as
;; (delay x 8567 + 32768) >> 16 (the MMC5 multiplier, main thread only).
.proc row_length
    K = 8567
    lda u_arg + 3               ; low x low: only its high byte counts
    sta MMC5_MUL_A
    lda #<K
    sta MMC5_MUL_B
    lda MMC5_MUL_B
    clc
    adc #$80                    ; rounding
    sta t0
    lda #0
    sta t1                      ; byte 2
    sta t2                      ; byte 3
    rol t1
    lda #>K                     ; low x high
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc t0
    sta t0
    lda MMC5_MUL_B
    adc t1
    sta t1
    bcc :+
    inc t2
:   lda u_arg + 2               ; high x low
    sta MMC5_MUL_A
    lda #<K
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc t0
    lda MMC5_MUL_B
    adc t1
    sta t1
    bcc :+
    inc t2
:   lda #>K                     ; high x high
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc t1
    sta mus_len
    lda MMC5_MUL_B
    adc t2
    sta mus_len + 1
    ora mus_len                 ; at least 1
    bne :+
    inc mus_len
:   rts
.endproc

;; mus_stop: no music; its four channels silent.
.proc mus_stop
    lda #0
    sta mus_on
    ldx #3
:   lda #0
    sta m_vol,x
    lda #$FF
    sta m_hiw,x
    jsr mus_write
    dex
    bpl :-
    rts
.endproc

;; mus_restore: channel 3's settings back on its pulse, after an effect.
.proc mus_restore
    ldx #3
    lda #$FF
    sta m_hiw,x
    ; fall through
.endproc

;; mus_write: channel X's volume and period to its registers (not channel 3
;; while an effect holds its pulse); the period's high bits only when they
;; changed, since writing them restarts the wave. Keeps X and Y.
.proc mus_write
    cpx #3
    bne :+
    lda p_own
    bne done
:   lda reg_lo,x
    sta snd_reg
    lda reg_hi,x
    sta snd_reg + 1
    sty snd_t
    ldy #0
    lda m_vol,x
    lsr a
    lsr a
    ora #$B0                    ; duty 2, constant volume, no length count
    sta (snd_reg),y
    ldy #2
    lda m_lo,x
    sta (snd_reg),y
    lda m_hi,x
    cmp m_hiw,x
    beq :+
    sta m_hiw,x
    ora #$08
    iny
    sta (snd_reg),y
:   ldy snd_t
done:
    rts
reg_lo: .byte $00, $04, $00, $04
reg_hi: .byte $50, $50, $40, $40
.endproc

;; pair_phase: after channel X started a note, the other pulse of its chip
;; (channels 0 and 1 on the MMC5, 2 and 3 on the console) starts its wave
;; again too when it sounds the same period: the two then play in phase and
;; add up, as two channels of the original playing one note are both heard.
;; Out of phase, two square waves of one period cancel, as much as wholly
;; when half a period apart. Keeps X and Y; trashes A, snd_t.
.proc pair_phase
    txa
    pha                         ; the note's channel
    tya
    pha
    tsx
    lda $0102,x
    tay                         ; Y: the note's channel
    eor #1
    tax                         ; X: its pair
    lda m_vol,x
    beq done
    lda m_lo,x
    cmp m_lo,y
    bne done
    lda m_hi,x
    cmp m_hi,y
    bne done
    cpy #3                      ; channel 3 kept off its pulse by an effect
    bne :+
    lda p_own
    bne done
:   lda #$FF
    sta m_hiw,x
    jsr mus_write               ; keeps X, Y
done:
    pla
    tay
    pla
    tax
    rts
.endproc

;; mus_frame: the rows due since the last update (NMI). Maps the stream's
;; bank at $A000; snd_frame maps back.
.proc mus_frame
    lda frames
    sec
    sbc mus_seen
    ldx frames
    stx mus_seen
    ldx mus_on
    beq done
    cmp #9                      ; at most 8 frames made up
    bcc :+
    lda #8
:   tax
    clc
    adc mus_frames
    sta mus_frames
    bcc :+
    inc mus_frames + 1
:   txa
    clc
    adc mus_acc + 1
    sta mus_acc + 1
    lda mus_bank
    sta MMC5_PRG_A000
    ldx #MUS_ROWS
rows:
    lda mus_acc                 ; a whole row length gone by?
    sec
    sbc mus_len
    tay
    lda mus_acc + 1
    sbc mus_len + 1
    bcc done
    sta mus_acc + 1
    sty mus_acc
    txa
    pha
    jsr play_row
    pla
    tax
    lda mus_on
    beq done
    dex
    bne rows
    ; Rows shorter than a frame: the rest is dropped.
    lda #0
    sta mus_acc
    sta mus_acc + 1
done:
    rts
.endproc

;; play_row: the next row, or the end of the music after the last order.
.proc play_row
    lda mus_order
    cmp mus_n
    bcc :+
    jmp mus_stop
:   lda mus_row
    bne have
    ; A new pattern: its address from the order list and the pattern table.
    ldx mus_order
    lda $A003,x
    asl a
    clc
    adc mus_n
    sta snd_t
    lda #>$A003
    adc #0
    sta snd_t + 1
    ldy #<$A003
    lda (snd_t),y
    sta mus_ptr
    iny
    lda (snd_t),y
    sta mus_ptr + 1
have:
    lda mus_ptr
    sta snd_ptr
    lda mus_ptr + 1
    sta snd_ptr + 1
    ldy #0
    lda (snd_ptr),y
    iny
    sta snd_t
    and #$10
    beq events
    lda (snd_ptr),y
    sta mus_mark
    iny
    lda (snd_ptr),y
    sta mus_mark + 1
    iny
    lda #1
    sta mus_markf
events:
    ldx #0
chan:
    lsr snd_t
    bcc next
    lda (snd_ptr),y
    iny
    cmp #$40
    beq off
    bcs vol
    sta m_vol,x                 ; a note: volume, period
    lda (snd_ptr),y
    iny
    sta m_lo,x
    lda (snd_ptr),y
    iny
    sta m_hi,x
    lda #$FF
    sta m_hiw,x
    lda snd_t
    pha
    jsr mus_write
    jsr pair_phase
    pla
    sta snd_t
    jmp next
off:
    lda #0
    beq :+
vol:
    and #$3F
:   sta m_vol,x
write:
    lda snd_t
    pha
    jsr mus_write
    pla
    sta snd_t
next:
    inx
    cpx #4
    bne chan
    tya
    clc
    adc mus_ptr
    sta mus_ptr
    bcc :+
    inc mus_ptr + 1
:   inc mus_row
    lda mus_row
    cmp #64
    bne :+
    lda #0
    sta mus_row
    inc mus_order
:   rts
.endproc

;; frame_end: the interpreter's end of a game frame: a mark played since
;; the last one goes into game variable $F4. Trashes A; keeps X, Y.
.proc frame_end
    lda mus_markf
    beq done
    inc snd_lock
    lda mus_mark
    sta VAR_LO + $F4
    lda mus_mark + 1
    sta VAR_HI + $F4
    lda #0
    sta mus_markf
    inc mus_marks
    dec snd_lock
done:
    rts
.endproc
