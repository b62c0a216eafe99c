; The main loop and the frame services the interpreter calls: presenting a
; finished page, loading a part's directory record, calling util.bin.

.include "hw.inc"
.include "memmap.inc"
.include "frame.inc"
.include "interp.inc"
.include "pages.inc"
.include "util.inc"
.include "draw.inc"

.segment "CODE"

;; main_loop: each pass handles a skip asked for by the countdown, Select
;; (switch to part 16008), a pending part change and the debug mailbox, then
;; runs one frame of the interpreter. A pass with nothing to do and the
;; interpreter's entry returning at once takes IDLE_PASS cycles (counted
;; below), so `idle` measures the time left to the interpreter and renderer.
;; Never returns; trashes everything.
.proc main_loop
    lda skip_req                ; 3
    beq nosk                    ; 3
    lda #0
    sta skip_req
    ldx cur_part
    lda skip_tab,x
    bmi nosk                    ; skipping is not allowed here (any more)
    sta req_part
    jsr stop_sound
nosk:
    lda pad                     ; 3  Select held, or pressed during the last game frame
    ora pad_new                 ; 3
    and #BUTTON_SELECT          ; 2
    beq nosel                   ; 3
    lda req_part
    bpl nosel                   ; a part change is pending
    lda cur_part
    cmp #8
    beq nosel
    lda p8_present
    beq nosel
    lda #8
    sta req_part
    jsr stop_sound
nosel:
    lda req_part                ; 3
    bmi :+                      ; 3
    jsr load_part
:   lda mon_present             ; 3
    bpl :+                      ; 3
    and #3
    jsr present
    lda #0
    sta mon_present
:   jsr interp_frame            ; 6 + IDLE_INTERP (returning at once in a quiet pass)
    inc idle                    ; 5
    bne :+                      ; 3 (2 + 5 + 3 once in 256)
    inc idle + 1
:   jmp main_loop               ; 3
    .assert >* = >main_loop, error, "main_loop crosses a page: its branches would cost more"
.endproc
IDLE_PASS = 3+3+3+3+2+3+3+3+3+3+12+IDLE_INTERP+5+3+3 - 6 ; cycles; the emulator tests count with it
.assert IDLE_PASS = 62, error, "main loop pass changed: update the counts above"

.segment "FIXLOW"                 ; a stub, in the room before $E231

;; present: util_present, from fixed.bin (call_util: 58 cycles more than a
;; direct call). A = page.
;; Trashes A, X, Y, t0-t2.
.proc present
    ldy #UTIL_PRESENT
    jmp call_util
.endproc

.segment "UTIL"

;; util_present (util.bin): hand game page A (0-3) to the upload. Waits until
;; the previous frame has been shown, sets TBL_BIT to the pattern table the
;; frame goes to (in extended-attribute mode ExRAM, not PPUCTRL, chooses a
;; background tile's table: the NMI's ExRAM writer ORs it into every tile
;; palette), and starts the upload of the chunks whose ids differ from
;; those the back table holds (memmap.inc, chunk ids); the table takes the
;; page's ids, the page a new drawing id. The NMI after the last chunk shows
;; the frame. Keeps the $6000 and $A000 mappings. Trashes A, X, Y, t0-t2,
;; t4, t5. About 1700 cycles.
.proc util_present
    sta t0
:   lda up_busy
    bne :-
    lda sh_5113
    pha
    lda t0
    sta sh_5113
    sta MMC5_RAM_BANK
    lda disp_tab
    eor #1
    sta t1                      ; bit 0: the back table
    sta TBL_BIT                 ; for the ExRAM writer (no flip is pending)
    lda sh_5115                 ; page 0's RAM at $A000: the tables' ids
    pha
    lda #0
    sta sh_5115
    sta MMC5_PRG_A000
    lda t1
    beq :+
    lda #TILES_H * 4
:   clc
    adc #<(TBL_IDS + $4000)
    sta t4
    lda #>(TBL_IDS + $4000)
    adc #0
    sta t5
    ldy #TILES_H * 4 - 1        ; chunk, from the last
    ldx #TILES_H - 1            ; its row
rows:
    lda #$10                    ; four chunks: the marker bit comes out last
    sta t2
chunk:
    lda CHUNK_IDS,y             ; 4
    cmp (t4),y                  ; 5  what the back table holds
    sta (t4),y                  ; 6  and will hold
    beq :+                      ; 2  equal: carry set, invert it below
    clc                         ;    differs
:   rol t2                      ; 5
    dey                         ; 2
    bcc chunk                   ; 3  until the marker drops out: 27 a chunk
    lda t2
    eor #$0F                    ; set bits: chunks that differ
    sta up_rows,x
    dex
    bpl rows
    pla
    sta sh_5115
    sta MMC5_PRG_A000
    ldx t0                      ; the page's ids are handed on
    jsr new_gen
    lda t1
    asl a
    asl a
    asl a
    asl a
    sta up_base
    lda t0
    sta up_page
    sta last_page
    lda #0
    sta up_row
    sta up_done
    inc up_busy                 ; last: the IRQ starts on it
    pla
    sta sh_5113
    sta MMC5_RAM_BANK
    jmp util_map_c000           ; poly_c's bank, when it can be
.endproc

.segment "CODE"

;; wait_shown: waits until the frame handed to present is on screen.
;; Trashes A; keeps X, Y.
.proc wait_shown
:   lda up_busy
    bne :-
    rts
.endproc

.segment "FIXLOW"                 ; a stub, in the room before $E231

;; load_part: the pending part change (req_part). Materialises the hidden
;; pages (their records name the old part's banks), then, with the
;; directory mapped, reads the part's record; a record whose colour block
;; bank (byte 3) is 0 marks an absent part: the request is dropped and the current part goes
;; on. Otherwise stops the sound effects, makes it the current part, keeps
;; its record in part_rec and calls interp_start. Keeps the $A000 mapping.
;; Trashes A, X, Y, t0-t7 and the drawing state (materialise_all).
.proc load_part
    jsr materialise_all
    ldy #UTIL_LOAD_PART
    jmp call_util
.endproc

.segment "UTIL"

;; util_load_part (util.bin): the rest of load_part, once the hidden pages are
;; materialised. Keeps the $A000 mapping. Trashes A, X, Y, t0-t3.
.proc util_load_part
    lda sh_5115
    pha
    lda #DIR_BANK
    sta sh_5115
    sta MMC5_PRG_A000
    lda req_part
    and #$0F
    sta t0
    asl a
    asl a
    asl a
    .assert PART_REC_SIZE = 8, error, "part records are indexed by three shifts"
    tax
    lda DIR + DIR_PARTS + PR_COL_BANK,x
    beq absent
    ldy #0
:   lda DIR + DIR_PARTS,x
    sta part_rec,y
    inx
    iny
    cpy #PART_REC_SIZE
    bne :-
    lda t0
    sta cur_part
    lda #$FF
    sta req_part
    jsr disp_reset              ; the new part's clock starts now
    pla
    sta sh_5115
    sta MMC5_PRG_A000
    ldy #UTIL_STOP_SFX
    jsr call_util
    jmp util_interp_start
absent:
    lda #$FF
    sta req_part
    pla
    sta sh_5115
    sta MMC5_PRG_A000
    rts
.endproc

.segment "FIXLOW0"                ; before $E086, after reset

;; stop_sound: stops music and sound effects (util.bin).
;; Trashes A, Y and what snd_stop_all trashes (nothing yet); keeps X.
.proc stop_sound
    ldy #UTIL_STOP_ALL
    ; fall through into call_util
.endproc
.assert * = call_util, error, "stop_sound must fall through into call_util"

;; call_util: calls the util.bin entry at offset Y of its jump table with
;; util.bin mapped at $8000, then maps back the bank that was there. A and X
;; are passed in; X and Y come back as the entry left them, A is trashed.
;; In: Y = the entry's offset. Keeps t0-t7 and every mapping but what the
;; entry changes.
.proc call_util
    sty util_vec                ; util_vec + 1 is >UTIL_ORG (util_init)
    tay
    lda sh_5114
    pha
    lda #UTIL_BANK
    sta sh_5114
    sta MMC5_PRG_8000
    tya
    jsr :+
    pla
    sta sh_5114
    sta MMC5_PRG_8000
    rts
:   jmp (util_vec)
.endproc
.assert <util_vec <> $FF, error, "util_vec must not straddle a page (JMP indirect)"

.segment "FIXLOW"                 ; a stub, in the room before $E231

;; fill_fast: util_fill_fast, from fixed.bin (call_util). Trashes A, X, Y.
.proc fill_fast
    ldy #UTIL_FILL
    jmp call_util
.endproc

.segment "UTIL"

;; util_fill_fast (util.bin): fills the page mapped at $6000 with the fill
;; pattern (ce0/co0 plane 0 and ce1/co1 plane 1 of even/odd lines) and every
;; tile palette with cpal; the caller marks the chunks dirty. Trashes A, X.
.proc util_fill_fast
    .include "gen/fillfast.inc"
.endproc
