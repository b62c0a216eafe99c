; The game's four pages: drawing at once into page 0 or deferred into the
; lists of pages 1-3, fills and copies (deferred where they can be), scrolls
; (at once), materialising a page, bitmaps, and the display instruction.
;
; Costs (cycles): filling a page about 21000 (fill_fast); a pixel copy of a
; page about 800 a chunk whose ids differ (the row copiers of upload3.bin;
; 39000 for all 48) and 700 to compare the ids; while util.bin is at $C000,
; a chunk that was copied from the same source and drawn on since about 60
; and 160 a tile drawn (copy_c); a scroll about 55000
; (40-byte line copies); a bitmap 66000; appending a draw record to a
; hidden page about 250. A fill, copy or draw into a hidden page only marks
; it; the pixel work is done when the page is materialised (shown, copied
; into page 0, or its list is full).

.include "hw.inc"
.include "gen/window.inc"
.include "memmap.inc"
.include "draw.inc"
.include "pages.inc"
.include "interp.inc"
.include "frame.inc"
.include "shape.inc"
.include "tables.inc"
.include "text.inc"
.include "util.inc"

.segment "FIXLOW"                 ; before $E231, in the NMI's room

;; page_of: page number rule: A < 4 is page A, $FE the front page, $FF the
;; back page, anything else page 0. Returns A. Keeps X, Y.
.proc page_of
    cmp #4
    bcc done
    cmp #$FE
    beq front
    bcc zero
    lda back_pg
    rts
front:
    lda front_pg
    rts
zero:
    lda #0
done:
    rts
.endproc

;; map_work: maps page A at $6000 and makes it the mapping to keep. Keeps X, Y.
.proc map_work
    sta sh_5113
    sta MMC5_RAM_BANK
    rts
.endproc

; A run of whole chunks cp_s..X - 1 of a row for the row copier: cp_c = X
; (on from there after it), X the run's first tile column, Y its columns - 1.
.macro run_columns
    stx cp_c
    txa
    sec
    sbc cp_s
    tay
    lda cp_s
    and #3
    tax
    lda col5,x                  ; first column
    tax
    lda col5 - 1,y              ; columns - 1
    clc
    adc #4
    tay
.endmacro

; On to the next chunk of the row, to label at the row's end; else its
; source id in A, compared with the destination's.
.macro next_in_row label
    inx
    txa
    and #3
    beq label
    lda CHUNK_IDS,x
    cmp CHUNK_IDS + $2000,x
.endmacro

; cp_vec on to the next row's copier (copy_row_j at $A800 + 128 j).
.macro next_copier
    .local done
    lda cp_vec
    eor #$80
    sta cp_vec
    bne done
    inc cp_vec + 1
done:
.endmacro

.segment "CODE"

;; all_dirty: every chunk of the page at $6000 changed: all take its id
;; (page_gen), as their base too.
;; Trashes A, X; keeps Y.
.proc all_dirty
    ldx sh_5113
    lda page_gen,x
    ldx #TILES_H * 4 - 1
:   sta CHUNK_IDS,x
    sta CHUNK_BASE,x
    dex
    bpl :-
    rts
.endproc

.segment "FIXLOW"                 ; before $E231, in the NMI's room

;; new_gen: page X takes a new chunk id (its ids are being handed on); when
;; the ids run out, renumber first. Keeps X, Y.
.proc new_gen
    inc id_next
    bne :+
    tya
    pha
    ldy #UTIL_RENUMBER
    jsr call_util
    pla
    tay
    inc id_next
:   lda id_next
    sta page_gen,x
    rts
.endproc

.segment "UTIL"

;; util_renumber (util.bin): every page's chunks take the page's constant id
;; p + 1 and no base (0), its drawing id becomes p + 5, the pattern tables'
;; ids become 0 (not known), and ids count on from 8. Also the start-up state.
;; Trashes A; keeps X, Y and the mappings.
.proc util_renumber
    txa
    pha
    tya
    pha
    lda sh_5113
    pha
    ldx #3
page:
    stx sh_5113
    stx MMC5_RAM_BANK
    txa
    clc
    adc #1
    ldy #TILES_H * 4 - 1
:   sta CHUNK_IDS,y
    dey
    bpl :-
    pha
    lda #0                      ; no base
    ldy #TILES_H * 4 - 1
:   sta CHUNK_BASE,y
    dey
    bpl :-
    pla
    adc #4                      ; carry clear
    sta page_gen,x
    dex
    bpl page
    lda #0                      ; page 0 is mapped
    ldy #TILES_H * 8 - 1
:   sta TBL_IDS,y
    dey
    bpl :-
    ldy #TILES_H * 4 - 1        ; no tiles known alike (eq_row)
:   sta eq_j,y
    dey
    bpl :-
    lda #8
    sta id_next
    pla
    sta sh_5113
    sta MMC5_RAM_BANK
    pla
    tay
    pla
    tax
    rts
.endproc

.segment "CODE"

;; has_state: Z clear when page X has deferred state (a kind, a list or a
;; pending scroll). Keeps X, Y.
.proc has_state
    lda PG_KIND,x
    ora PG_LEN_LO,x
    ora PG_LEN_HI,x
    ora PG_SCROLL,x
    rts
.endproc

;; before_change: page A is about to change: wait while it is being
;; uploaded, materialise every other page that is a copy of it and, for
;; page 0, every page with records (they may copy from page 0). Keeps A;
;; trashes X, Y, and when it materialises t0-t7 and the drawing state.
.proc before_change
    pha
:   lda up_busy
    beq :+
    pla
    pha
    cmp up_page
    beq :-
:   ldx #3
q:  txa
    pha                         ; $0101 + s: q, $0102 + s: the page
    tsx
    lda $0101,x
    cmp $0102,x
    beq next
    tay
    lda PG_KIND,y
    cmp #2
    bne chk0
    lda PG_ARG,y
    cmp $0102,x
    beq mat
chk0:
    lda $0102,x
    bne next
    lda PG_LEN_LO,y
    ora PG_LEN_HI,y
    beq next
mat:
    tya
    jsr materialise
next:
    pla
    tax
    dex
    bne q
    pla
    rts
.endproc

;; materialise_all: pages 1-3 materialised (before a part change).
;; Trashes A, X, Y, t0-t7 and the drawing state.
.proc materialise_all
    lda #1
    jsr materialise
    lda #2
    jsr materialise
    lda #3
    ; fall through into materialise
.endproc
.assert * = materialise, error, "materialise_all must fall through into materialise"

; The record at mat_ptr into dst (DREC, or sbank..szoom, laid out alike).
.macro take_record dst
    .local copy
    ldy #DREC_USED - 1
copy:
    lda (mat_ptr),y
    sta dst,y
    dey
    bpl copy
.endmacro
.assert soff = sbank + 1 && sx = soff + 2 && sy = sx + 2 && szoom = sy + 2, error, "sbank..szoom: a draw record's bytes 0-8"

;; materialise: page A (1-3; 0 does nothing) gets its pixels: its base (a
;; fill or a copy), then its records in order, then its pending scroll.
;; The work page's mapping, the code banks and the record being built at
;; DREC (the instruction that asked may still draw or append it) come back
;; afterwards. Trashes A, X, Y and the drawing state.
.proc materialise
    tax
    beq none
    jsr has_state
    bne work
none:
    rts
work:
    ldy #DREC_USED - 1          ; the record being built, on the stack
:   lda DREC,y
    pha
    dey
    bpl :-
    txa
    jsr before_change
    tax
    lda sh_5113
    pha
    txa
    pha                         ; the page, for after the base
    jsr map_work
    lda PG_KIND,x
    cmp #1
    bne :+
    jsr unpack_record
    pla
    pha
    tax
    lda PG_ARG,x
    jsr fill_mapped
    jmp based
:   cmp #2
    bne based
    lda PG_ARG,x
    jsr copy_pixels             ; source A, destination X
based:
    pla
    tax
    lda #0
    sta PG_KIND,x
    lda PG_LEN_LO,x
    sta mat_left
    lda PG_LEN_HI,x
    sta mat_left + 1
    lda #0
    sta PG_LEN_LO,x
    sta PG_LEN_HI,x
    txa
    pha
    lda #<PG_LIST
    sta mat_ptr
    lda #>PG_LIST
    sta mat_ptr + 1
rec:
    lda mat_left
    ora mat_left + 1
    beq recs_done
    jsr unpack_record
    ldy #0
    lda (mat_ptr),y
    beq text
    take_record sbank           ; a shape: its bank, offset, place and zoom
    jsr draw_placed             ; straight into draw_record's state
    jmp next
text:
    take_record DREC
    jsr draw_text
next:
    lda mat_ptr
    clc
    adc #DREC_SIZE
    sta mat_ptr
    bcc :+
    inc mat_ptr + 1
:   lda mat_left
    sec
    sbc #DREC_SIZE
    sta mat_left
    bcs rec
    dec mat_left + 1
    jmp rec
recs_done:
    pla
    tax
    lda PG_SCROLL,x
    beq :+
    lda #0
    sta PG_SCROLL,x
    lda PG_SOFF,x
    sta sc_rows
    txa
    jsr scroll_pixels           ; source A, destination X (here the same)
:   pla
    jsr map_work
    ldy #0
:   pla
    sta DREC,y
    iny
    cpy #DREC_USED
    bne :-
    jmp map_code
.endproc

;; fill_mapped: fills the page at $6000 with game colour A (its pattern from
;; the unpacked record) and marks the window dirty.
;; Trashes A, X, Y, t0, t1.
.proc fill_mapped
    and #$0F
    tax
    jsr colour_pat
    lda #$FF                    ; the pattern is the fill's now
    sta cs_col
    jsr fill_fast
    jmp all_dirty
.endproc

.segment "FIXLOW"                 ; before $E231, in the NMI's room

;; colour_pat: the fill pattern of game colour X: ce0/co0 and ce1/co1 (bit
;; planes of even and odd lines) and cpal, its home sub-palette << 6, from
;; the tables the colour record's unpacking made (util_pat_tables). Keeps X.
.proc colour_pat
    colour_pattern
    lda REC_DRAW,x
    and #$C0
    sta cpal
    rts
.endproc

.segment "UTIL"

;; util_pat_tables (util.bin, from util_unpack_record): each game colour's
;; fill pattern into PAT_E0..PAT_O1 (colour_pat reads them): the bit planes
;; of even and odd lines, a mixed colour a checkerboard of its two pixel
;; values (the first on even pixels of even lines). Trashes A, X, Y, t0, t1.
.proc util_pat_tables
    ldx #15
colour:
    lda REC_ALT,x
    and #3
    tay
    lda pat_0,y
    sta t0                      ; second value's planes, on even pixels
    lda pat_1,y
    sta t1
    lda REC_DRAW,x
    and #3
    tay
    lda t0
    lsr a
    ora pat_0,y
    sta PAT_E0,x                ; first value on even pixels of even lines
    lda pat_0,y
    lsr a
    ora t0
    sta PAT_O0,x
    lda t1
    lsr a
    ora pat_1,y
    sta PAT_E1,x
    lda pat_1,y
    lsr a
    ora t1
    sta PAT_O1,x
    dex
    bpl colour
    rts
.endproc
pat_0: .byte $00, $AA, $00, $AA
pat_1: .byte $00, $00, $AA, $AA

.segment "CODE"

    .include "gen/fastpage.inc"
;; map_pages: page A at $6000 (a copy's source) and page X at $8000 as RAM
;; (its destination). Out: A the page that was at $6000. Keeps X.
.proc map_pages
    tay
    lda sh_5113
    sty sh_5113
    sty MMC5_RAM_BANK
    stx sh_5114
    stx MMC5_PRG_8000
    rts
.endproc

;; copy_pixels: pixels and tile palettes of page A copied to page X with the
;; row copiers of upload3.bin (source at $6000, destination at $8000 as
;; RAM), chunk by chunk where the pages' chunk ids differ; the destination
;; takes the source's ids (as bases too) and the source a new drawing id;
;; while util.bin is at $C000 copy_c does the chunks. Restores $6000 and
;; the code banks. About 800 cycles a chunk copied (39500 for all) and 700
;; for the comparison.
;; Trashes A, X, Y; keeps t0-t7.
.proc copy_pixels
    jsr map_pages
    pha
    lda #UPLOAD3_BANK
    sta sh_5115
    sta MMC5_PRG_A000
    lda #>(UPLOAD_ORG + 2048)   ; copy_row_j at $A800 + 128 j
    sta cp_vec + 1
    lda #<(UPLOAD_ORG + 2048)
    sta cp_vec
    ldx #0
    bit c_util                  ; util.bin at $C000: copy_c copies the
    bpl chunk                   ; drawn tiles alone where it can
    jmp copy_c
chunk:                          ; X = chunk 4 j + k of row j
    lda CHUNK_IDS,x
    cmp CHUNK_IDS + $2000,x     ; the destination's
    beq same
    stx cp_s                    ; a run of differing chunks within the row
:   sta CHUNK_IDS + $2000,x
    sta CHUNK_BASE + $2000,x    ; (the mask stays: a wider copy later)
    next_in_row run
    bne :-
run:
    run_columns
    jsr call_cp
    ldx cp_c
    txa
    and #3
    bne chunk
    beq row
same:
    inx
    txa
    and #3
    bne chunk
row:
    next_copier
    cpx #TILES_H * 4
    bne chunk
::copy_done:
    ldx sh_5113                 ; the source's ids are handed on
    jsr new_gen
    pla
    jsr map_work
    jmp map_code
.endproc
col5: .byte 0, 5, 10, 15        ; chunk to its first tile column

.segment "UP3"

;; copy_c (upload3.bin at $A000, as copy_pixels maps it): copy_pixels's
;; chunks while util.bin is at $C000 (its drawing keeps the masks). A chunk whose
;; base (CHUNK_BASE) is the source's id holds the source's pixels but in the
;; tiles of its mask: those alone are copied, from the first to the last
;; (about 60 cycles and 160 a tile, against 800 for the chunk). The other
;; differing chunks are copied as there, in runs within the row. Each takes
;; the source's id as its id and base, and an empty mask. In as copy_pixels's
;; chunk loop (X = 0); out to its end.
.proc copy_c
chunk:                          ; X = chunk 4 j + k of row j
    lda CHUNK_IDS,x
    cmp CHUNK_IDS + $2000,x     ; the destination's
    beq same
    sta CHUNK_IDS + $2000,x
    cmp CHUNK_BASE + $2000,x
    beq part
    stx cp_s                    ; a run of whole chunks within the row
:   sta CHUNK_BASE + $2000,x
    lda #0
    sta CHUNK_MASK + $2000,x
    next_in_row run
    beq run
    cmp CHUNK_BASE + $2000,x
    beq run
    sta CHUNK_IDS + $2000,x
    bne :-                      ; always (ids are never 0)
run:
    run_columns
    jmp copy
part:                           ; the tiles of the mask, the first to the last
    ldy CHUNK_MASK + $2000,x
    beq same                    ; none
    inx
    stx cp_c                    ; on at the next chunk
    dex
    lda #0
    sta CHUNK_MASK + $2000,x
    txa
    and #3
    tax
    lda col5,x
    tax                         ; the chunk's first column ...
    tya
    ldy #0
:   lsr a
    bcs :+
    inx                         ; ... on to the mask's first tile
    bne :-                      ; always
:   beq copy                    ; Y: the tiles after it, to the last
    iny
    lsr a
    bpl :-                      ; always
copy:
    jsr call_cp
    ldx cp_c
    dex
same:
    inx
    txa
    and #3
    beq row
    jmp chunk
row:
    next_copier
    cpx #TILES_H * 4
    beq :+
    jmp chunk
:   jmp copy_done
.endproc

.segment "CODE"

;; call_cp: calls the routine at cp_vec (a row copier: X first column, Y
;; columns - 1). Trashes A, X, Y.
call_cp:
    jmp (cp_vec)
.assert <cp_vec <> $FF, error, "cp_vec must not straddle a page (JMP indirect)"

;; scroll_pixels: page A copied to page X shifted down by sc_rows lines
;; (signed; lines that fall outside are dropped, the destination's others
;; stay); tile palettes move by whole tile rows, rounded. A = X scrolls in
;; place. Every chunk of the destination takes its drawing id. Restores
;; $6000 and the code banks. About 55000 cycles (up3_scroll, upload3.bin at
;; $A000). scroll_over: the same with Y = $80 for a destination that was a
;; copy of the source: the lines and tile palette rows that the scroll does
;; not reach take the source's own (Y = 0: as scroll_pixels).
;; Trashes A, X, Y, t0-t3, t6, t7.
.proc scroll_pixels
    ldy #0
.endproc                        ; (on into scroll_over)
.assert scroll_over = scroll_pixels + 2, error, "scroll_pixels must fall into scroll_over"
.proc scroll_over
    sty t7
    ldy #UPLOAD3_BANK
    sty sh_5115
    sty MMC5_PRG_A000
    jmp up3_scroll
.endproc

pal_row: .repeat TILES_H, r
        .byte <(TILEPAL + TILES_W * r)
      .endrepeat

;; op_fill ($0E page, colour): page 0 is filled at once; a page 1-3 only
;; becomes a solid fill with an empty list.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0-t7 and the drawing state (pages may be materialised).
.proc op_fill
    lda (pc),y
    jsr page_of
    sta op_a
    iny
    lda (pc),y
    sta op_b
    iny
    sty op_y
    jsr unpack_record
    lda op_a
    jsr before_change
    tax
    bne mark
    lda op_b
    jsr fill_mapped_page0
    ldy op_y
    jmp next_y
mark:
    lda #1
    sta PG_KIND,x
    lda op_b
    sta PG_ARG,x
    lda #0
    sta PG_LEN_LO,x
    sta PG_LEN_HI,x
    sta PG_SCROLL,x
    ldy op_y
    jmp next_y
.endproc

;; fill_mapped_page0: page 0 mapped for fill_mapped (colour A), then the
;; work page again.
;; Trashes A, X, Y, t0, t1.
.proc fill_mapped_page0
    ldx #0
    stx sh_5113
    stx MMC5_RAM_BANK
    jsr fill_mapped
    lda work_pg
    jmp map_work
.endproc

;; op_copy ($0F source, destination): a plain copy, or with bit 7 of the
;; source (not $FE/$FF) a copy scrolled by variable $F9 (-199..199 game
;; lines, else nothing).
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0-t7 and the drawing state (pages may be materialised).
.proc op_copy
    lda (pc),y
    sta op_a
    iny
    lda (pc),y
    iny
    sty op_y
    jsr page_of
    sta op_b                    ; destination
    lda op_a
    cmp #$FE
    bcs plain
    bit op_a
    bpl plain7
    ; Scrolled: the offset in window lines.
    lda VAR_HI + $F9
    beq pos
    cmp #$FF
    bne done
    lda VAR_LO + $F9
    cmp #$39                    ; -199
    bcc done
    tax
    lda ytab,x
    sec
    sbc #123                    ; floor(o x 123 / 256) = -123 + ytab[o & $FF]
    jmp rows
pos:
    ldx VAR_LO + $F9
    cpx #200
    bcs done
    lda ytab,x
rows:
    sta sc_rows
    lda op_a
    and #3
    ldx sc_rows
    beq plain_a
    jsr scrolled
done:
    ldy op_y
    jmp next_y
plain7:
    and #$BF
plain:
    jsr page_of
plain_a:
    jsr plain_copy
    ldy op_y
    jmp next_y
.endproc

;; plain_copy: page A to page op_b, deferred where it can be.
;; Trashes A, X, Y, t0-t7 and the drawing state (pages may be materialised).
.proc plain_copy
    cmp op_b
    beq done
    sta op_c
    lda op_b
    bne hidden
    lda op_c                    ; into page 0: at once
    jsr materialise
    lda #0
    jsr before_change
    lda op_c
    ldx #0
    jmp copy_pixels
hidden:
    lda op_c
    beq copy_of
    tax
    jsr has_state
    beq copy_of
    lda PG_KIND,x
    cmp #2
    bne take
    lda PG_ARG,x
    cmp op_b
    bne take
    lda op_c                    ; a copy of the destination: pixels first
    jsr materialise
copy_of:
    lda op_b
    jsr before_change
    tax
    lda #2
    sta PG_KIND,x
    lda op_c
    sta PG_ARG,x
    lda #0
    sta PG_LEN_LO,x
    sta PG_LEN_HI,x
    sta PG_SCROLL,x
done:
    rts
take:
    lda op_b
    jsr before_change
    jmp take_state
.endproc

;; scrolled: page A to page op_b scrolled by sc_rows lines (not 0), at
;; once: the lines the scroll does not reach keep the destination's own
;; pixels, which a deferred copy of the source would lose. A source that is
;; a plain deferred copy is read from the page it copies, and stays as it
;; is. A destination whose deferred state is the source's (same_state) or,
;; plain, a copy of the page read, is not made first: the lines the scroll
;; does not reach are the page read's own (scroll_over). The offset is
;; kept in op_a: materialising a page on the way applies that page's own
;; scroll through sc_rows.
;; Trashes A, X, Y, t0-t7 and the drawing state (pages may be materialised).
.proc scrolled
    sta op_c
    lda sc_rows
    sta op_a
    lda op_c
    cmp op_b
    beq done                    ; onto itself: nothing (page 0 too)
    jsr same_state
    tya
    pha                         ; $80: the destination is as the source
    ldx op_c
    jsr plain_of
    bne :+
    stx op_c                    ; (its page has no state: the copies' rule)
:   lda op_c
    jsr materialise
    pla
    bmi over
    ldx op_b
    jsr plain_of
    bne make
    cpx op_c
    bne make
over:
    ldx op_b                    ; the destination holds its pixels from here
    lda #0
    sta PG_KIND,x
    sta PG_LEN_LO,x
    sta PG_LEN_HI,x
    ldy #$80
    bne scroll                  ; always
make:
    lda op_b
    jsr materialise
    ldy #0
scroll:
    tya
    pha
    lda op_b
    jsr before_change
    pla
    tay
    lda op_a
    sta sc_rows
    ldx op_b
    lda op_c
    jmp scroll_over
done:
    rts
.endproc

;; plain_of: Z set when page X is a deferred copy of another page with no
;; records and no pending scroll; X that page then. Trashes A.
.proc plain_of
    lda PG_KIND,x
    cmp #2
    bne done
    lda PG_LEN_LO,x
    ora PG_LEN_HI,x
    ora PG_SCROLL,x
    bne done
    lda PG_ARG,x
    tax
    lda #0                      ; (Z set)
done:
    rts
.endproc

;; same_state: Y = $80 when page op_b's deferred state is page op_c's (a
;; fill or a copy, the same argument, the same records, fewer than 256
;; bytes of them; no scroll pending), else 0: then they hold the same
;; pixels once made. Restores $6000 and the code banks. Trashes A, X, t0.
.proc same_state
    ldx op_c
    ldy op_b
    lda PG_KIND,x
    beq no
    cmp PG_KIND,y
    bne no
    lda PG_ARG,x
    cmp PG_ARG,y
    bne no
    lda PG_SCROLL,x
    ora PG_SCROLL,y
    ora PG_LEN_HI,x
    ora PG_LEN_HI,y
    bne no
    lda PG_LEN_LO,x
    cmp PG_LEN_LO,y
    bne no
    sta t0
    txa                         ; the source's list at $7000, the
    ldx op_b                    ; destination's at $9000
    jsr map_pages
    pha
    ldy #$80
    ldx t0
    beq back
byte:
    lda PG_LIST - 1,x
    cmp PG_LIST + $2000 - 1,x
    bne no_list
    dex
    bne byte
    beq back                    ; always
no_list:
    ldy #0
back:
    pla
    jsr map_work
    jmp map_code                ; (keeps Y)
no:
    ldy #0
    rts
.endproc

;; take_state: page op_b takes the deferred state of page op_c: kind (a
;; page holding its own pixels becomes a copy of them), colour or source,
;; pending scroll and the list, whose bytes are copied between the pages.
;; Trashes A, X, Y, t0-t5.
.proc take_state
    ldx op_c
    ldy op_b
    lda PG_KIND,x
    bne :+
    lda #2
    sta PG_KIND,y
    txa
    bpl arg                     ; always
:   sta PG_KIND,y
    lda PG_ARG,x
arg:
    sta PG_ARG,y
    lda PG_SCROLL,x
    sta PG_SCROLL,y
    lda PG_SOFF,x
    sta PG_SOFF,y
    lda PG_LEN_LO,x
    sta PG_LEN_LO,y
    sta t4
    lda PG_LEN_HI,x
    sta PG_LEN_HI,y
    sta t5
    ; The list bytes: source at $7000, destination at $9000.
    lda op_c
    ldx op_b
    jsr map_pages
    pha
    lda #<PG_LIST
    sta t0
    sta t2
    lda #>PG_LIST
    sta t1
    lda #>PG_LIST + $20
    sta t3
    ldy #0                      ; t5 whole pages, then t4 bytes: 16 cycles a byte
    ldx t5
    beq part
:   lda (t0),y
    sta (t2),y
    iny
    bne :-
    inc t1
    inc t3
    dex
    bne :-
part:
    ldx t4
    beq done
:   lda (t0),y
    sta (t2),y
    iny
    dex
    bne :-
done:
    pla
    jsr map_work
    jmp map_code
.endproc

;; draw_or_defer: the record at DREC is drawn into page 0 at once, or
;; appended to the list of the work page (1-3), which is materialised first
;; when its list is full or it has a pending scroll.
;; Trashes A, X, Y, t0-t7 and the drawing state when it draws or
;; materialises; appending alone trashes A, X, Y, t0, t1.
.proc draw_or_defer
    lda work_pg
    bne defer
    jsr before_change
    jsr unpack_record
    jsr draw_record
    jmp map_code
defer:
    tax
    lda PG_SCROLL,x
    bne mat
    lda PG_LEN_HI,x
    cmp #>PG_LIST_MAX
    bcc append
mat:
    txa
    jsr materialise
    ldx work_pg
append:
    lda PG_LEN_LO,x
    sta t0
    clc
    adc #DREC_SIZE
    sta PG_LEN_LO,x
    lda PG_LEN_HI,x
    ora #>PG_LIST
    sta t1
    lda PG_LEN_HI,x
    adc #0
    sta PG_LEN_HI,x
    ldy #DREC_USED - 1
:   lda DREC,y
    sta (t0),y
    dey
    bpl :-
    rts
.endproc
.assert <PG_LIST_MAX = 0, error, "the list limit is tested on its high byte"

;; load_bitmap: bitmap A: page 0 is about to change (before_change), then
;; util_load_bitmap copies it (call_util). A is kept on the stack meanwhile:
;; before_change may materialise pages, which uses the scratch bytes.
;; Trashes A, X, Y, t0-t7 and the drawing state.
.proc load_bitmap
    pha
    lda #0
    jsr before_change
    pla
    ldy #UTIL_BITMAP
    jmp call_util
.endproc

.segment "UTIL"

;; util_load_bitmap (util.bin): bitmap A of the part's list copied over page
;; 0 (pixels and tile palettes: the first 4096 bytes of its bank). A bitmap
;; not in the list does nothing.
;; Trashes A, X, Y, t0-t3.
.proc util_load_bitmap
    sta t2
    lda #DIR_BANK
    sta sh_5115
    sta MMC5_PRG_A000
    lda part_rec + PR_BITMAPS
    sta t0
    lda part_rec + PR_BITMAPS + 1
    sta t1
    ldy #0
find:
    lda (t0),y
    cmp #$FF
    beq none
    cmp t2
    beq found
    iny
    iny
    bne find
none:
    jmp done
found:
    iny
    lda (t0),y
    ora #ROM_BIT
    sta sh_5115
    sta MMC5_PRG_A000
    lda #0
    sta sh_5113
    sta MMC5_RAM_BANK
    ldy #0                      ; 4096 bytes, $A000 -> $6000
    sty t0
    sty t2
    lda #>$A000
    sta t1
    lda #>FRAME
    sta t3
    ldx #16
:   lda (t0),y                  ; 5
    sta (t2),y                  ; 6
    iny                         ; 2
    bne :-                      ; 3
    inc t1
    inc t3
    dex
    bne :-
    jsr all_dirty
    lda work_pg
    jsr map_work
done:
    jmp restore_a000
.endproc

.segment "CODE"

;; op_display ($10 page): $FE keeps the front page, $FF swaps front and
;; back, other values set the front page. Then, when util.bin's display test
;; lets it (it keeps the game's frame length), the front page is
;; materialised and presented, with the requested palette from the flip on.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0-t7 and the drawing state (the front page is materialised).
.proc op_display
    lda (pc),y
    iny
    sty op_y
    cmp #$FE
    beq keep
    cmp #$FF
    bne set
    lda front_pg
    ldx back_pg
    sta back_pg
    stx front_pg
    jmp keep
set:
    jsr page_of
    sta front_pg
keep:
    lda #0
    sta VAR_LO + $F7
    sta VAR_HI + $F7
    ldy #UTIL_DISP_TEST
    jsr call_util
    bcc done
    lda up_busy                 ; the page still going up: wait for it
    beq :+
    lda up_page
    cmp front_pg
    bne :+
    jsr wait_shown
:   lda front_pg
    jsr materialise
    jsr wait_shown
    lda front_pg
    jsr present
    lda pal_pend
    beq done
    jsr set_palette
done:
    ldy op_y
    jmp next_y
.endproc

.segment "FIXLOW"                 ; a stub, in the room before $E231

;; set_palette: util_set_palette, from fixed.bin (call_util).
;; Trashes A, X, Y, t0, t1, t3.
.proc set_palette
    ldy #UTIL_PALETTE
    jmp call_util
.endproc

.segment "UTIL"

;; util_set_palette (util.bin): the NES colours of the requested palette
;; (colour block bytes 32 + 16 x p) into pal_buf, shown from the next flip
;; on. Trashes A, X, Y, t0, t1, t3.
.proc util_set_palette
    lda #0
    sta pal_pend
    sta pal_dirty
    jsr map_block
    lda pal_req
    and #$1F
    tax
    lsr a
    lsr a
    lsr a
    lsr a
    sta t3                      ; high byte of 16 x p
    txa
    asl a
    asl a
    asl a
    asl a
    clc
    adc #CB_NES
    bcc :+
    inc t3
:   clc
    adc t0
    sta t0
    lda t3
    adc t1
    sta t1
    ldy #15
:   lda (t0),y
    sta pal_buf,y
    dey
    bpl :-
    lda #$81                    ; bit 7: from the flip on
    sta pal_dirty
    jmp restore_a000
.endproc

.segment "UP3"

;; up3_scroll (upload3.bin at $A000): scroll_pixels's work, t7 as there.
.proc up3_scroll
    jsr map_pages
    pha
    ; Downwards from the bottom line, upwards from the top, so that a copy
    ; in place reads each line before it is overwritten.
    lda sc_rows
    bmi up
    ldx #TILES_H * 8 - 1
down:
    txa
    sec
    sbc sc_rows
    bcs :+                      ; source line above the page: none, or the
    bit t7                      ; destination's own line of the source
    bpl lines_done
    txa
:   jsr copy_line
    dex
    bpl down
    bmi lines_done
up: ldx #0
uline:
    txa
    sec
    sbc sc_rows                 ; x - rows: rows < 0
    cmp #TILES_H * 8
    bcc :+
    bit t7                      ; (as in down)
    bpl lines_done
    txa
:   jsr copy_line
    inx
    cpx #TILES_H * 8
    bne uline
lines_done:
    ; Tile palettes by (rows + 4) >> 3 tile rows.
    lda sc_rows
    clc
    adc #4
    cmp #$80
    ror a
    cmp #$80
    ror a
    cmp #$80
    ror a
    sta t6
    bmi pup
    ldx #TILES_H - 1
pdown:
    txa
    sec
    sbc t6
    bcs :+
    bit t7                      ; (as the lines)
    bpl pal_done
    txa
:   jsr copy_prow
    dex
    bpl pdown
    bmi pal_done
pup:
    ldx #0
prow_up:
    txa
    sec
    sbc t6
    cmp #TILES_H
    bcc :+
    bit t7
    bpl pal_done
    txa
:   jsr copy_prow
    inx
    cpx #TILES_H
    bne prow_up
pal_done:
    ldx sh_5114                 ; every chunk of the destination changed
    lda page_gen,x
    ldx #TILES_H * 4 - 1
:   sta CHUNK_IDS + $2000,x
    sta CHUNK_BASE + $2000,x
    dex
    bpl :-
    pla
    jsr map_work
    jmp map_code

; Tile palette row A to row X. Keeps X; trashes A, Y, t0-t3.
copy_prow:
    tay
    lda pal_row,y
    sta t0
    lda #>TILEPAL
    sta t1
    lda pal_row,x
    sta t2
    lda #>TILEPAL + $20
    sta t3
    ldy #TILES_W - 1
:   lda (t0),y
    sta (t2),y
    dey
    bpl :-
    rts
; Line A of the source to line X of the destination (40 bytes). Keeps X;
; trashes A, Y, t0-t3.
copy_line:
    tay
    lda row_lo,y
    sta t0
    lda row_hi,y
    sta t1
    lda row_lo,x
    sta t2
    lda row_hi,x
    clc
    adc #$20                    ; the destination at $8000
    sta t3
    ldy #39
byte:                           ; four bytes a round (40 of them)
  .repeat 4
    lda (t0),y                  ; 5
    sta (t2),y                  ; 6
    dey                         ; 2
  .endrepeat
    bpl byte                    ; 3  10 x 55
    same_page byte
    rts
.endproc
