; The polygon rasteriser: a polygon's sides stepped line by line, spans
; into the page mapped at $6000, and the tile palettes and dirty chunks
; they change. The shape walker (shape.s) hands it one polygon at a time.
;
; A pixel of game colour c takes the pixel value of its colour record's
; draw byte, or, for a mixed colour, alternately that and its second value
; in a checkerboard. Each tile a shape touches switches its sub-palette by
; the colour's switch entry for the sub-palette it had.
;
; Costs (cycles, counted from the code): a polygon's set-up about 900 at
; zoom 64 (1500 zoomed), each segment of its sides about 450 (two slopes by
; reciprocal). When the segment's ends lie in the window its lines are
; stepped and drawn in one loop, no clipping (but colour 17's, which poly_c
; draws by its own loop, f17, and this way by span_copy line by line below):
; about 180 a line with the tile
; bookkeeping, 46 per edge byte (both planes), 28 per full byte of both
; planes (8 pixels); when both sides are vertical (clipped once) vrect draws
; them, about 75 a line of one byte and 115 of two (narrow, even and odd
; lines apart), wider ones 95 and up; else each line takes about 150 of
; stepping and clipping and a span: about 165 of set-up and tile
; bookkeeping and the same per byte;
; each tile row it touches about 80 plus 31 per tile (palettes) and 12 per
; chunk (ids). A polygon within one page column (one pixel wide) skips the
; slopes and the sides' stepping (column): about 60 per point and 280 per
; line. Measured on the emulator (interp_test): a 17 x 20 pixel
; rectangle drawn at once about 11100, a slanted 30 x 24 one about 13800;
; a shape covering the whole window about 55000.
;
; While no DPCM sample plays (util.bin at $C000 too), poly_c takes the
; polygons at zoom 64 inside the window or past its right edge (their
; lines end at the window's last pixel): about 110 of set-up, 50 per point
; (worked out once; 35 for four points, unrolled), 150 per segment of
; slopes and walk, against some 250, 100 and 450; four points in one page
; column (cdot) about 300 for a dot and 80 per line more, colour 17's
; lines (f17) about 255 for two bytes against 400; one-line segments take
; no slopes, and boxes off the window are culled there in about 60. Its
; lines go through polygon's loops above. A colour 17 polygon that comes
; back at the same by and bx & 15 (moved by whole bytes) is drawn again
; from the span cache (sc_look, in upload3.bin): about 30 cycles a line
; for its ends, and none of the set-up, against some 50 and 900.

.include "hw.inc"
.include "memmap.inc"
.include "draw.inc"
.include "shape.inc"
.include "pages.inc"
.include "tables.inc"
.include "interp.inc"

.segment "RASTER"

; The zoomed size of A (zoom x A / 64) into dst, 16 bits, and half of it
; into zr: at zoom 64 the byte itself in 24 cycles, else by zmul.
.macro zsize dst
    .local call, done
    ldx zflag
    beq call
    sta dst
    lsr a
    sta zr
    lda #0
    sta dst + 1
    sta zr + 1
    beq done                    ; always
call:
    jsr zmulz
    lda zr
    sta dst
    lda zr + 1
    sta dst + 1
    lsr zr + 1
    ror zr
done:
.endmacro

; lp and lp2: the planes of line Y of the page at $6000. 26 cycles.
.macro line_ptrs
    lda row_lo,y
    sta lp
    clc
    adc #TILES_W
    sta lp2
    lda row_hi,y
    sta lp + 1
    adc #0
    sta lp2 + 1
.endmacro

; A span's tile row bookkeeping, A its tile row, t4..t5 its tiles: a new
; row flushes the last one's (flush_tiles: trashes A, X, Y, t0, zt) and
; starts at t4..t5; the same row widens tmin..tmax (24 cycles). Goes on at
; label.
.macro note_tiles label
    .local same, wider
    cmp cur_tr                  ; 3
    beq same                    ; 3
    pha
    jsr flush_tiles
    pla
    sta cur_tr
    lda t4
    sta tmin
    lda t5
    sta tmax
    jmp label
same:
    widen_tiles label
.endmacro

; The tile row's tiles so far, tmin..tmax, widened to take t4..t5 (18
; cycles); goes on at label.
.macro widen_tiles label
    .local wider
    lda t4                      ; 3
    cmp tmin                    ; 3
    bcs wider                   ; 3
    sta tmin
wider:
    lda t5                      ; 3
    cmp tmax                    ; 3
    bcc label                   ; 3
    sta tmax
.endmacro

; A line's edges, page x Y (the first pixel) and X (the last): their masks
; t6, t7 and tiles t4, t5, and the tile row's tiles so far (tmin..tmax)
; widened to take them, as widen_tiles does. 40 cycles; A = t4 after.
.macro line_edges
    .local wider, lower
    lda lmask_x,y               ; 4
    sta t6                      ; 3
    lda rmask_x,x               ; 4
    sta t7                      ; 3
    lda tile_x,x                ; 4
    sta t5                      ; 3
    cmp tmax                    ; 3
    bcc wider                   ; 3
    sta tmax
wider:
    lda tile_x,y                ; 4
    sta t4                      ; 3
    cmp tmin                    ; 3
    bcs lower                   ; 3
    sta tmin
lower:
.endmacro

; The tiles tmin..tmax of tile row Y (cur_tr): X the first, t0 the last;
; to empty when the row has none (the unclipped loops start a row before
; they know that its lines lie right of the window).
.macro row_span empty
    lda tmax
    cmp tmin
    bcc empty
    lda prow_x,y
    clc
    adc tmin
    tax
    lda prow_x,y
    adc tmax                    ; (carry clear: below 240)
    sta t0
.endmacro

; Tiles X..t0 take page 0's palettes, page 0 at $6000 + at.
.macro page0_pals at
    .local copy
copy:
    lda TILEPAL + at,x
    sta TILEPAL,x
    cpx t0
    inx
    bcc copy
.endmacro

; The unclipped loops' line ends, xl and xr (integer parts, either order):
; Y the first pixel, X the last. xl is the right side the most (the sides
; from point 0 and m - 1 of a clockwise polygon): 13 cycles then; xr >= xl
; goes by the label ge, to ends_ge there, which comes back to back.
.macro line_ends ge
    lda xr + 1                  ; 3
    cmp xl + 1                  ; 3
    bcs ge                      ; 2
    tay                         ; 2
    ldx xl + 1                  ; 3
.endmacro
.macro ends_ge back
    tax
    ldy xl + 1
    jmp back
.endmacro

; The unclipped loops' steps: xl += sl, xr += sr in 16 bits (the lines'
; ends stay within page x 0-255, so the high bytes are not needed). 36
; cycles.
.macro step_sides
    clc
    lda xl
    adc sl
    sta xl
    lda xl + 1
    adc sl + 1
    sta xl + 1
    clc
    lda xr
    adc sr
    sta xr
    lda xr + 1
    adc sr + 1
    sta xr + 1
.endmacro

; The pixels of one line, tiles t4..t5 (Y = t4), in the colour's pattern of
; the line's parity X (0 even, 1 odd) into the planes at lp and lp2: the
; first byte masked by t6 (the mask of both edges when t4 = t5), full bytes,
; the last masked by t7. 46 cycles an edge byte, 28 a full one; 12 more
; when t4 < t5. With pre, the edge bytes take the masked patterns vpre made
; (36 cycles an edge byte). Trashes A, Y.
.macro row_pixels pre
    .local mid, last, done
    edge_byte lp, 0, 0, pre
    edge_byte lp2, 1, 0, pre
    cpy t5                      ; 3
    beq done                    ; 3
    iny
    cpy t5
    beq last
mid:
    lda ce0,x                   ; 4
    sta (lp),y                  ; 6
    lda ce1,x                   ; 4
    sta (lp2),y                 ; 6
    iny                         ; 2
    cpy t5                      ; 3
    bne mid                     ; 3  28 per 8 pixels
    same_page mid
last:
    edge_byte lp, 0, 1, pre
    edge_byte lp2, 1, 1, pre
done:
.endmacro

; An edge byte of plane pl (0, 1) through ptr, of the first (e = 0) or last
; (e = 1) byte of a line: the pattern where the edge's mask is set, the
; page elsewhere. 23 cycles; 18 with pre (vpre's masked patterns).
.macro edge_byte ptr, pl, e, pre
  .ifblank pre
    lda (ptr),y                 ; 5
    eor ce0 + 2 * pl,x          ; 4
    and t6 + e                  ; 3
    eor (ptr),y                 ; 5
    sta (ptr),y                 ; 6
  .else
    lda (ptr),y                 ; 5
    and VP_NOT + e * VP_EDGE    ; 3
    ora VP_PAT + e * VP_EDGE + 2 * pl,x ; 4
    sta (ptr),y                 ; 6
  .endif
.endmacro

; A tile row (in A) starts its tiles from none (tmin..tmax), the last row
; flushed first (by flush, flush_tiles if not given), unless it is the row
; of the spans so far (cur_tr): then on at label.
.macro start_row label, flush
    cmp cur_tr
    beq label
    pha
  .ifblank flush
    jsr flush_tiles
  .else
    jsr flush
  .endif
    pla
    sta cur_tr
    lda #$FF
    sta tmin
    lda #0
    sta tmax
.endmacro

; vpre's masked patterns, for the two edges (VP_EDGE bytes apart): the mask
; inverted, then the pattern of plane 0 and 1, even and odd lines, under it.
; They lie in polygon state that a segment drawn by vrect does not use.
VP_NOT  = xl
VP_PAT  = xl + 1
VP_EDGE = 5
.assert xr = xl + 3 && sl = xr + 3 && sr = sl + 3, error, "vpre's bytes: xl..sr in a row"

;; polygon: the polygon at sptr (its colour byte) in colour pcol at sx, sy.
;; While util.bin is at $C000 (c_util) poly_c takes it first (below).
;; Points are computed on the way: page x = (x - hw + z(X)) >> 1 and page
;; line = (y - hh + z(Y)) x 123 >> 8, hw and hh half the zoomed size.
;; In: sptr at the polygon's colour byte (its banks mapped), pcol, sx, sy,
;; szoom, zflag. Out: the polygon in the page at $6000, its tiles' palettes
;; switched, their chunks dirty. Trashes A, X, Y, t0-t7 and the polygon and
;; span state; keeps sptr, smap and the mappings.
.assert seg_vec <> $FF, error, "jmp (seg_vec) needs both its bytes in page 0"
.proc polygon
    bit c_util                  ; util.bin at $C000: poly_c takes the
    bpl :+                      ; common case
    jmp poly_c
generic:                        ; (poly_c's way for the rest)
:   lda #<next_seg              ; the loops' way back here
    sta seg_vec
    lda #>next_seg
    sta seg_vec + 1
    ldy #1
    lda (sptr),y                ; width
    zsize pxk                   ; W, the zoomed width, for column; hw = W / 2
    sec                         ; bx = x - hw; cull when > 319
    lda sx
    sbc zr
    sta bx
    lda sx + 1
    sbc zr + 1
    sta bx + 1
    bmi :+
    lda bx
    cmp #<320
    lda bx + 1
    sbc #>320
    bcs out
    bcc :++                     ; bx >= 0: x + hw is too
:   clc                         ; x + hw < 0: cull
    lda sx
    adc zr
    lda sx + 1
    adc zr + 1
    bmi out
:   ldy #2
    lda (sptr),y                ; height
    zsize pyp                   ; H, the zoomed height, for column; hh = H / 2
    sec
    lda sy
    sbc zr
    sta by
    lda sy + 1
    sbc zr + 1
    sta by + 1
    bmi :+
    lda by
    cmp #200
    lda by + 1
    sbc #0
    bcs out
    bcc :++                     ; by >= 0: y + hh is too
:   clc
    lda sy
    adc zr
    lda sy + 1
    adc zr + 1
    bmi out
:   ldy #3
    lda (sptr),y                ; points
    lsr a
    bcs out                     ; odd
    cmp #2
    bcc out                     ; fewer than 4
    cmp #33
    bcc :+
    lda #32                     ; at most 64 points
:   asl a
    sta npt
    lda pcol
    cmp #16
    bne :+
out:
    rts
:   jsr colour_setup
    jsr column                  ; one page column: drawn there, carry set
    bcc :+
    rts
:   ; The first side starts at point 0, the second at point m - 1.
    lda #0
    jsr point
    lda ptx
    sta pxa
    lda ptx + 1
    sta pxa + 1
    lda pty
    sta pyp
    sta prow
    lda pty + 1
    sta pyp + 1
    sta prow + 1
    ldx npt
    dex
    stx pk
    txa
    jsr point
    lda ptx
    sta pxb
    lda ptx + 1
    sta pxb + 1
    lda pty                     ; row = min(py[0], py[m - 1])
    cmp prow
    lda pty + 1
    sbc prow + 1
    bvc :+
    eor #$80
:   bpl :+
    lda pty
    sta prow
    lda pty + 1
    sta prow + 1
:   dec pk                      ; k = m - 2
    lda #1
    sta pj
    lda #$FF
    sta cur_tr
seg:
    lda pk
    cmp pj
    bcs :+
    jmp done                    ; left = 2
:   lda pk
    jsr point
    lda ptx
    sta pxk
    lda ptx + 1
    sta pxk + 1
    lda pj
    jsr point                   ; ptx/pty: point j
    sec                         ; dy = py[j] - py[j - 1]
    lda pty
    sbc pyp
    sta sdy
    lda pty + 1
    sbc pyp + 1
    sta sdy + 1
    bpl :+
    jmp done
:   ora sdy
    bne slopes
    ; dy = 0: one line at the current row, the row stays.
    lda pxa
    sta xl + 1
    lda pxa + 1
    sta xl + 2
    lda pxb
    sta xr + 1
    lda pxb + 1
    sta xr + 2
    lda prow + 1
    bne :+                      ; outside the window
    lda prow
    cmp #TILES_H * 8
    bcs :+
    jsr line
:   jmp next_seg
slopes:
    sec
    lda ptx
    sbc pxa
    sta t0
    lda ptx + 1
    sbc pxa + 1
    sta t1
    jsr slope
    lda t4
    sta sl
    lda t5
    sta sl + 1
    lda t6
    sta sl + 2
    sec
    lda pxk
    sbc pxb
    sta t0
    lda pxk + 1
    sbc pxb + 1
    sta t1
    jsr slope
    lda t4
    sta sr
    lda t5
    sta sr + 1
    lda t6
    sta sr + 2
    lda #XBIAS                  ; accumulators: start x, a little up
    sta xl
    sta xr
    lda pxa
    sta xl + 1
    lda pxa + 1
    sta xl + 2
    lda pxb
    sta xr + 1
    lda pxb + 1
    sta xr + 2
    lda #0
    sta pfast
    lda sdy                     ; the line count for dec low, then high:
    beq :+                      ; a partial low byte counts in the high one
    inc sdy + 1
:   lda sl                      ; both sides vertical: x stays, clipped once
    ora sl + 1
    ora sl + 2
    ora sr
    ora sr + 1
    ora sr + 2
    bne :+
    jmp vert
:   lda pcol                    ; colour 17 (page 0's pixels): clipped, line
    cmp #17                     ; by line (poly_c has its own loop for it)
    beq slow
    lda pxa + 1                 ; with both sides' ends in the window (x 0-159),
    ora ptx + 1                 ; every line's ends stay in it: the sides step
    ora pxb + 1                 ; between their ends (with the reciprocals'
    ora pxk + 1                 ; rounding too), so from a line of the window
    bne slow                    ; (0-255) on the lines skip the clipping and
    lda pxa                     ; the sides' high bytes; a segment that starts
    cmp #160                    ; above the window goes on that way from its
    bcs slow                    ; line 0 (pfast)
    lda ptx
    cmp #160
    bcs slow
    lda pxb
    cmp #160
    bcs slow
    lda pxk
    cmp #160
    bcs slow
    lda prow + 1
    bne :+
    jmp fast
:   bpl slow
    inc pfast                   ; 1: to the fast loop at line 0
slow:                           ; the lines clipped, the sides stepped in 24 bits
lines:
    lda prow + 1
    bmi :+                      ; above the window: nothing to draw
    bne done                    ; below it: the polygon is finished
    lda prow
    cmp #TILES_H * 8
    bcs done
    jsr line
:   inc prow
    bne :+
    inc prow + 1
    bne :+
    lsr pfast                   ; line 0 reached: 1 becomes the carry
    ror pfast                   ; and bit 7 (go on by the fast loop)
:   dec sdy
    bne :+
    dec sdy + 1
    beq next_seg
:   clc                         ; 24-bit steps of both sides
    lda xl
    adc sl
    sta xl
    lda xl + 1
    adc sl + 1
    sta xl + 1
    lda xl + 2
    adc sl + 2
    sta xl + 2
    clc
    lda xr
    adc sr
    sta xr
    lda xr + 1
    adc sr + 1
    sta xr + 1
    lda xr + 2
    adc sr + 2
    sta xr + 2
    bit pfast
    bmi tofast
    jmp lines
tofast:
    jmp fast
next_seg:
    lda ptx
    sta pxa
    lda ptx + 1
    sta pxa + 1
    lda pty
    sta pyp
    lda pty + 1
    sta pyp + 1
    lda pxk
    sta pxb
    lda pxk + 1
    sta pxb + 1
    inc pj
    dec pk
    jmp seg
fge:                            ; (fx0's) xr >= xl: xl first
    ends_ge fx
fast:                           ; the lines' ends in the window, or past its
                                ; right edge (poly_c's): 16-bit steps, the last
                                ; pixel clamped, and each line's span drawn here
fentry:                         ; the segment's first line: its tile row checked
    ldy prow
    cpy #TILES_H * 8
    bcc frow
done:
    jmp flush_tiles
fclip:                          ; (fx's) up to the window's last pixel, or
    cpy #160                    ; none when the first lies right of it too
    bcs fnone
    ldx #159
    bne fxin                    ; always
fnone:
    jmp fnext
fline:
    ldy prow                    ; 3
    cpy #TILES_H * 8            ; 2
    bcs done                    ; 2  below the window: finished
    tya                         ; 2  inside a tile row: the same as the last
    and #7                      ; 2  line's (the loop's lines follow each other)
    bne fx0                     ; 3
frow:                           ; a new tile row (or the segment's first line):
    tya                         ; the last one's flushed, its tiles from none
    lsr a
    lsr a
    lsr a
    start_row fx0
fx0:
    line_ends fge               ; 13
fx: cpx #160                    ; 2  the last pixel right of the window (poly_c's
    bcs fclip                   ; 2  points may lie there)
fxin:
    line_edges                  ; 40
    ldy prow                    ; 3
    line_ptrs                   ; 26
fpix:                           ; (never colour 17: see slopes)
    lda prow                    ; 3  the line's parity
    and #1                      ; 2
    tax                         ; 2
    ldy t4                      ; 3
    cpy t5                      ; 3
    bne :+                      ; 3
    lda t6                      ;    one byte: both edges' mask
    and t7
    sta t6
:   row_pixels
fnext:
    inc prow                    ; 5
    dec sdy                     ; 5
    bne :+                      ; 3
    dec sdy + 1
    bne :+
    jmp (seg_vec)
:   step_sides                  ; 36
    jmp fline                   ; 3  about 265 a line of two edge bytes
vert:
    jsr clipx                   ; the lines' pixels: t1..t3, or none
    bcs vskip
    jmp slow
vskip:                          ; lines above the window: nothing to draw
    lda prow + 1
    beq vin
    bpl ffin                    ; below it: the polygon is finished
    inc prow
    bne :+
    inc prow + 1
:   dec sdy
    bne vskip
    dec sdy + 1
    bne vskip
    jmp (seg_vec)
vin:                            ; lines prow.. of the window: the segment's, or
    lda prow                    ; those to the window's bottom when it goes on
    cmp #TILES_H * 8            ; below (the polygon is finished then)
    bcs ffin
    eor #$FF                    ; carry clear: 96 - prow
    adc #TILES_H * 8 + 1
    sta vcnt
    lda sdy + 1                 ; 256 lines or more
    cmp #2
    bcs vlast
    lda sdy
    beq vlast
    cmp vcnt
    bcs vlast
    sta vcnt
    jsr vrect
    jmp (seg_vec)
vlast:
    jsr vrect
ffin:
    jmp flush_tiles
.endproc

;; vrect: vcnt lines from line prow (all in the window) of pixels t1..t3,
;; drawn as span draws them line by line, with the tile row bookkeeping
;; once per tile row and the pixels' set-up once, the edges' masked
;; patterns too (vpre, about 150): about 95 cycles a line of one byte,
;; against some 290 by span. Out: prow past the lines. Trashes A, X, Y, t0,
;; t2, t4-t7, zr, zt and xl..sr (the segment's sides, vertical: not used
;; after it); keeps t1, t3.
.proc vrect
    ldx t3
    lda tile_x,x
    sta t5                      ; last tile
    lda rmask_x,x
    sta t7
    ldx t1
    lda tile_x,x
    sta t4                      ; first tile
    lda lmask_x,x
    ldy t4
    cpy t5
    bne :+
    and t7                      ; one byte: both edges' mask
:   sta t6
    lda pcol
    cmp #17
    bne vpre
:   lda t1                      ; page 0's pixels: span's way, line by line
    ldx t3
    ldy prow
    jsr span
    inc prow
    dec vcnt
    bne :-
    rts
vpre:                           ; each edge's mask inverted and the patterns
    ldy #0                      ; under it (row_pixels pre): Y the edge's bytes
    lda t6
edge:
    sta t0
    eor #$FF
    sta VP_NOT,y
    ldx #0
:   lda ce0,x
    and t0
    sta VP_PAT,y
    iny
    inx
    cpx #4
    bne :-
    cpy #4                      ; the first edge's done: the last's
    bne :+
    ldy #VP_EDGE
    lda t7
    jmp edge
:   lda t5                      ; one or two bytes a line: narrow's way
    sbc t4                      ; (carry set: Y >= 4)
    cmp #2
    bcs trow
    jmp narrow
trow:
    jsr vrow
line:
    ldy prow                    ; 3
    line_ptrs                   ; 26
    tya                         ; 2
    and #1                      ; 2
    tax                         ; 2  the line's parity: its pattern
    ldy t4                      ; 3
    row_pixels pre
next:
    inc prow                    ; 5
    dec vcnt                    ; 5
    beq done                    ; 2
    lda prow                    ; 3
    and #7                      ; 2
    bne line                    ; 3  about 95 a line of one byte
    jmp trow                    ;    a new tile row
done:
    rts
.endproc

;; vrow: the tile row bookkeeping of line prow, tiles t4..t5, as span's
;; (note_tiles), for vrect and narrow once a tile row.
;; Trashes A, X, Y, t0, zt.
.proc vrow
    lda prow
    lsr a
    lsr a
    lsr a
    note_tiles done
done:
    rts
.endproc

XBIAS = $08                     ; 1/32 pixel: exact crossings stay on their pixel

.segment "CODE"                 ; no timed loop: kept out of RASTER's fixed place

; narrow's bytes of plane 1: t4 and t5 of the line's plane 1, in polygon
; state that vrect leaves alone.
NB0 = sr + 1
NB1 = sr + 2

; One line of narrow: its row address from X, its one or two bytes of both
; planes through the masked patterns of parity par; on to the next line.
; 72 cycles a line of one byte, 111 of two. Goes to label when done.
.macro narrow_line par, label
    .local one
    lda row_lo,x                ; 4
    sta lp                      ; 3
    lda row_hi,x                ; 4
    sta lp + 1                  ; 3
    ldy t4                      ; 3
    lda (lp),y                  ; 5
    and VP_NOT                  ; 3
    ora VP_PAT + par            ; 3
    sta (lp),y                  ; 6
    ldy NB0                     ; 3
    lda (lp),y                  ; 5
    and VP_NOT                  ; 3
    ora VP_PAT + 2 + par        ; 3
    sta (lp),y                  ; 6
    ldy t5                      ; 3
    cpy t4                      ; 3
    beq one                     ; 3
    lda (lp),y
    and VP_NOT + VP_EDGE
    ora VP_PAT + VP_EDGE + par
    sta (lp),y
    ldy NB1
    lda (lp),y
    and VP_NOT + VP_EDGE
    ora VP_PAT + VP_EDGE + 2 + par
    sta (lp),y
one:
    inx                         ; 2
    dec vcnt                    ; 5
    beq label                   ; 2
.endmacro

;; narrow: vrect's lines when they are one or two bytes wide (t4..t5, the
;; masked patterns made): even and odd lines each their own code, the line
;; in X, each byte of either plane through lp and Y (plane 1 twenty bytes
;; on): about 75 cycles a line of one byte, 115 of two, against 100 and 143
;; line by line. The tile row's bookkeeping as vrect's, once a tile row.
;; Out: prow past the lines. Trashes as vrect.
.proc narrow
    clc
    lda t4
    adc #TILES_W
    sta NB0
    lda t5
    adc #TILES_W
    sta NB1
trow:
    jsr vrow
    ldx prow
    txa
    lsr a
    bcs odd
even:
    narrow_line 0, done
odd:
    narrow_line 1, done
    txa                         ; 2
    and #7                      ; 2
    bne even                    ; 3  a tile row starts at an even line
    stx prow
    jmp trow
done:
    stx prow
    rts
.endproc

;; column: the polygon at sptr drawn by its lines alone when all its points
;; lie in one page column (W <= 1, and 1 only from an even bx) inside the
;; window, and their game y in 0..255: every side is then vertical, and
;; the lines are those the sides' walk in polygon visits, each a one-pixel
;; span, in the same order (so tile palettes switch as there). A polygon
;; whose points leave its box is not one (the box bounds the column). About
;; 60 per point and 280 per line drawn, against some 1000 of set-up, slopes
;; and stepping for a one-pixel polygon drawn the long way. A box within one
;; page line (most of these: dots) is its one pixel, drawn without the walk.
;; In: polygon's state after its set-up (bx, by, npt, W in pxk, H in pyp).
;; Out: carry set when drawn (cur_tr flushed), clear when the polygon needs
;; the long way (nothing changed). Trashes A, X, Y, t0-t7, zr and the
;; polygon and span state.
.proc column
    lda pxk + 1                 ; W <= 1
    bne no
    lda pxk
    cmp #2
    bcs no
    lsr a
    bcc :+
    lda bx                      ; W = 1: bx even
    lsr a
    bcs no
:   lda bx + 1                  ; bx in 0..319 (the set-up culled above 319)
    bmi no
    lsr a
    lda bx
    ror a
    sta t3                      ; the page column (kept by span)
    lda pyp + 1                 ; by >= 0 and by + H <= 255
    bne no
    lda by + 1
    bne no
    lda by
    clc
    adc pyp
    bcs no
    ldy #1                      ; every point inside the box: x <= w, y <= h
    lda (sptr),y
    sta t0
    iny
    lda (sptr),y
    sta t1
    ldx npt
    ldy #4
:   lda t0
    cmp (sptr),y
    bcc no
    iny
    lda t1
    cmp (sptr),y
    bcc no
    iny
    dex
    bne :-
    ldx by                      ; the box on one line: every segment is flat
    lda ytab,x                  ; there, so the walk draws that one pixel
    sta t1
    txa
    clc
    adc pyp
    tax
    lda ytab,x
    cmp t1
    bne walk
    lda #$FF
    sta cur_tr
    ldy t1
    cpy #TILES_H * 8
    bcs done                    ; below the window
    lda t3
    tax
    jsr span
    jmp done
no:
    clc
    rts
walk:                           ; the walk of polygon, by lines alone
    lda #0
    jsr pline
    sta pyp
    sta prow
    ldx npt
    dex
    stx pk
    txa
    jsr pline
    cmp prow
    bcs :+
    sta prow                    ; row = min(line 0, line m - 1)
:   dec pk
    lda #1
    sta pj
    lda #$FF
    sta cur_tr
seg:
    lda pk
    cmp pj
    bcc done
    lda pj
    jsr pline
    sta t1                      ; line j (kept by span)
    sec
    sbc pyp                     ; dy: lines 0-122, so 8 bits signed
    bmi done
    beq flat
    sta sdy
lines:
    ldy prow
    cpy #TILES_H * 8
    bcs done                    ; below the window: finished
    lda t3
    tax
    jsr span
    inc prow
    dec sdy
    bne lines
    beq next
flat:
    ldy prow                    ; one line at the row, the row stays
    cpy #TILES_H * 8
    bcs next
    lda t3
    tax
    jsr span
next:
    lda t1
    sta pyp
    inc pj
    dec pk
    jmp seg
done:
    jsr flush_tiles
    sec
    rts
.endproc

;; pline: the page line of point A's game y, by + z(Y) within 0..255 (as
;; column checked). Trashes X, Y, zr, zt.
.proc pline
    asl a
    clc
    adc #5
    tay
    lda (sptr),y
    ldx zflag
    bne :+                      ; zoom 64: as it is
    jsr zmulz
    lda zr
:   clc
    adc by
    tax
    lda ytab,x
    rts
.endproc

.segment "RASTER"

;; point: point A (0-63) of the polygon at sptr into ptx (page x) and pty
;; (page line), both signed 16-bit.
;; Trashes A, X, Y, t6, t7, zr, zt.
.proc point
    asl a                       ; A < 64: carry clear
    adc #4
    tay
    ldx zflag
    beq zoomed
    lda (sptr),y                ; zoom 64: the point's own coordinates
    clc
    adc bx
    sta ptx
    lda bx + 1
    adc #0
    cmp #$80                    ; >> 1, arithmetic
    ror a
    sta ptx + 1
    ror ptx
    iny
    lda (sptr),y
    clc
    adc by
    tax
    lda by + 1
    adc #0
    bne far
    sta pty + 1                 ; 0
    lda ytab,x
    sta pty
    rts
zoomed:
    lda (sptr),y
    iny
    jsr zmulz                   ; keeps Y
    clc
    lda bx
    adc zr
    sta ptx
    lda bx + 1
    adc zr + 1
    cmp #$80                    ; >> 1, arithmetic
    ror a
    sta ptx + 1
    ror ptx
    lda (sptr),y
    jsr zmulz
    clc
    lda by
    adc zr
    tax
    lda by + 1
    adc zr + 1
    bne far
    sta pty + 1                 ; 0: the table
    lda ytab,x
    sta pty
    rts
far:                            ; high byte h (signed): 123 h + ytab[low]
    sta t6
    bpl :+
    eor #$FF
    clc
    adc #1
:   sta MMC5_MUL_A
    lda #123
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    sta pty
    lda MMC5_MUL_B
    sta pty + 1
    lda t6
    bpl :+
    sec
    lda #0
    sbc pty
    sta pty
    lda #0
    sbc pty + 1
    sta pty + 1
:   clc
    lda ytab,x
    adc pty
    sta pty
    bcc :+
    inc pty + 1
:   rts
.endproc

;; slope: t0/t1 (signed dx) x 256 / sdy (1..) as a signed 16.8 value in
;; t4 (fraction), t5, t6. By the reciprocal table up to 255 lines, else by
;; division.
;; In: t0/t1, sdy. Out: t4-t6. Trashes A, X, Y, t0-t3, t7.
.proc slope
    lda t1
    sta t7                      ; the sign
    bpl :+
    sec
    lda #0
    sbc t0
    sta t0
    lda #0
    sbc t1
    sta t1
:   lda sdy + 1
    bne divide
    ldx sdy
    cpx #1
    bne :+
    lda #0                      ; one line: dx itself
    sta t4
    lda t0
    sta t5
    lda t1
    sta t6
    jmp sign
:   ; |dx| x r(dy) >> 8, r = 65536 / dy
    lda t0
    sta MMC5_MUL_A
    lda rcp_lo,x
    sta MMC5_MUL_B
    lda MMC5_MUL_B
    sta t4                      ; high byte of dl x rl
    lda rcp_hi,x
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc t4
    sta t4
    lda MMC5_MUL_B
    adc #0
    sta t5
    lda #0
    sta t6
    lda t1
    beq sign
    sta MMC5_MUL_A              ; dh x rl, dh x rh
    lda rcp_lo,x
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc t4
    sta t4
    lda MMC5_MUL_B
    adc t5
    sta t5
    bcc :+
    inc t6
:   lda rcp_hi,x
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc t5
    sta t5
    lda MMC5_MUL_B
    adc t6
    sta t6
    jmp sign
divide:                         ; (|dx| << 8) / dy, 24 bits by 16
    lda #0
    sta t4
    lda t0
    sta t5
    lda t1
    sta t6
    lda #0
    sta t2
    sta t3
    ldx #24
:   asl t4
    rol t5
    rol t6
    rol t2
    rol t3
    sec
    lda t2
    sbc sdy
    tay
    lda t3
    sbc sdy + 1
    bcc :+
    sta t3
    sty t2
    inc t4
:   dex
    bne :--
sign:
    lda t7
    bpl :+
    sec
    lda #0
    sbc t4
    sta t4
    lda #0
    sbc t5
    sta t5
    lda #0
    sbc t6
    sta t6
:   rts
.endproc

;; colour_setup: the pattern (colour_pat) and the switch entries of pcol
;; into sw4, unless they are there for it already (cs_col); colour 17
;; copies page 0 instead (span_copy, flush_tiles).
;; In: pcol. Out: ce0-co1, cpal, sw4, cs_col. Trashes A, X, Y, t0, t1.
.proc colour_setup
    ldx pcol
    cpx cs_col
    beq copy                    ; set up already
    cpx #17
    beq copy
    stx cs_col
    txa
    and #$0F
    tax
    jsr colour_pat
    colour_switch
    rts
copy:
    rts
.endproc

.segment "FIXLOW"               ; before $E231, in the NMI's room

;; page0_a000: page 0 as RAM at $A000, for colour 17. Keeps X, Y.
.proc page0_a000
    lda #0
    sta sh_5115
    sta MMC5_PRG_A000
    rts
.endproc

.segment "RASTER"

;; shape_a000: the shape's second bank back at $A000. Keeps X, Y.
.proc shape_a000
    lda smap
    clc
    adc #ROM_BIT + 1
    sta sh_5115
    sta MMC5_PRG_A000
    rts
.endproc

;; line: the span between xl and xr (integer parts, either order) on line
;; prow (0-95), clipped to the window, and the tile row bookkeeping. Both
;; ends inside the window take the short way (about 40 cycles less).
;; In: xl, xr, prow. Trashes A, X, Y, t0-t7, zr (span).
.proc line
    lda xl + 2                  ; 3
    ora xr + 2                  ; 3
    bne slow                    ; 2
    lda xl + 1                  ; 3
    cmp #160                    ; 2
    bcs slow                    ; 2
    ldx xr + 1                  ; 3
    cpx #160                    ; 2
    bcs slow                    ; 2
    stx t0                      ; 3
    cmp t0                      ; 3
    bcc :+                      ; 3  xl < xr: A..X
    ldx xl + 1                  ;    else X..A
    lda xr + 1
:   ldy prow                    ; 3
    jmp span                    ; 3
slow:
    jsr clipx
    bcc :+
    lda t1
    ldx t3
    ldy prow
    jmp span
:   rts
.endproc

;; clipx: the pixels between xl and xr (integer parts, either order)
;; within the window: t1 the first, t3 the last, carry set; carry clear
;; when none. Trashes A, t0, t2.
.proc clipx
    lda xl + 1                  ; lo = min, hi = max (signed)
    cmp xr + 1
    lda xl + 2
    sbc xr + 2
    bvc :+
    eor #$80
:   bmi lfirst
    lda xr + 1
    sta t0
    lda xr + 2
    sta t1
    lda xl + 1
    sta t2
    lda xl + 2
    sta t3
    jmp clip
lfirst:
    lda xl + 1
    sta t0
    lda xl + 2
    sta t1
    lda xr + 1
    sta t2
    lda xr + 2
    sta t3
clip:
    lda t3                      ; hi < 0: nothing
    bmi none
    bne :+                      ; hi > 159: 159
    lda t2
    cmp #160
    bcc :++
:   lda #159
    sta t2
:   lda t1                      ; lo > 159: nothing; lo < 0: 0
    bmi lo0
    bne none
    lda t0
    cmp #160
    bcs none
    bcc go
lo0:
    lda #0
    sta t0
go:
    lda t0
    sta t1
    lda t2
    sta t3
    sec
    rts
none:
    clc
    rts
.endproc

;; span: pixels A..X of line Y (0-95) in the polygon's colour, and the
;; touched tiles recorded for flush_tiles.
;; In: A first pixel, X last (0-159, A <= X), Y line (0-95); the colour's
;; pattern and sw4; cur_tr, tmin, tmax. Out: the pixels; the tile span noted
;; (the previous tile row flushed when the row changes). Trashes A, X, Y, t0,
;; t2, t4-t7, zr; keeps t1, t3.
.proc span
    sta slo
    lda tile_x,x
    sta t5                      ; last tile
    lda rmask_x,x
    sta t7
    ldx slo
    lda tile_x,x
    sta t4                      ; first tile
    lda lmask_x,x
    sta t6
    line_ptrs                   ; 26
    tya
    and #1
    sta p0                      ; the line's parity: its pattern is ce0/ce1 + p0
    tya                         ; the tiles spanned, per tile row
    lsr a
    lsr a
    lsr a
    note_tiles pixels
pixels:
    lda pcol
    cmp #17
    bne :+
    lda t6                      ; span_copy's edge masks
    sta t0
    lda t7
    sta t2
    jmp span_copy
:   ldx p0
    ldy t4
    cpy t5
    bne :+
    lda t6                      ; one byte: both edges' mask
    and t7
    sta t6
:   row_pixels
    rts
.endproc

;; span_copy: the span of colour 17: page 0's pixels, mapped at $A000
;; meanwhile (the shape's points may lie there). t0/t2 the edge masks, t4/t5
;; the first and last tile.
;; Out: $A000 holds the shape's bank again. Trashes A, Y, t0, t6, t7, zr;
;; keeps X.
.proc span_copy
    jsr page0_a000
    ldy t4
    lda lp + 1
    clc
    adc #$40
    sta t7
    sta chg                     ; (not 0) the row has changed: flush17
    lda lp
    sta t6
    lda lp2 + 1
    adc #$40                    ; carry clear
    sta zr + 1                  ; (zmul is done with it here)
    lda lp2
    sta zr
byte:
    cpy t5
    bne :+
    lda t2
    and t0
    sta t0
:   lda (lp),y
    eor (t6),y
    and t0
    eor (lp),y
    sta (lp),y
    lda (lp2),y
    eor (zr),y
    and t0
    eor (lp2),y
    sta (lp2),y
    lda #$FF
    sta t0
    cpy t5
    iny
    bcc byte
    jmp shape_a000
.endproc

;; flush_tiles: the tiles tmin..tmax of tile row cur_tr ($FF: none) switch
;; their sub-palettes by the colour (colour 17: page 0's), and their chunks
;; take the drawn page's chunk id (page_gen of the page at $6000), as their
;; base too; while util.bin is at $C000 dirty_c adds the tiles to their
;; masks instead.
;; Out: cur_tr = $FF. Trashes A, X, Y, t0, zt.
.proc flush_tiles
    ldy cur_tr
    bmi done
    row_span clear
    lda pcol
    cmp #17
    beq copy
tile:
    switch_tile                 ; 23
    cpx t0                      ; 3
    inx                         ; 2
    bcc tile                    ; 3  31 a tile
    same_page tile
    bcs dirty
copy:
    jsr page0_a000
    page0_pals $4000
    jsr shape_a000
dirty:                          ; the chunks tmin..tmax of the row take the page's id
    bit c_util
    bpl :+
    jmp dirty_c
:   lda cur_tr
    asl a
    asl a                       ; 4 x row (carry clear)
    sta t0
    ldx tmax
    adc chunk_x,x
    sta zt                      ; last chunk (zmul's scratch)
    ldx tmin
    lda chunk_x,x
    adc t0
    tax                         ; first chunk
    ldy sh_5113
    lda page_gen,y
:   sta CHUNK_IDS,x
    sta CHUNK_BASE,x
    cpx zt
    inx
    bcc :-
clear:
    lda #$FF
    sta cur_tr
done:
    rts
.endproc

.segment "RODATA"
chunk_x: .repeat TILES_W, i     ; tile column to chunk
        .byte i / 5
      .endrepeat
; The tiles of a chunk's mask (bit i: tile 5 k + i) up to tile column t
; (the others: tiles_from, tile_bit).
rm5:    .repeat TILES_W, t
        .byte (2 << (t .mod 5)) - 1
        .endrepeat
.segment "RASTER"
prow_x = pal_row                ; tile row r's first tile: 20 x r (pages.s)

.segment "UTILC"

; poly_c's side: dst = A x 256 / sdy as slope works it out, A the 8-bit
; difference end - start of two page x (0-255), the carry clear when it
; is negative, X = sdy (2-255: one line takes no slopes): |dx| x r(dy) >> 8
; by the reciprocal table, signed in 16 bits (poly_c's loops step 16 bits;
; dst + 2 is left as it was). About 50 cycles. Trashes A, Y; keeps X.
.macro cside dst
    .local pos, done
    ldy #0
    bcs pos
    eor #$FF                    ; carry clear: |dx|
    adc #1
    dey
pos:
    sta MMC5_MUL_A
    lda rcp_lo,x
    sta MMC5_MUL_B
    lda MMC5_MUL_B              ; high byte of |dx| x rl
    sta dst
    lda rcp_hi,x
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc dst
    sta dst
    lda MMC5_MUL_B
    adc #0
    sta dst + 1
    tya
    beq done
    sec
    lda #0
    sbc dst
    sta dst
    lda #0                      ; (|dx| > 0 here: the top byte is $FF)
    sbc dst + 1
    sta dst + 1
done:
.endmacro

; poly_c's segment sides from pxa and pxb, and its line count's high byte.
.macro sides
    lda #XBIAS                  ; accumulators: start x, a little up
    sta xl
    sta xr
    lda pxa
    sta xl + 1
    lda pxb
    sta xr + 1
    lda #1                      ; the line count for dec low, then high
    sta sdy + 1
.endmacro

; f17's copy of one byte of a plane from page 0 (src) into the page (dst)
; at Y under the mask: the page's bits where it is clear. A byte that
; changes sets chg (the bits that change, not 0): 29 cycles; one that stays
; as it is, 16.
.macro copy17 dst, src, mask
    .local same
    lda (dst),y                 ; 5
    eor (src),y                 ; 5
    and mask                    ; 3
    beq same                    ; 3
    sta chg                     ; 3
    eor (dst),y                 ; 5
    sta (dst),y                 ; 6
same:
.endmacro

; poly_c's walk from its first row: the loops come back to cnext.
.macro walk_start
    lda #<cnext
    sta seg_vec
    lda #>cnext
    sta seg_vec + 1
    lda #0
    sta prow + 1
.endmacro

; The rest of a point for poly_c, A its page x: that into pts, then its
; line (point_line); Y on to the next point, compared with its end (t2).
.macro cpoint_rest
    sta pts - 4,y
    iny
    point_line
    sta pts - 4,y
    iny
    cpy t2
.endmacro

; The line of the point at Y for poly_c into A: by + y x 123 >> 8 by ytab,
; 123 more past 255 (below the window: at most 245). The carry clear on
; the way in and out.
.macro point_line
    .local done
    lda (sptr),y
    adc by
    tax
    lda ytab,x
    bcc done
    adc #123 - 1
done:
.endmacro

; quad's page x of the point at Y into dst, as left works it out (right:
; as right, to qgen past page x 255, or to gen when given); Y on.
.macro qpoint_x dst, rt, gen
    lda (sptr),y
    adc bx
  .ifblank rt
    ror a
  .else
   .ifblank gen
    bcs qgen
   .else
    bcs gen
   .endif
    sec
    ror a
  .endif
    clc                         ; (ror's bit out)
    sta dst
    iny
.endmacro

; quad's line of the point at Y into dst, as cpoint_rest; Y on.
.macro qpoint_y dst
    point_line
    sta dst
    iny
.endmacro

;; poly_c (util.bin at $C000, while no DPCM sample plays: c_util): polygon
;; for the common case, zoom 64 with every point within page x 0-255 (the
;; window's 0-159, or past its right edge: the loops end each line at the
;; window's last pixel, or skip it; bx >= 0, else the polygon is clipped
;; at the left and goes polygon's way) and by >= 0 (its lines below the
;; window end the walk there). The points' page x and lines are worked out
;; once, in a row, into pts (about 50 cycles a point against some 100 by
;; point); each segment's slopes come from their 8-bit differences, as
;; slope gives them (to the bit); its lines are drawn by polygon's
;; unclipped and vertical loops, which come back to cnext (seg_vec), or by
;; cdot, thin and f17 (below). Boxes off the window are culled here as polygon
;; culls them; any other polygon goes polygon's way from the start
;; (polygon::generic), before anything is drawn. In and out as polygon.
.proc poly_c
    lda zflag
    beq gen0
z64:                            ; (cgroup's way in: zoom 64)
    ldy #1
    lda (sptr),y                ; W, at zoom 64 the byte itself; hw = W / 2
z64w:                           ; (cgroup's with W read)
    sta pxk
    lsr a
    eor #$FF                    ; bx = x - hw (x + ~hw + 1), within 0..319
    sec
    adc sx
    sta bx
    lda sx + 1
    adc #$FF
    beq :+
    bmi xleft                   ; left of the window
    cmp #1
    bne cull                    ; right of it: culled, as polygon culls
    ldx bx
    cpx #64
    bcs cull
:
bxhi:
    sta bx + 1
    ldy #2
    lda (sptr),y                ; H; hh = H / 2
    sta pyp
    lsr a
    eor #$FF                    ; by = y - hh, within 0..199
    sec
    adc sy
    sta by
    lda sy + 1
    adc #$FF
    bmi yup                     ; above the window
    bne cull                    ; below it
    sta by + 1
    lda by
    cmp #200
    bcs cull
    ldy #3
    lda (sptr),y                ; points: even, 4..PTS_N
    sta npt
    cmp #PTS_N + 1
    bcs gen0
    lsr a
    bcs gen0
    cmp #2
    bcc gen0
    lda pcol                    ; the colour set up already (cs_col is never
    cmp cs_col                  ; 16 or 17): 9 cycles
    beq set
    cmp #16
    bne setup
    rts                         ; no colour
gen0:
    jmp polygon::generic
xleft:                          ; x + hw < 0: culled; else clipped: colour 17
    lda pxk                     ; of W 2 or more from bx -128 on may come from
    lsr a                       ; the span cache (pts_c), the rest goes
    clc                         ; polygon's way
    adc sx
    lda sx + 1
    adc #0
    bmi cull
    lda pcol
    cmp #17
    bne gen0
    lda pxk
    cmp #2
    bcc gen0
    lda bx
    bpl gen0
    lda #$FF
    bne bxhi                    ; always
cull:
    rts
yup:                            ; y + hh < 0: culled; else clipped, polygon's way
    lda pyp
    lsr a
    clc
    adc sy
    lda sy + 1
    adc #0
    bpl gen0
    rts
setup:
    cmp #17                     ; page 0's pixels: nothing to set up
    beq set
    jsr csetup
set:
    lda pxk                     ; W of 2 or more: neither cdot's nor column's
    cmp #2
    bcs pts_c
    jsr cdot                    ; four points in a page column: drawn, carry set
    bcs :+
    lda #0                      ; column's W and H are 16 bits
    sta pxk + 1
    sta pyp + 1
    jsr column                  ; one page column: drawn there, carry set
    bcc pts_c
:   rts
pts_c:
    lda pcol                    ; colour 17: the span cache's polygon (carry
    cmp #17                     ; set: drawn from it), or one it may keep;
    bne :++                     ; none of its tile rows changed yet (the
    lda #0                      ; last polygon flushed its own: chg may
    sta chg                     ; only be left over from span_copy)
    jsr c17
    bcc :+
    rts
:   lda bx + 1                  ; left of the window and not there: polygon's
    bpl :+                      ; way
    jmp polygon::generic
:   lda npt
    cmp #4
    bne :+
    jmp quad
:   asl a                       ; 4 + 2 m: past the points' data
    adc #4                      ; (carry clear)
    sta t2
    ldy #4
    lda bx + 1
    bne right
left:                           ; bx 0..255: (bx + x) >> 1, its ninth bit
    lda (sptr),y                ; from the carry (clear on the way in and
    adc bx                      ; round: clc and cpy leave it so)
    ror a
    clc
    cpoint_rest
    bne left
    beq walk
generic:
    jmp polygon::generic
right:                          ; bx 256..319: (256 + bx + x) >> 1, up to
    lda (sptr),y                ; 255 (the carry as in left)
    adc bx
    bcs generic
    sec
    ror a
    clc
    cpoint_rest
    bne right
walk:                           ; polygon's walk, on pts (pj, pk: offsets there)
    walk_start
    lda pts                     ; the first side from point 0 ...
    sta pxa
    lda pts + 1
    sta pyp
    sta prow
    lda npt
    asl a
    tay
    lda pts - 2,y               ; ... the second from point m - 1
    sta pxb
    lda pts - 1,y
    cmp prow
    bcs :+
    sta prow                    ; row = min(line 0, line m - 1)
:   dey
    dey
    dey
    dey
    sty pk                      ; point m - 2
    lda #2
    sta pj                      ; point 1
    lda #$FF
    sta cur_tr
seg:
    ldy pk
    cpy pj
    bcc fin
    lda pts,y
    sta pxk
    ldy pj
    lda pts,y
    sta ptx
    lda pts + 1,y
    sta pty
    sec                         ; dy = line j - line j - 1
    sbc pyp
    bcc fin
segdy:                          ; (quad's way in: A = dy, Z from it)
    sta sdy
    bne slopes
    sta sc_i                    ; (a line of its own: the cache keeps none)
    ldy prow                    ; dy = 0: one line at the row, as line
    cpy #TILES_H * 8            ; draws it
    bcs cnext
    lda pxa
    cmp pxb
    bcc :+
    ldx pxa                     ; pxb <= pxa: pxb..pxa
    lda pxb
    jmp :++
:   ldx pxb                     ; pxa < pxb: pxa..pxb
:   cpx #160                    ; right of the window: up to its last pixel,
    bcc :+                      ; or none
    cmp #160
    bcs cnext
    ldx #159
:   jsr span
cnext:
    lda ptx
    sta pxa
    lda pty
    sta pyp
    lda pxk
    sta pxb
    inc pj
    inc pj
    dec pk
    dec pk
    jmp seg
fin:
    lda pcol
    cmp #17
    beq :+
    jmp flush_tiles
:   jsr page0_up3               ; (f17 may have left them there, or not)
fin17:                          ; (f17u's way out) a recording kept, page 0's
    lda sc_i                    ; palettes, the shape's banks back at $8000
    beq :+                      ; and $A000
    jsr sc_done
:   jsr flush17
    lda smap
    jmp map_pair
slopes:
    cmp #1                      ; one line (A = dy): from pxa to pxb, its
    bne :+                      ; slopes never stepped
    jmp one
:   lda ptx                     ; both sides vertical: polygon's vrect way,
    cmp pxa                     ; no slopes, but for both right of the
    bne sloped                  ; window (the slopes' way draws nothing)
    lda pxk
    cmp pxb
    bne sloped
    cmp #160
    bcc upright
    lda pxa
    cmp #160
    bcs sloped
upright:
    sides
    lda #0                      ; (clipx reads the high bytes)
    sta xl + 2
    sta xr + 2
    sta pfast
    sta sc_i                    ; (vrect's lines: the cache keeps none)
    jmp polygon::vert
sloped:
    ldx sdy
    lda ptx
    sec
    sbc pxa
    cside sl
    lda pxk
    sec
    sbc pxb
    cside sr
one:
    sides                       ; (the unclipped loops step 16 bits)
    lda pcol
    cmp #17
    beq f17
    jmp polygon::fast

f17:                            ; colour 17's lines: f17u (upload3.bin at
    jsr page0_up3               ; $A000), page 0 at $8000
    jmp f17u

; quad: four points (the most polygons), as left and right work them out
; but unrolled, straight into the walk's state for its one segment (from
; point 0 to 1 and from 3 to 2): about 200 cycles to the segment's dy
; against 350 by pts. Point 2's line plays no part in the walk.
quad:
    clc                         ; (npt's test set it)
    ldy #4                      ; points 0 and 3, line 1 (all a one-line
    lda bx + 1                  ; quad needs), then points 1 and 2's x
    bne qright
    qpoint_x pxa
    qpoint_y pyp
    iny
    qpoint_y pty
    ldy #10
    qpoint_x pxb
    qpoint_y t0
    jmp qwalk
qgen:
    jmp polygon::generic
qright:
    qpoint_x pxa, right
    qpoint_y pyp
    iny
    qpoint_y pty
    ldy #10
    qpoint_x pxb, right
    qpoint_y t0
qwalk:
    lda pyp                     ; row = min(line 0, line 3)
    cmp t0
    bcc :+
    lda t0
:   sta prow
    lda pty                     ; dy 0 or 1 but for colour 17: one line (thin)
    sec
    sbc pyp
    cmp #2
    bcs :+
    lda pcol
    cmp #17
    bne thin
:   clc
    ldy #6
    lda bx + 1
    bne :+
    qpoint_x ptx
    iny
    qpoint_x pxk
    jmp qfull
:   qpoint_x ptx, right, qgen2
    iny
    qpoint_x pxk, right, qgen2
    jmp qfull
qgen2:
    jmp polygon::generic
qfull:
    walk_start
    lda #2                      ; the segment: point 1 and point 2 (offsets
    sta pj                      ; in pts, as walk sets them for cnext)
    lda #4
    sta pk
    lda #$FF
    sta cur_tr
    lda pty                     ; dy = line 1 - line 0
    sec
    sbc pyp
    bcs :+
    jmp fin
:   jmp segdy

; thin: quad's polygon of one segment of dy 0 or 1, not colour 17. Either
; way the walk draws one line at min(line 0, line 3), from point 0's page x
; to point 3's (in either order, cut at the window's last pixel; points 1
; and 2 play no part); here it goes straight to span, or within one tile
; to cdot's dline, without the walk: about 290 cycles less in one tile, 100
; in more.
thin:
    lda prow
    cmp #TILES_H * 8
    bcs tnone                   ; below the window: nothing
    sta t1
    lda pxa                     ; the ends: Y first, X last
    ldx pxb
    cmp pxb
    bcc :+
    ldx pxa
    lda pxb
:   cpx #160                    ; right of the window: up to its last pixel,
    bcc :+                      ; or none
    cmp #160
    bcs tnone
    ldx #159
:   tay
    lda tile_x,x
    cmp tile_x,y
    bne tspan
    lda #1                      ; one line in one tile: dline's
    sta t3
    jmp dpix
tspan:
    lda #$FF
    sta cur_tr
    tya
    ldy t1
    jsr span
    jmp flush_tiles
tnone:
    rts

; X = the slot of the shape at sptr among cdot's one-pixel dots (polygons
; of four points are 12 bytes, so eight of them in a row take eight
; slots), then on to miss unless the slot holds it (dot_lo, DOT_HI,
; DOT_MAP). 35 cycles when it does.
.macro dot_known miss
    lda sptr
    lsr a
    lsr a
    and #7
    tax
    lda sptr
    cmp dot_lo,x
    bne miss
    lda soff + 1
    cmp DOT_HI,x
    bne miss
    lda sbank
    cmp DOT_MAP,x
    bne miss
.endmacro

;; cdot: a polygon of four points within one page column (W <= 1, 1 only
;; from an even bx, every point inside its box, the box within game y
;; 0..255), not colour 17, drawn as column would draw it: its walk has one
;; segment, from line L0 = line of point 0 to L1, so it draws max(L1 - L0,
;; 1) lines from min(L0, L3), none when L1 < L0 (point 2 plays no part).
;; Here those pixels one by one, and each tile row's palette switch and
;; chunk id once, without span's and flush_tiles' bookkeeping: about 300
;; cycles for a dot, 80 a line more, against some 800 and 280. The most
;; common dot, W 0, H 0 or 1 and points 0 and 3 on line 0 (one pixel at line
;; ytab[by], whatever its other points: by is at most 199), is known by its
;; data's place once found: about 150 cycles less then, and cgroup draws
;; it from its group's entry alone (dot_at). Eight such places are kept,
;; by (sptr >> 2) & 7 (a room's dots are a few such shapes in a row of the
;; data): the shape's offset (dot_lo, the low byte as sptr's; DOT_HI) and
;; bank (DOT_MAP: sbank, the drawing's), and its own colour (dot_col).
;; Carry set when drawn, clear when not such a polygon (nothing changed).
;; Trashes A, X, Y, t0-t7.
nodot:
    clc
    rts
cdot:
    lda pcol
    cmp #17
    beq nodot
    dot_known look
    ldx by                      ; the one pixel: line ytab[by]
    lda ytab,x
    sta t1
    lda #1
    sta t3
    jmp dcol
look:                           ; (X the slot until the one-pixel test)
    lda npt
    cmp #4
    bne nodot
    lda pxk                     ; W <= 1 (poly_c's test), from an even bx
    lsr a                       ; when 1
    bcc :+
    lda bx
    lsr a
    bcs nodot
:   lda by                      ; the box within 0..255 (carry clear)
    adc pyp
    bcs nodot
    lda pxk                     ; every point inside the box: x <= W (pxk),
    .repeat 4, i                ; then y <= H (pyp), the last point's first
    ldy #4 + 2 * i
    cmp (sptr),y
    bcc nodot
    .endrepeat
    lda pyp
    .repeat 4, i
    ldy #11 - 2 * i
    cmp (sptr),y
    bcc nodot
    .endrepeat
    lsr a                       ; the one-pixel dot: H 0 or 1, W 0, points 0
    ora pxk                     ; and 3 on line 0
    ldy #5
    ora (sptr),y
    ldy #11
    ora (sptr),y
    bne :+
    lda sptr
    sta dot_lo,x
    lda soff + 1
    sta DOT_HI,x
    lda sbank
    sta DOT_MAP,x
    ldy #0
    lda (sptr),y
    and #$3F
    sta dot_col,x
:   ldy #5
    lda (sptr),y                ; L0 (by + y stays below 256)
    clc
    adc by
    tax
    lda ytab,x
    sta t1
    ldy #7                      ; L1 - L0 lines, at least one; none below 0
    lda (sptr),y
    adc by
    tax
    lda ytab,x
    sec
    sbc t1
    bcc drawn
    bne :+
    lda #1
:   sta t3
    ldy #11                     ; from min(L0, L3)
    lda (sptr),y
    clc
    adc by
    tax
    lda ytab,x
    cmp t1
    bcs :+
    sta t1
:
dcol:
    lda bx + 1                  ; the page column
    lsr a
    lda bx
    ror a
    tax
    tay
dpix:                           ; (thin's way in: pixels Y..X of one tile)
    lda lmask_x,y               ; the pixels' mask
    and rmask_x,x
    sta t6
    lda tile_x,x
    sta t4
    lda t1
    lsr a
    lsr a
    lsr a
    sta t5                      ; the tile row
dline:
    ldy t1
    cpy #TILES_H * 8
    bcs drawn                   ; below the window (its row has no line)
    lda row_lo,y                ; the line's plane 0, plane 1 twenty bytes on
    sta lp
    lda row_hi,y
    sta lp + 1
    tya                         ; the line's parity: its pattern
    and #1
    tax
    ldy t4
    edge_byte lp, 0, 0
    tya                         ; (the carry clear from the cpy)
    adc #TILES_W
    tay
    edge_byte lp, 1, 0
    inc t1
    dec t3
    beq dtile                   ; the last line: its tile, and out
    lda t1
    and #7
    bne dline
    jsr dtile                   ; a new tile row: the last one's tile
    inc t5
    bne dline                   ; always
drawn:
    sec
    rts
dtile:                          ; tile t4 of tile row t5: its sub-palette
    ldy t5                      ; switched, its chunk the page's id, the
    lda prow_x,y
    clc
    adc t4
    tax
    switch_tile
    lda t5
    asl a
    asl a
    ldy t4
    adc chunk_x,y               ; (carry clear: 4 x row is below 64)
    tax
    tile_bit y                  ; tile in the chunk's mask
    ora CHUNK_MASK,x
    sta CHUNK_MASK,x
    ldy sh_5113
    lda page_gen,y
    sta CHUNK_IDS,x
    sec                         ; (drawn: dline's way out)
    rts

.endproc
poly_c64 := poly_c::z64
poly_c64w := poly_c::z64w

;; csetup: colour_setup for poly_c and dot_at (A = pcol, not cs_col, 16
;; or 17), its work here at once: the pattern and switch entries of the
;; colour; cpal, the fill's, is left as it was. About 75 cycles, 35 less
;; than colour_setup. Trashes A, X.
.proc csetup
    sta cs_col
    and #$0F
    tax
    colour_pattern
    colour_switch
    rts
.endproc

;; dot_at: cgroup's entry (sptr, soff + 1, sx, sy, scol), within the
;; depth: a one-pixel dot that cdot found, in the colour of the entry or its
;; own, drawn at once: its pixel at page x sx / 2 on line ytab[sy] (W 0 and
;; H 0 or 1 make its box the point), carry set. Its data is not read, so an
;; entry for another bank needs no mapping: about 120 cycles less than
;; poly_c's way for one in the group's banks, 250 in another. Carry clear,
;; nothing drawn, for any other shape, a box outside the window or a colour
;; of 16 and more (poly_c's way then). Trashes A, X, Y, t0-t7.
.proc dot_at
    dot_known no
    lda scol
    bpl :+
    lda dot_col,x
:   sta pcol
    cmp cs_col
    beq ready
    cmp #16
    bcs no
    jsr csetup
ready:
    ldx sy
    lda sy + 1
    bne no
    cpx #200
    bcs no
    lda ytab,x
    sta t1
    lda sx                      ; the page column: sx / 2, sx below 320
    ldy sx + 1                  ; (the carry clear)
    beq :+
    cpy #1
    bne no
    cmp #64
    bcs no
    sec
:   ror a
    tax
    tay
    lda #1
    sta t3
    jmp poly_c::dpix
no: clc
    rts
.endproc

;; c17: sc_look from upload3.bin, page 0 at $8000, for poly_c; the shape's
;; banks back after (sc_look's carry kept).
.proc c17
    jsr page0_up3
    jsr sc_look
    php
    lda smap
    jsr map_pair
    plp
    rts
.endproc

;; page0_up3: upload3.bin at $A000 (f17u and the span cache), then as
;; page0_8000. Keeps X, Y.
.proc page0_up3
    lda #UPLOAD3_BANK
    sta sh_5115
    sta MMC5_PRG_A000
.endproc                        ; (on into page0_8000)
.assert page0_8000 = page0_up3 + 7, error, "page0_up3 must fall into page0_8000"

;; page0_8000: page 0 as RAM at $8000, for colour 17. Keeps X, Y.
.proc page0_8000
    lda #0
    sta sh_5114
    sta MMC5_PRG_8000
    rts
.endproc

;; dirty_c: flush_tiles's chunk ids while util.bin is at $C000: the chunks
;; of tiles tmin..tmax of row cur_tr take the page's id, and the tiles go
;; into their masks (their bases stay: see Chunk ids in memmap.inc).
;; Out: cur_tr = $FF. Trashes A, X, Y, t0, zt.
.proc dirty_c
    ldy tmin
    ldx tmax
    lda chunk_x,y
    cmp chunk_x,x
    bne many
    tiles_from y                ; one chunk (the most): tmin..tmax, about 80
    and rm5,x                   ; cycles
    sta t0
    lda cur_tr
    asl a
    asl a
    ora chunk_x,y
    tax
    lda t0
    ora CHUNK_MASK,x
    sta CHUNK_MASK,x
    ldy sh_5113
    lda page_gen,y
    sta CHUNK_IDS,x
clear:
    lda #$FF
    sta cur_tr
    rts
many:
    lda cur_tr
    asl a
    asl a
    sta t0                      ; 4 x row
    ora chunk_x,x
    sta zt                      ; last chunk
    lda t0
    ora chunk_x,y
    tax                         ; first chunk
    tiles_from y                ; its tiles from tmin on
    ora CHUNK_MASK,x
    sta CHUNK_MASK,x
    ldy tmax
    lda rm5,y                   ; the last one's up to tmax
    ldy zt
    ora CHUNK_MASK,y
    sta CHUNK_MASK,y
    ldy sh_5113
    lda page_gen,y
    sta t0                      ; the page's id
    sta CHUNK_IDS,x
    ldy zt
    sta CHUNK_IDS,y
:   inx                         ; the chunks between: all five tiles
    cpx zt
    bcs :+
    sta CHUNK_IDS,x
    lda #$1F
    sta CHUNK_MASK,x
    lda t0
    bne :-                      ; always (ids are never 0)
:   lda #$FF
    sta cur_tr
    rts
.endproc
dirty_clear = dirty_c::clear     ; (flush17's empty row)

.segment "UTIL"

;; util_map_c000 (util.bin): util.bin mapped at $C000 too (c_util), for
;; poly_c, once no DPCM sample plays: only the main thread starts samples
;; (snd_request, which clears c_util first), so $4015 bit 4 clear stays
;; so until then. From util_present and util_boot. Trashes A.
.proc util_map_c000
    bit c_util
    bmi done
    lda APU_STATUS
    and #$10
    bne done
    lda #UTIL_BANK
    sta MMC5_PRG_C000
    lda #$80
    sta c_util
done:
    rts
.endproc

.segment "UP3"

;; new_j: chunk X's id J in page 0, when it is page 0's drawing id, names
;; those pixels for good once page 0 takes a new one (as when its ids are
;; handed on). Z set when that cannot be: the ids have run out (the
;; renumbering comes with the next). Keeps X.
.proc new_j
    lda CHUNK_IDS + $2000,x
    cmp page_gen
    bne :+
    lda id_next
    cmp #$FF
    beq out
    inc id_next
    lda id_next
    sta page_gen
:   lda #1                      ; (Z clear)
out:
    rts
.endproc

; The span cache: colour 17's polygons (page 0's pixels) as f17u draws
; them, line by line, for poly_c to draw them again from there. A
; polygon's lines at zoom 64 depend only on its shape, its box's top (by)
; and bx's place within a 16-unit column (8 page pixels, a byte): moved by
; whole columns, every line moves by whole bytes. So a slot holds, for
; one shape (smap, sptr), one bx & 15 and one by, each line's first and
; last page x less sc_b (the column's page x), unclipped, from the first
; line on. The water's hexagons of part 16002 come back at the same by
; and at 16 columns: drawing them again from here skips their points,
; slopes, walk and stepping.
; A slot (SC_SLOT bytes in RAM page 0 at SC_PAGE0, 64 of them, one for each
; by & 7 and bx & 15 >> 1): sptr + 1 (0: empty), sptr, smap, bx & 15, by,
; its end, the first line, the widest line end, then two bytes a line from
; SC_HEAD: the last pixel, the first. A polygon of more lines than fit,
; one with a line of its own (dy = 0) or vrect's lines is not kept.
SC_HEAD = 8
SC_AT   = SC_PAGE0 - $6000 + $8000  ; page 0 at $8000

; The chunks sc_k0..sc_k1 of tile row A (4 x row) of the page at $6000,
; against page 0's at $8000: on to unlike at the first whose id differs,
; else on after it with the carry set. Trashes A, X; keeps Y.
.macro row_alike unlike
    .local next
    ora sc_k0
    tax
next:
    lda CHUNK_IDS,x
    cmp CHUNK_IDS + $2000,x
    bne unlike
    txa
    and #3
    cmp sc_k1
    inx
    bcc next
.endmacro

; f17u's loop (replay 0), sc_play's (replay 1) and sc_playl's (replay 2):
; the lines' ends from the sides (the sides stepped, a recording fed by
; sc_rec) or from the slot at sc_p (sc_j on to sc_e; replay 2 starts them
; at the window's first pixel); the pointers, tile rows and bytes alike.
.macro f17_loop replay
  .if replay
    ldy prow
    jmp f17row
   .if replay = 1
f17out:
    jmp flush17
   .endif
  .else
    ldy prow
    cpy #TILES_H * 8
    bcc f17row
f17end:
    jmp poly_c::fin17
f17ge:                          ; xr >= xl: xl first
    ends_ge f17rec
  .endif
f17line:
    ldy prow                    ; 3
  .if !replay
    cpy #TILES_H * 8            ; 2
    bcs f17end                  ; 2  below the window: finished
  .endif
    tya                         ; 2
    and #7                      ; 2
    beq f17row                  ; 2
    clc                         ; 2  the same tile row: the pointers a line on
    lda lp                      ; 3
    adc #TILES_W * 2            ; 2
    sta lp                      ; 3
    sta t0                      ; 3
    bcc :+                      ; 3
    inc lp + 1
    inc t1
    clc
:   lda lp2                     ; 3
    adc #TILES_W * 2            ; 2
    sta lp2                     ; 3
    sta t2                      ; 3
    bcc f17x                    ; 3  30 in all, 10 more past a page
    inc lp2 + 1
    inc t3
    bcs f17x                    ; always
f17row:                         ; a new tile row (or the segment's first line)
  .if replay = 1
    tya                         ; the row's chunks under the polygon's
f17rowa:
    lsr a                       ; columns (sc_k0..sc_k1) all page 0's, by
    lsr a                       ; their ids or by the tiles eq_row found
    lsr a                       ; (sc_teq): its lines change nothing
    asl a
    asl a
    row_alike f17draw
f17skip:                        ; the row's lines left out at once: on to
    lda prow                    ; the next row's first line (prow | 7) + 1,
    ora #7                      ; n lines on, their ends 2 n bytes on, unless
    tax                         ; the slot's lines end first; about 40 cycles
    inx                         ; against 31 a line
    txa
    sec
    sbc prow
    asl a                       ; 2 n, the carry clear
    adc sc_j
    cmp sc_e
    bcs f17out
    sta sc_j
    stx prow
    txa
    jmp f17rowa                 ; (f17row with A = prow)
f17draw:
    jsr sc_teq                  ; the row's tiles under the polygon's columns
    bcs f17skip                 ; all page 0's: as above
    ldy prow
  .endif
    tya
    lsr a
    lsr a
    lsr a
    start_row f17ptr, flush17
f17ptr:                         ; the line's planes (lp, lp2) and page 0's at
    ldy prow                    ; $8000 (t0, t2), from the tables
    line_ptrs
    eor #$E0                    ; (A = lp2 + 1) $60-$6E to $80-$8E
    sta t3
    lda lp + 1
    eor #$E0
    sta t1
    lda lp
    sta t0
    lda lp2
    sta t2
f17x:
  .if replay = 1
    ldy sc_j                    ; 3  the line's ends from the slot (sc_look
    clc                         ; 2  saw that they stay below 256)
    lda (sc_p),y                ; 5
    adc sc_b                    ; 3
    tax                         ; 2
    iny                         ; 2
    lda (sc_p),y                ; 5
    iny                         ; 2
    sty sc_j                    ; 3
    adc sc_b                    ; 3
    tay                         ; 2  32
  .elseif replay = 2
    ldy sc_j                    ; 3  the line's ends from the slot, sc_b below
    iny                         ; 2  0: from the window's first pixel, none
    lda (sc_p),y                ; 5  when the last lies left of it
    clc                         ; 2
    adc sc_b                    ; 3  (the carry set for page x 0 on)
    bcs :+                      ; 3
    lda #0
:   sta sc_y                    ; 3
    dey                         ; 2
    lda (sc_p),y                ; 5
    iny                         ; 2
    iny                         ; 2
    sty sc_j                    ; 3
    clc                         ; 2
    adc sc_b                    ; 3
    tax                         ; 2
    ldy sc_y                    ; 3
    bcs f17m                    ; 3  47
    jmp f17next
  .else
    line_ends f17ge             ; 13
f17rec:
    lda sc_i                    ; 3  recording: the ends into the slot
    beq f17m                    ; 3
    jsr sc_rec
  .endif
f17m:
    cpx #160                    ; 2  the last pixel right of the window
    bcs f17clip                 ; 2
f17in:
  .if replay = 1
    cpx sc_xa                   ; 3  the line's pixels in the tiles that may
    bcc f17none                 ; 2  differ (sc_teq), sc_xa to sc_xb - 1:
    cpy sc_xb                   ; 3  those of the others change nothing
    bcs f17none                 ; 2
    cpy sc_xa                   ; 3
    bcs :+                      ; 3
    ldy sc_xa
:   cpx sc_xb                   ; 3
    bcc :+                      ; 3  22 as they were
    ldx sc_xb
    dex
:
  .endif
    line_edges                  ; 40
    tay                         ; 2  t4
    cpy t5                      ; 3
    bne f17two                  ; 3
    lda t6                      ; one byte: both edges' mask
    and t7
    sta t6
    copy17 lp, t0, t6
    copy17 lp2, t2, t6
    jmp f17next
f17clip:                        ; up to the window's last pixel, or none
    cpy #160                    ; when the first lies right of it too
    bcs f17none
    ldx #159
    bne f17in                   ; always
f17none:
    jmp f17next
f17two:                         ; both planes' bytes t4..t5: the first under t6,
    copy17 lp, t0, t6           ; those between whole, the last under t7;
    copy17 lp2, t2, t6          ; 72 cycles for two bytes as they were, 124
                                ; at most
    iny
    cpy t5
    beq f17last
f17mid:                         ; (Y is not 0 here: chg)
    lda (t0),y                  ; 5
    cmp (lp),y                  ; 5
    beq :+                      ; 3
    sta (lp),y
    sty chg
:   lda (t2),y                  ; 5
    cmp (lp2),y                 ; 5
    beq :+                      ; 3
    sta (lp2),y
    sty chg
:   iny                         ; 2
    cpy t5                      ; 3
    bne f17mid                  ; 3  34 a byte of both planes as it was, 52
                                ;    at most (one more where the loop
                                ;    crosses a page: lines of three bytes
                                ;    and more are few in colour 17)
f17last:
    copy17 lp, t0, t7
    copy17 lp2, t2, t7
f17next:
    inc prow
  .if replay
    lda sc_j
    cmp sc_e
    beq :+
    jmp f17line
:   jmp flush17
  .else
    dec sdy
    bne :+
    dec sdy + 1
    bne :+
    jmp poly_c::cnext           ; (the mappings stay until the walk ends)
:   step_sides
    jmp f17line
  .endif
.endmacro

;; f17u: polygon's unclipped loop for colour 17 (the sides' ends in the
;; window, or past its right edge, as polygon's), run from upload3.bin at
;; $A000 with page 0 at $8000 for the whole segment (poly_c's walk reads
;; only pts meanwhile): each line's bytes copied from page 0, the edges
;; under their masks, the bytes between whole, both planes a byte at a
;; time through a pointer for each plane of each page (lp, lp2; t0, t2),
;; worked out from the tables on a tile row's first line and moved on a
;; line on the others; the tile rows as there, flushed by flush17 (page 0's
;; palettes); each line's ends into the span cache while sc_i says so.
;; About 255 cycles a line of two bytes against 400 by span_copy. Out: to
;; poly_c's cnext (both mappings kept), or, the polygon finished below the
;; window, by fin17 (the shape's banks back). Trashes t0-t7.
.proc f17u
    f17_loop 0
.endproc

;; sc_play: the lines of the slot at sc_p (sc_j on to sc_e) from prow, drawn
;; as f17u draws them, the last tile row flushed. About 30 cycles a line
;; for its ends against 50 and more by the sides; the polygon's set-up,
;; about 900, not at all. Trashes A, X, Y, t0-t7.
.proc sc_play
    f17_loop 1
.endproc

;; sc_playl: sc_play for a polygon cut by the window's left edge (bx < 0,
;; sc_b below 0), from a slot that one inside it filled.
.proc sc_playl
    f17_loop 2
.endproc

;; sc_rec: line ends Y..X (page x, in either slot order) into the slot at
;; sc_p, sc_i on; a polygon of more lines than the slot holds is not kept
;; (sc_i = 0). Keeps X, Y.
.proc sc_rec
    sty sc_y
    ldy sc_i
    cpy #SC_SLOT
    bcs full
    txa
    sec
    sbc sc_b
    sta (sc_p),y                ; the last pixel
    cmp sc_m
    bcc :+
    sta sc_m
:   iny
    lda sc_y
    sec
    sbc sc_b
    sta (sc_p),y                ; the first
    iny
    sty sc_i
    ldy sc_y
    rts
full:
    lda #0
    sta sc_i
    ldy sc_y
    rts
.endproc

;; sc_look: the span cache's slot for poly_c's polygon (colour 17, zoom 64,
;; its box set up: bx, by; sptr, smap), upload3.bin at $A000 and page 0 at
;; $8000. Found, and its lines within page x 255 where it lies now: drawn
;; from the slot (sc_play), carry set. Else the slot is emptied and the
;; recording armed (sc_i), carry clear: poly_c draws the polygon its own
;; way, f17u feeds the slot, and fin17 keeps it (sc_done). About 110 cycles
;; to the lines. Trashes A, X, Y, t0-t7.
.proc sc_look
    lda by                      ; slot (by & 7) x 8 + (bx & 15) / 2
    and #7
    asl a
    asl a
    asl a
    sta sc_y
    lda bx
    and #15
    lsr a
    ora sc_y
    sta MMC5_MUL_A              ; at SC_AT + SC_SLOT x slot
    lda #SC_SLOT
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc #<SC_AT
    sta sc_p
    lda MMC5_MUL_B
    adc #>SC_AT
    sta sc_p + 1
    lda bx + 1                  ; sc_b = (bx >> 1) & $F8
    lsr a
    lda bx
    ror a
    and #$F8
    sta sc_b
    ldy #0                      ; the key
    lda (sc_p),y
    cmp sptr + 1
    bne miss
    iny
    lda (sc_p),y
    cmp sptr
    bne miss
    iny
    lda (sc_p),y
    cmp smap
    bne miss
    iny
    lda bx
    and #15
    cmp (sc_p),y
    bne miss
    iny
    lda (sc_p),y
    cmp by
    bne miss
    lda bx + 1                  ; bx < 0: the window's left edge cuts it
    bmi found
    ldy #7                      ; the widest line end, moved: below 256
    lda (sc_p),y
    clc
    adc sc_b
    bcs miss
found:
    ldy #5
    lda (sc_p),y
    sta sc_e
    iny
    lda (sc_p),y
    sta prow
    lda #0
    sta prow + 1
    lda #SC_HEAD
    sta sc_j
    lda #$FF
    sta cur_tr
    lda #SC_HEAD                ; no lines: nothing to draw
    cmp sc_e
    beq drawn
    lda bx + 1
    bmi :+
    jsr sc_same                 ; every chunk it covers page 0's: neither
    bcs drawn                   ; its pixels nor its palettes change
    jsr sc_play
drawn:
    sec
    rts
:   jsr sc_playl
    sec
    rts
miss:
    lda bx + 1                  ; left of the window: polygon's way, not kept
    bmi none
    lda #0
    tay
    sta (sc_p),y                ; empty until the recording is whole
    sta sc_m
    lda #SC_HEAD
    sta sc_i
    clc
    rts
none:
    lda #0
    sta sc_i
    clc
    rts
.endproc

.assert SC_SLOT * 64 <= $0B00, error, "the span cache's slots: $7400-$7EFF"

; Page 0 and a page p it is copied into in colour 17 are often alike in
; whole chunks (the water of part 16002: a background and page 0 that
; differ in a band). Chunk ids tell such chunks apart only when the
; content came from the same drawing. So when f17's copies leave a tile
; row as it was (flush17), each of its chunks whose id came from a copy
; (not page_gen[p]) and differs from page 0's (not page_gen[0]) is
; compared with page 0's, pixels and palettes; alike, its id becomes
; page 0's wherever a page, a page's base or a pattern table holds it
; (they all hold those pixels), so that the copies that bring it back
; bring page 0's id, and a polygon from the span cache that lies in such
; chunks alone changes nothing and is not drawn (sc_same). Unlike, the
; page keeps the id it compared (EQ_FAIL), so that no chunk is compared
; twice for the same pair.

;; sc_same: carry set when every chunk that the slot's lines cover (lines
;; prow on, page x from sc_b to the widest line end, within the window)
;; holds page 0's id in the page at $6000 (page 0 at $8000). Out: sc_k0,
;; sc_k1 those chunks' columns, sc_n0, sc_n1 the tiles of the first and the
;; last that the lines may touch (sc_play's rows too). About 110 cycles.
;; Trashes A, X, Y, t0, t1.
.proc sc_same
    ldy #7
    lda (sc_p),y                ; the widest line end, moved (below 256)
    clc
    adc sc_b
    cmp #160
    bcc :+
    lda #159
:   lsr a
    lsr a
    lsr a
    tax
    lda chunk_x,x
    sta sc_k1                   ; the last chunk column
    lda rm5,x
    sta sc_n1                   ; its tiles up to the last
    lda sc_b
    lsr a
    lsr a
    lsr a
    tax
    lda chunk_x,x
    sta sc_k0                   ; the first
    tiles_from x
    sta sc_n0                   ; its tiles from the first on
    lda sc_e                    ; the last line: prow + lines - 1
    sec
    sbc #SC_HEAD + 2
    lsr a
    clc
    adc prow
    lsr a
    lsr a
    lsr a
    asl a
    asl a
    sta t1                      ; 4 x the last tile row
    lda prow
    lsr a
    lsr a
    lsr a
    asl a
    asl a                       ; 4 x the first
row:
    sta t0
    row_alike no
    lda t0
    cmp t1
    bcs :+                      ; the last row done (carry set)
    adc #4                      ; (carry clear)
    bcc row                     ; always
:   rts
no: clc
    rts
.endproc


;; eq_row: flush17's end for a tile row that f17 left as it was (Y = cur_tr,
;; X..t0 its tiles, page 0 at $8000, the page p at $6000): each of the
;; row's chunks compared with page 0's where the ids allow it (above).
;; Found unlike, the tiles that differ go to EQ_TILES, for sc_teq, and
;; eq_j takes page 0's id J that they were found against: a J other than
;; the one there first makes the other pages forget theirs. Out: as
;; flush17. Trashes A, X, Y, t0-t7, zt, sc_y.
.proc eq_row
    lda sh_5113
    beq done                    ; page 0 into itself
    tya
    asl a
    asl a
    sta t1                      ; 4 x row
    ldy tmax
    lda chunk_x,y
    sta t3                      ; the last chunk column
    ldy tmin
    lda chunk_x,y
    sta t2                      ; the first
chunk:
    lda t1
    ora t2
    tax                         ; the chunk
    ldy sh_5113
    lda CHUNK_IDS,x             ; I, from a copy, not EQ_FAIL's, not
    cmp page_gen,y              ; page 0's J
    beq next
    cmp EQ_FAIL,x
    beq next
    cmp CHUNK_IDS + $2000,x
    beq next
    jsr eq_chunk
    bne unlike
    jsr new_j                   ; J must name page 0's pixels for good
    beq next                    ; (no ids left)
    jsr relabel
    jmp next
unlike:                         ; (X = zt)
    pha                         ; the tiles
    lda CHUNK_IDS,x
    sta EQ_FAIL,x
    jsr new_j
    bne :+
    pla                         ; no ids left: no tile known alike
    lda #$1F
    bne keep                    ; always
:   lda CHUNK_IDS + $2000,x     ; J
    cmp eq_j,x
    beq same
    sta eq_j,x                  ; another J: the other pages' tiles were
    ldy #3                      ; found against the last one
page:
    cpy sh_5113
    beq pnext
    sty sh_5114
    sty MMC5_PRG_8000
    lda #$1F
    sta EQ_TILES + $2000,x
pnext:
    dey
    bne page
    sty sh_5114                 ; page 0 at $8000 again
    sty MMC5_PRG_8000
same:
    pla
keep:
    sta EQ_TILES,x
next:
    inc t2
    lda t3
    cmp t2
    bcs chunk                   ; on to the last
done:
    jmp dirty_clear
.endproc

;; eq_chunk: the tiles of chunk X (4 x row t1, column t2) of the page at
;; $6000 whose pixels or tile palettes differ from page 0's (page 0 at
;; $8000): A = their mask (bit i: tile 5 t2 + i), Z set when there are
;; none. The lines are compared until all five tiles differ: about 1600
;; cycles when alike. Out: X = zt = the chunk, t1 as it was. Trashes Y,
;; t0, t4-t7, sc_y.
.proc eq_chunk
    stx zt
    lda t2                      ; the chunk's first byte in a line: 5 x column
    asl a
    asl a
    adc t2                      ; (carry clear: below 16)
    sta t6
    lda t1
    asl a                       ; 8 x row: its first line
    sta t7
    lda #0
    sta sc_y                    ; the tiles found unlike
line:
    ldy t7
    lda row_lo,y
    sta t4
    sta t0
    lda row_hi,y
    sta t5
    eor #$E0
    sta t1                      ; page 0's line: the same, $2000 on
    ldy t6
    jsr bytes5                  ; plane 0
    lda t6
    clc
    adc #TILES_W
    tay
    jsr bytes5                  ; plane 1
    lda sc_y
    cmp #$1F
    beq out                     ; all five differ
    inc t7
    lda t7
    and #7
    bne line
    lda zt                      ; the tiles' palettes: 20 x row + 5 x column
    lsr a
    lsr a
    tay
    lda prow_x,y
    clc
    adc t6
    tax
    ldy #1                      ; the tile's bit
pal:
    lda TILEPAL,x
    cmp TILEPAL + $2000,x
    beq :+
    tya
    ora sc_y
    sta sc_y
:   inx
    tya
    asl a
    tay
    cpy #$20
    bne pal
out:
    lda zt                      ; (t1: the caller's)
    and #$FC
    sta t1
    ldx zt
    lda sc_y                    ; the mask (Z)
    rts
bytes5:                         ; bytes Y.. of the lines at t4 and t0: those
    .repeat 5, i                ; that differ mark their tiles in sc_y
    lda (t4),y
    cmp (t0),y
    beq :+
    lda #1 << i
    ora sc_y
    sta sc_y
:   iny
    .endrepeat
    rts
.endproc

;; relabel: chunk X of the page at $6000 holds page 0's pixels: its id I
;; (CHUNK_IDS) becomes page 0's, J, wherever a page, a page's base or a
;; pattern table holds I there. Keeps X, t1-t3; trashes A, Y, t4, t5.
.proc relabel
    lda CHUNK_IDS,x
    sta t4                      ; I
    lda CHUNK_IDS + $2000,x
    sta t5                      ; J
    sta CHUNK_IDS,x
    lda CHUNK_BASE,x
    cmp t4
    bne :+
    lda t5
    sta CHUNK_BASE,x
:   lda TBL_IDS + $2000,x       ; the tables (page 0's RAM)
    cmp t4
    bne :+
    lda t5
    sta TBL_IDS + $2000,x
:   lda TBL_IDS + $2000 + TILES_W * TILES_H / 5,x
    cmp t4
    bne :+
    lda t5
    sta TBL_IDS + $2000 + TILES_W * TILES_H / 5,x
:   ldy #3                      ; the other pages at $8000 in turn
page:
    cpy sh_5113
    beq pnext
    sty sh_5114
    sty MMC5_PRG_8000
    lda CHUNK_IDS + $2000,x
    cmp t4
    bne :+
    lda t5
    sta CHUNK_IDS + $2000,x
:   lda CHUNK_BASE + $2000,x
    cmp t4
    bne pnext
    lda t5
    sta CHUNK_BASE + $2000,x
pnext:
    dey
    bne page
    sty sh_5114                 ; page 0 at $8000 again
    sty MMC5_PRG_8000
    rts
.endproc

;; sc_teq (UTILC: sc_play runs while util.bin is at $C000): carry set
;; when every tile of tile row prow >> 3 that the slot's lines may touch
;; (sc_n0 in chunk column sc_k0 on, sc_n1 in sc_k1, all five between)
;; holds page 0's pixels and palettes in the page at $6000; else the tiles
;; from the first to the last that may not, as page x sc_xa to sc_xb - 1,
;; for sc_play to draw the row's lines there alone (the rest would change
;; nothing: the water's hexagons of part 16002 over a copied page that
;; differs from page 0 in some of their tiles only). A tile holds page 0's
;; when its chunk holds page 0's id; or, by eq_row, when that comparison
;; (page 0's id as it met it) found it alike, and the chunk holds the id
;; it compared, or that id as its base and the tile is not in its mask
;; (drawn into since); or when the chunk's base is page 0's id and the tile
;; is not in its mask (page 0 at $8000). About 40 cycles a chunk, 40 more
;; where tiles differ. Trashes A, X, Y, t0, t1.
.segment "UTILC"
.proc sc_teq
    lda prow
    and #$F8
    lsr a
    sta t0                      ; 4 x row
    lda #$FF
    sta sc_xa                   ; no tile yet
    ldy sc_k0
chunk:
    tya
    ora t0
    tax
    lda CHUNK_IDS + $2000,x     ; page 0's id
    cmp CHUNK_IDS,x
    beq alike
    cmp CHUNK_BASE,x            ; page 0's but for the tiles drawn since
    bne :+
    lda #0
    beq drawn                   ; always
:   cmp eq_j,x                  ; else page 0's id as eq_row compared it ...
    bne all
    lda EQ_FAIL,x               ; ... with the chunk's content as it is,
    cmp CHUNK_IDS,x             ; or as it was copied but for the tiles
    beq found                   ; drawn since
    cmp CHUNK_BASE,x
    bne all
    lda EQ_TILES,x
drawn:
    ora CHUNK_MASK,x
    bcs tiles                   ; always (the carry set by equal ids)
all:
    lda #$1F                    ; nothing known: every tile
    bne tiles                   ; always
found:
    lda EQ_TILES,x
tiles:
    sta t1                      ; the chunk's tiles that may differ ...
    lda #$1F
    cpy sc_k0
    bne :+
    lda sc_n0
:   cpy sc_k1
    bne :+
    and sc_n1
:   and t1                      ; ... among the polygon's
    beq alike
    tax
    lda ends5,x                 ; the last of them, from the chunk's first
    lsr a                       ; tile column
    lsr a
    lsr a
    lsr a
    adc col5,y                  ; (carry clear: bit 3 of ends5 is clear)
    sta sc_xb                   ; the last so far
    lda sc_xa
    bpl alike                   ; the first is known
    lda ends5,x
    and #7
    adc col5,y                  ; (carry clear: no tile column past 255)
    sta sc_xa
alike:
    cpy sc_k1
    iny
    bcc chunk
    lda sc_xa                   ; (the carry set)
    bmi done                    ; none: the row changes nothing
    lda sc_xb
    adc #0                      ; (carry set: + 1)
    asl a
    asl a
    asl a
    sta sc_xb                   ; past the last one's
    lda sc_xa
    asl a
    asl a
    asl a
    sta sc_xa                   ; the first one's page x (the carry clear:
done:                           ; below 20)
    rts
.endproc
; By a chunk's tile mask (0 is never looked up): its first tile, and its
; last << 4.
ends5:  .repeat 32, m
        .byte ((m & 1) = 0) + ((m & 3) = 0) + ((m & 7) = 0) + ((m & 15) = 0) + ((m >= 2) + (m >= 4) + (m >= 8) + (m >= 16)) * 16
        .endrepeat
.segment "UP3"

;; sc_done: the slot being filled (sc_p, page 0 at $8000) takes its end, its
;; first line (the lines run on to prow) and its key, written last, so
;; that only a whole recording is ever found. In: A = sc_i. Out: sc_i = 0.
.proc sc_done
    ldy #5
    sta (sc_p),y                ; the end
    sec
    sbc #SC_HEAD
    lsr a                       ; lines
    eor #$FF
    sec
    adc prow
    iny
    sta (sc_p),y                ; the first line: prow - lines
    iny
    lda sc_m
    sta (sc_p),y                ; the widest line end
    lda #0
    sta sc_i
    ldy #4
    lda by
    sta (sc_p),y
    dey
    lda bx
    and #15
    sta (sc_p),y
    dey
    lda smap
    sta (sc_p),y
    dey
    lda sptr
    sta (sc_p),y
    dey
    lda sptr + 1
    sta (sc_p),y
    rts
.endproc

;; flush17: flush_tiles for f17, page 0 at $8000 meanwhile (it stays): the
;; tiles tmin..tmax of row cur_tr take page 0's palettes, then dirty_c, but
;; for a row that f17's copies and the palettes left as it was (chg 0): its
;; chunks keep their ids, which still name its pixels. About 70 cycles less
;; than flush_tiles with its mappings and f17's. Every other way of drawing
;; colour 17 sets chg (span_copy), so that a row it shares is not left out.
;; Out: cur_tr = $FF, chg = 0. Trashes A, X, Y, t0, zt.
.proc flush17
    ldy cur_tr
    bmi done
    row_span empty
copy:
    lda TILEPAL + $2000,x
    cmp TILEPAL,x
    beq :+
    sta TILEPAL,x
    stx chg                     ; (X + 1 below: tiles 0-239)
    inc chg
:   cpx t0
    inx
    bcc copy
    lda chg
    beq same
    lda #0
    sta chg
    jmp dirty_c
same:
    jmp eq_row                  ; (upload3.bin at $A000)
empty:
    jmp dirty_clear
done:
    rts
.endproc
