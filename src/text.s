; Text: the draw-string instruction builds a text record; a text record is
; drawn glyph by glyph with the 3 x 4 font of font.inc. A glyph lies in
; one byte of each of its lines (4 page pixels apart); each row of it is
; drawn at once, as the one-pixel spans of its lit cells would draw it
; (draw.s): its pixels in both planes, its tile's sub-palette switched once
; per lit cell (once for the row when the colour's switch is idempotent),
; its chunk given the page's id. About 150 cycles per glyph row with a lit
; cell, 35 per empty one.

.include "hw.inc"
.include "memmap.inc"
.include "text.inc"
.include "draw.inc"
.include "shape.inc"
.include "interp.inc"
.include "pages.inc"
.include "tables.inc"
.include "frame.inc"
.include "util.inc"

.segment "CODE"

;; op_text ($12 string, column, row, colour): a text record.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0-t7 and the drawing state when it draws at once.
.proc op_text
    lda #0
    sta DREC
    sta DREC + 4
    lda (pc),y
    sta DREC + 2
    iny
    lda (pc),y
    sta DREC + 1
    iny
    lda (pc),y
    sta DREC + 3
    iny
    lda (pc),y
    sta DREC + 5
    iny
    lda (pc),y
    sta DREC + 6
    iny
    jmp record_next
.endproc

.segment "FIXLOW"                 ; a stub, in the room before $E231

;; draw_text: util_draw_text, from fixed.bin (call_util: 58 cycles more than a
;; direct call).
;; Trashes A, X, Y, t0-t7, zr and the text and span state.
.proc draw_text
    ldy #UTIL_TEXT
    jmp call_util
.endproc

.segment "UTIL"

;; util_draw_text (util.bin): the text record at DREC (string, column, row,
;; colour) with the font of font.inc: 3 x 4 cells, 4 page pixels apart, 8
;; game lines per line of text. Strings come from the directory bank. Out:
;; the text in the page at $6000; the directory at $A000. Trashes A, X, Y,
;; t0-t7, zr and the text and span state.
.proc util_draw_text
    lda #DIR_BANK
    sta sh_5115
    sta MMC5_PRG_A000
    lda DIR + DIR_STR_INDEX
    sta t0
    lda DIR + DIR_STR_INDEX + 1
    sta t1
    lda DIR + DIR_STR_COUNT
    sta t2
    lda DIR + DIR_STR_COUNT + 1
    sta t3
    lda #0                      ; binary search of the index (ascending numbers):
    sta t4                      ; t4/t5 the first entry left, t2/t3 how many
    sta t5
find:
    lda t2
    ora t3
    beq none
    lda t3
    lsr a
    sta t7
    lda t2
    ror a
    sta t6                      ; half
    clc
    lda t4
    adc t6
    sta zr
    lda t5
    adc t7
    sta zr + 1                  ; the middle entry
    lda zr
    asl a
    sta tptr
    lda zr + 1
    rol a
    asl tptr
    rol a
    sta tptr + 1
    clc
    lda tptr
    adc t0
    sta tptr
    lda tptr + 1
    adc t1
    sta tptr + 1                ; its address
    ldy #1
    lda (tptr),y
    cmp DREC + 2
    bne :+
    dey
    lda (tptr),y
    cmp DREC + 1
    beq found
:   bcc above                   ; the entry's number is below the one wanted
    lda t6                      ; above it: the lower half
    sta t2
    lda t7
    sta t3
    jmp find
above:
    clc                         ; the entries after the middle
    lda zr
    adc #1
    sta t4
    lda zr + 1
    adc #0
    sta t5
    lda t2                      ; count - half - 1
    clc
    sbc t6
    sta t2
    lda t3
    sbc t7
    sta t3
    jmp find
none:
    rts
found:
    lda tptr
    sta t0
    lda tptr + 1
    sta t1
    ldy #2
    lda (t0),y
    sta tptr
    iny
    lda (t0),y
    sta tptr + 1
    lda DREC + 6
    and #$0F
    sta pcol
    jsr colour_setup
    ldx #3                      ; tidem: 1 when switching twice is switching once
:   lda sw4,x
    pal_of
    tay
    lda sw4,y
    cmp sw4,x
    bne :+
    dex
    bpl :-
:   txa                         ; X = $FF: every entry passed
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a                       ; 1 for $FF, 0 for 0-3
    sta tidem
    lda DREC + 3                ; x0 = column x 4, none past the window
    cmp #TILES_W * 2
    bcs none
    asl a
    asl a
    sta tx0
    sta tx
    lda DREC + 5
    sta ty
    lda #$FF
    sta cur_tr
    sta tlast
char:
    ldy #0
    lda (tptr),y
    beq none
    inc tptr
    bne :+
    inc tptr + 1
:   cmp #10
    bne :+
    lda tx0                     ; a new line
    sta tx
    lda ty
    clc
    adc #8
    bcc nl
    lda #$FF
nl: sta ty
    jmp char
:   cmp #'a'
    bcc :+
    cmp #'z' + 1
    bcs :+
    sbc #$1F                    ; carry clear: - $20
:   sec
    sbc #32
    cmp #64
    bcc :+
    lda #0                      ; no glyph: blank
:   asl a
    asl a
    sta tg                      ; glyph's row byte being drawn
    clc
    adc #4
    sta tgr                     ; its end
    lda tx
    cmp #TILES_W * 8
    bcc :+
    jmp adv
:   lsr a
    lsr a
    lsr a
    sta slo                     ; the glyph's tile column: it lies in one byte
    ldx ty
    lda ytab,x
    sta tline
rowl:
    ldy tline
    cpy #TILES_H * 8
    bcc :+
    jmp adv
:   ldx tg
    lda font,x
    bne :+
    jmp rnext                   ; no lit cell in this row
:    sta tbits                   ; the lit cells, bit 7 the leftmost
    lda tx
    and #4
    beq :+
    lda tbits                   ; the byte's right half
    lsr a
    lsr a
    lsr a
    lsr a
    bpl :++                     ; always
:   lda tbits
:   sta t0                      ; their pixels in the byte
    lda row_lo,y
    sta lp
    lda row_hi,y
    sta lp + 1
    tya
    lsr a
    lda ce0
    ldx ce1
    bcc :+
    lda co0                     ; odd lines
    ldx co1
:   stx t2
    ldy slo
    eor (lp),y                  ; plane 0
    and t0
    eor (lp),y
    sta (lp),y
    tya
    clc
    adc #TILES_W
    tay
    lda t2                      ; plane 1
    eor (lp),y
    and t0
    eor (lp),y
    sta (lp),y
    lda tline
    lsr a
    lsr a
    lsr a
    sta t0                      ; tile row
    tay
    lda pal_row,y
    clc
    adc slo
    tax                         ; the tile
sw: switch_tile                 ; its sub-palette switched once per lit cell,
                                ; as a one-pixel span each would; once for
                                ; them all when the switch is idempotent
    lda tidem
    bne :+
    lda tbits                   ; the next lit cell
    sec
    sbc #1
    and tbits
    sta tbits
    bne sw
:   cpx tlast                   ; the last row's tile: its chunk has the id,
    beq rnext                   ; the tile is in its mask
    stx tlast
    lda t0
    asl a
    asl a                       ; carry clear
    ldy slo
    adc chunk_x,y
    tax                         ; the chunk
    tile_bit y                  ; the tile's bit in its chunk's mask
    ora CHUNK_MASK,x
    sta CHUNK_MASK,x
    ldy sh_5113
    lda page_gen,y
    sta CHUNK_IDS,x
rnext:
    inc tline
    inc tg
    lda tg
    cmp tgr
    beq adv
    jmp rowl
adv:
    lda tx
    cmp #TILES_W * 8
    bcs :+
    adc #4
    sta tx
:   jmp char
.endproc

font:
    .include "gen/font.inc"

