; util.bin, at $8000: start-up, and the sound engine and music player that the
; NMI and the interpreter call with it mapped there (call_util, or the NMI
; directly). Entries are JMPs at fixed offsets, so that fixed.bin does not
; depend on util.bin's layout.

.include "hw.inc"
.include "draw.inc"
.include "gen/window.inc"
.include "gen/skipdefs.inc"
.include "memmap.inc"
.include "util.inc"
.include "frame.inc"
.include "input.inc"
.include "pages.inc"
.include "sound.inc"
.include "music.inc"

.segment "UTILJMP"

util_jump:
    jmp util_init               ; +0
    jmp snd_frame               ; +3
    jmp snd_stop_all            ; +6
    jmp snd_stop_sfx            ; +9
    jmp snd_request             ; +12
    jmp frame_end               ; +15
    jmp mus_request             ; +18
    jmp disp_test               ; +21
    jmp util_fill_fast          ; +24  frame.s
    jmp util_present            ; +27  frame.s
    jmp util_load_part          ; +30  frame.s
    jmp util_interp_start       ; +33  interp.s
    jmp util_unpack_record      ; +36  interp.s
    jmp util_set_palette        ; +39  pages.s
    jmp util_load_bitmap        ; +42  pages.s
    jmp util_draw_text          ; +45  text.s
    jmp util_frame_start        ; +48  interp.s
    jmp util_renumber           ; +51  pages.s
util_snd_frame = util_jump + 3
.assert util_jump = UTIL_ORG, error, "the jump table must open util.bin"

.segment "UTIL"

;; The entry points of the sound engine (sound.s) and the music player
;; (music.s): snd_frame, one frame of music and effects from the NMI while
;; snd_active is set; snd_stop_all stops music and effects; snd_stop_sfx
;; silences every effect voice and the DMC while the music plays on;
;; snd_request takes a sound request (u_arg: resource high, low, pitch,
;; volume, channel 0-3); mus_request the music instruction (u_arg: resource
;; high, low, delay high, low, position); frame_end, the interpreter's
;; end-of-frame routine, hands the music's marks to the game.

; How far a part may fall behind the game's clock and still catch up by
; presenting at once (disp_test), in NES frames: 2 s in play, 30 s while
; music plays (a scene that follows the music keeps in step with it).
DISP_DEBT = 120
DISP_DEBT_MUSIC = 1800

;; disp_test: the display instruction's pacing. The game's clock moves on
;; by the frame length at each display (variable $FF: 0 is one NES frame, n
;; is n x 20 ms, at most 80, which is n x 1.2019776 NES frames at 60.0988
;; frames a second); disp_due holds that clock in NES frames (16.16, set to
;; the frame counter at part load). A display waits until its time on that
;; clock has come, so a console that fell behind in a heavy scene presents
;; at once in the lighter ones after it and catches up: by DISP_DEBT_MUSIC
;; frames at most while music plays (the scenes that follow the music keep
;; in step with it, and it plays in real time), by DISP_DEBT otherwise (in
;; play, the game does not hurry on after a heavy moment).
;; Out: carry set. Trashes A, X, Y, t0-t2.
.proc disp_test
    lda VAR_LO + $FF
    bne scaled
    lda #0                      ; one NES frame: $0001.0000
    sta t0
    sta t1
    lda #1
    sta t2
    bne add                     ; always
scaled:
    cmp #81
    bcc :+
    lda #80
:   tax                         ; n, then n x $01.3394 frames
    sta MMC5_MUL_A
    lda #$94
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    sta t0
    lda MMC5_MUL_B
    sta t1
    stx MMC5_MUL_A
    lda #$33
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc t1
    sta t1
    lda MMC5_MUL_B
    adc #0
    sta t2
    txa
    clc
    adc t2
    sta t2
add:
    clc
    lda disp_due
    adc t0
    sta disp_due
    lda disp_due + 1
    adc t1
    sta disp_due + 1
    lda disp_due + 2
    adc t2
    sta disp_due + 2
    lda disp_due + 3
    adc #0
    sta disp_due + 3
    ldy #0                      ; the debt allowed: long while music plays
    lda mus_on
    beq :+
    ldy #2
:   lda debt,y
    sta t0
    lda debt + 1,y
    sta t1
    jsr behind                  ; frames - due: A high, X low
    bmi wait                    ; not due yet
    cpx t0
    sbc t1
    bcc wait                    ; due, within the debt: at once
    jsr read_frames             ; further behind: the clock comes forward
    txa
    sec
    sbc t0
    sta disp_due + 2
    tya
    sbc t1
    sta disp_due + 3
wait:
    jsr behind
    bpl shown
:   lda frames                  ; at most one frame length (96 frames) to go:
    sec                         ; the low bytes tell (a loop that only polls)
    sbc disp_due + 2
    bmi :-
shown:
    lda frames
    sta disp_last
    lda frames + 1
    sta disp_last + 1
    sec
    rts
debt:
    .word DISP_DEBT, DISP_DEBT_MUSIC
.endproc

;; behind: frames - disp_due (whole frames, signed 16-bit), A high, X low;
;; N follows A. Trashes Y.
.proc behind
    jsr read_frames
    txa
    sec
    sbc disp_due + 2
    tax
    tya
    sbc disp_due + 3
    rts
.endproc

;; read_frames: the NMI counter, both bytes from one frame: X low, Y high.
.proc read_frames
:   ldx frames
    ldy frames + 1
    cpx frames
    bne :-
    rts
.endproc

;; disp_reset: the game's clock starts again at the current frame (a part
;; load: the new part owes nothing to the old one's pace). Trashes A, X, Y.
.proc disp_reset
    jsr read_frames
    stx disp_due + 2
    sty disp_due + 3
    lda #0
    sta disp_due
    sta disp_due + 1
    rts
.endproc

;; util_boot (util.bin, from reset): the rest of the start-up, with util.bin
;; mapped: util_init, RAM page 0 at $6000, and after a vertical blank the
;; NMI on, interrupts on, then the main loop. Never returns.
.proc util_boot
    jsr util_init               ; PPU memory, sprite pages, directory
    lda #0
    sta sh_5113
    sta MMC5_RAM_BANK
:   bit PPUSTATUS
    bpl :-
    lda #$80
    sta PPUCTRL                 ; NMI on
    cli
    inc boot_done
    jsr util_map_c000
    jmp main_loop
.endproc

;; util_init: with rendering off and util.bin mapped: clears pattern memory
;; and ExRAM, loads the countdown's tiles and sprite page, lays out the
;; nametable (window tiles 0-239, blank tile 254 elsewhere) and its
;; attributes, hides the game's sprites, sets the start-up palette and reads
;; the directory: initial variables, skip table, Select's target, first part.
;; Trashes A, X, Y, t0-t3.
.proc util_init
    lda #UPLOAD3_BANK           ; the data below at $A000 (read_directory maps
    sta sh_5115                 ; the directory there after)
    sta MMC5_PRG_A000
    lda #>UTIL_ORG
    sta util_vec + 1
    jsr snd_init
    ; Both pattern tables zero.
    lda #0
    sta PPUADDR
    sta PPUADDR
    ldy #32
    tax
:   sta PPUDATA
    inx
    bne :-
    dey
    bne :-
    ; Countdown tiles at $0F00.
    lda #$0F
    sta PPUADDR
    lda #0
    sta PPUADDR
    tax
:   lda skip_chr,x
    sta PPUDATA
    inx
    cpx #SKIP_TILES * 16
    bne :-
    jsr nametable
    ; ExRAM zero (palette 0, table $0000), writable only as plain RAM.
    lda #2
    sta MMC5_EXRAM_MODE
    lda #0
    tax
:   sta EXRAM,x
    sta EXRAM + $100,x
    sta EXRAM + $200,x
    sta EXRAM + $300,x
    inx
    bne :-
    stx MMC5_EXRAM_MODE
    ; Sprite pages of RAM page 0: all hidden; the countdown's from skip_oam.
    stx sh_5113
    stx MMC5_RAM_BANK
    lda #$FF
:   sta SPR_PAGE0 * 256,x
    sta SPR_PAGE1 * 256,x
    sta SKIP_PAGE * 256,x
    inx
    bne :-
:   lda skip_oam,x
    sta SKIP_PAGE * 256,x
    inx
    cpx #SKIP_NSPR * 4
    bne :-
    lda #>SC_PAGE0              ; the span cache empty
    sta t1
    lda #0
    sta t0
    tay
:   sta (t0),y
    iny
    bne :-
    inc t1
    ldx t1
    cpx #>CHUNK_IDS
    bne :-
    lda #SPR_PAGE0
    sta spr_page
    ldx #31
:   lda start_pal,x
    sta pal_buf,x
    dex
    bpl :-
    inc pal_dirty
    lda #$FF
    sta last_page
    sta cs_col                  ; no colour set up
    jsr util_renumber           ; chunk ids: nothing known of the tables
    lda #2                      ; the game starts showing page 2, drawing into it
    sta work_pg
    sta front_pg
    lsr a
    sta back_pg
    jmp read_directory
.endproc

;; nametable: nametable 0 with the window's tiles 0-239 at rows WIN_ROW..,
;; columns WIN_COL..WIN_COL+19 and tile 254 elsewhere, then attr.inc.
;; Trashes A, X, Y, t0.
.proc nametable
    lda #$20
    sta PPUADDR
    lda #0
    sta PPUADDR
    sta t0                      ; next window tile
    ldy #0                      ; row
rowl:
    ldx #0                      ; column
coll:
    lda #$FE
    cpy #WIN_ROW
    bcc :+
    cpy #WIN_ROW + TILES_H
    bcs :+
    cpx #WIN_COL
    bcc :+
    cpx #WIN_COL + TILES_W
    bcs :+
    lda t0
    inc t0
:   sta PPUDATA
    inx
    cpx #32
    bne coll
    iny
    cpy #30
    bne rowl
    ldx #0
:   lda attr,x
    sta PPUDATA
    inx
    cpx #64
    bne :-
    rts
.endproc

;; read_directory: maps the directory bank at $A000 (where it stays until
;; the interpreter maps code there) and reads the initial variables into
;; $0200/$0300, the skip table, whether part 16008 exists, and the first part
;; as the pending part change.
;; Trashes A, X, Y, t0-t3.
.proc read_directory
    lda #DIR_BANK
    sta sh_5115
    sta MMC5_PRG_A000
    lda DIR + DIR_VAR_TABLE
    sta t0
    lda DIR + DIR_VAR_TABLE + 1
    sta t1
    ldx DIR + DIR_VAR_COUNT                 ; entries: variable, value low, value high
    beq vars_done
var:
    ldy #0
    lda (t0),y
    sta t2
    iny
    lda (t0),y
    sta t3
    iny
    lda (t0),y
    ldy t2
    sta VAR_HI,y
    lda t3
    sta VAR_LO,y
    lda t0
    clc
    adc #3
    sta t0
    bcc :+
    inc t1
:   dex
    bne var
vars_done:
    ldx #15
:   lda DIR + DIR_SKIP,x
    sta skip_tab,x
    dex
    bpl :-
    lda DIR + DIR_PARTS + PART_REC_SIZE * 8 + PR_COL_BANK
    sta p8_present
    lda DIR + DIR_FIRST_PART
    and #$0F
    sta cur_part
    sta req_part
    rts
.endproc

; Start-up colours: background all $0F; the countdown's sprite palettes 1
; (text: white ink, grey shadow) and 2 (digit: yellow ink, brown shadow).
start_pal:
    .byte $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F, $0F
    .byte $0F, $0F, $0F, $0F, $0F, $30, $00, $10, $0F, $28, $07, $18, $0F, $0F, $0F, $0F

; The start-up's data that the countdown and the nametable take once,
; upload3.bin's (util_init maps it at $A000 first): attr.inc, the
; countdown's tiles and sprites.
.segment "UP3"
attr:
    .include "gen/attr.inc"
    .include "gen/skip.inc"
