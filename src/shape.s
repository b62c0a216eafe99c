; The shape walker: the polygon and sprite instructions build draw records;
; a record is drawn by walking its shape (groups of shapes, nested up to 16
; deep, each child placed and zoomed) down to polygons for the rasteriser
; (draw.s). Shape data is read in place from the part's polygon banks,
; mapped at $8000 and $A000.

.include "hw.inc"
.include "memmap.inc"
.include "shape.inc"
.include "draw.inc"
.include "text.inc"
.include "interp.inc"
.include "pages.inc"

.segment "CODE"

; The ROM bank of the shape at soff: sbank + soff / 8 KB (the bank its
; offset falls in). 18 cycles.
.macro shape_bank
    lda soff + 1
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    clc
    adc sbank
.endmacro

; A group entry at ptr: its shape's offset into soff (t0 its first byte,
; bit 7 set when a colour follows); Y = 2 after it.
.macro entry_soff ptr
    ldy #0
    lda (ptr),y                 ; W: offset / 2, bit 15 a colour
    sta t0
    iny
    lda (ptr),y
    asl a
    sta soff
    lda t0
    rol a
    sta soff + 1
    iny
.endmacro

; dst = the group's origin g + the entry's byte at Y (zoom 64: as it is).
.macro place64 ptr, g, dst
    lda (ptr),y
    clc
    adc g
    sta dst
    lda g + 1
    adc #0
    sta dst + 1
.endmacro

; sptr: the CPU address of the shape at soff (its bank at $8000).
.macro soff_ptr
    lda soff
    sta sptr
    lda soff + 1
    and #$1F
    ora #$80
    sta sptr + 1
.endmacro

; pcol: the colour of the polygon whose first byte is in A, or the one its
; record or group entry gives (scol, $FF: none).
.macro poly_colour
    .local own
    and #$3F
    ldx scol
    bmi own
    txa
own:
    sta pcol
.endmacro

; A group's walk state (its entry pointer ptr, gx, gy, gleft) onto the
; stack, and back from it.
.macro keep_group ptr
    lda ptr
    pha
    lda ptr + 1
    pha
    lda gx
    pha
    lda gx + 1
    pha
    lda gy
    pha
    lda gy + 1
    pha
    lda gleft
    pha
.endmacro
.macro take_group ptr
    pla
    sta gleft
    pla
    sta gy + 1
    pla
    sta gy
    pla
    sta gx + 1
    pla
    sta gx
    pla
    sta ptr + 1
    pla
    sta ptr
.endmacro

; A group's child drawn by draw_shape at the next depth: the group's state
; (smap, its walk state through ptr and the byte more, if given) kept on
; the stack meanwhile, the group's banks mapped again after.
.macro draw_child ptr, more
    lda smap
    pha
    keep_group ptr
  .ifnblank more
    lda more
    pha
  .endif
    inc sdepth
    jsr draw_shape
    dec sdepth
  .ifnblank more
    pla
    sta more
  .endif
    take_group ptr
    pla
    sta smap
    jsr map_shape
.endmacro

;; op_poly (opcodes $80-$FF): shape ((op << 8) | a) x 2 of the polygon bank
;; at x, y (y above 199 moves x right by the excess and stays 199), zoom 64.
;; Handler (from run_loop): in Y at the opcode; out through next_y. Trashes
;; A, X, Y, t0-t7 and the drawing state when it draws at once.
.proc op_poly
    lda part_rec + PR_POLY
    sta DREC
    iny                         ; past the opcode
    lda (pc),y
    asl a
    sta DREC + 1
    lda opcode
    rol a
    sta DREC + 2
    iny
    lda (pc),y
    sta DREC + 3
    iny
    lda #0
    sta DREC + 4
    sta DREC + 6
    sta DREC + 8
    lda (pc),y
    cmp #200
    bcc :+
    sbc #199                    ; carry set
    clc
    adc DREC + 3
    sta DREC + 3
    bcc :+
    inc DREC + 4
:   lda (pc),y
    cmp #200
    bcc :+
    lda #199
:   sta DREC + 5
    lda #64
    sta DREC + 7
    iny
    jmp record_next
.endproc

;; op_sprite (opcodes $40-$7F): shape (16-bit operand) x 2; x, y and zoom as
;; the opcode's bits say; the second polygon bank when bits 1-0 are both set.
;; Handler (from run_loop): in Y at the opcode; out through next_y. Trashes
;; A, X, Y, t0-t7 and the drawing state when it draws at once.
.proc op_sprite
    lda part_rec + PR_POLY
    sta DREC
    lda #0
    sta DREC + 8
    iny                         ; past the opcode
    lda (pc),y
    sta t0
    iny
    lda (pc),y
    iny
    asl a
    sta DREC + 1
    lda t0
    rol a
    sta DREC + 2
    ; x
    lda opcode
    and #$30
    cmp #$10
    beq xvar
    bcc xword
    lda (pc),y                  ; a byte, + 256 with bit 4
    iny
    sta DREC + 3
    lda opcode
    lsr a
    lsr a
    lsr a
    lsr a
    and #1
    sta DREC + 4
    jmp y_
xvar:
    jsr read_var
    stx DREC + 3
    sta DREC + 4
    jmp y_
xword:
    lda (pc),y
    sta DREC + 4
    iny
    lda (pc),y
    sta DREC + 3
    iny
y_: lda opcode
    and #$0C
    cmp #$04
    beq yvar
    bcc yword
    lda (pc),y
    iny
    sta DREC + 5
    lda #0
    sta DREC + 6
    jmp z_
yvar:
    jsr read_var
    stx DREC + 5
    sta DREC + 6
    jmp z_
yword:
    lda (pc),y
    sta DREC + 6
    iny
    lda (pc),y
    sta DREC + 5
    iny
z_: lda opcode
    and #3
    beq z64
    cmp #2
    beq zbyte
    bcs poly2
    jsr read_var                ; zoom from a variable (unsigned)
    stx DREC + 7
    sta DREC + 8
    jmp go
zbyte:
    lda (pc),y
    iny
    sta DREC + 7
    jmp go
poly2:
    lda part_rec + PR_POLY2
    sta DREC
z64:
    lda #64
    sta DREC + 7
go:
    ; fall through
.endproc

;; record_next: the draw record at DREC drawn or deferred (draw_or_defer),
;; then the next instruction, Y bytes on: the draw instructions' common tail.
.proc record_next
    sty op_y
    jsr draw_or_defer
    ldy op_y
    jmp next_y
.endproc

;; read_var: the variable named by the operand at Y: X low, A high; Y past.
;; Keeps t0-t7.
.proc read_var
    lda (pc),y
    iny
    tax
    lda VAR_HI,x
    pha
    lda VAR_LO,x
    tax
    pla
    rts
.endproc

;; draw_record: draws the record at DREC into the page at $6000 (the colour
;; record unpacked); materialise enters a shape's at placed, with sbank..szoom
;; taken from its list. Leaves the shape banks (or the directory) mapped: the
;; caller maps the code banks back (map_code) once it has drawn what it
;; draws. Trashes everything.
.proc draw_record
    lda DREC
    beq text
    sta sbank
    ldx #6
:   lda DREC + 1,x
    sta soff,x                  ; soff, sx, sy, szoom in a row, by twos
    lda DREC + 2,x
    sta soff + 1,x
    dex
    dex
    bpl :-
placed:                         ; (materialise's way in: sbank..szoom set)
    lda szoom + 1
    bne :+
    lda szoom
    cmp #64
    bne :+
    lda #1
    bne :++
:   lda #0
:   sta zflag
    lda #$FF
    sta scol
    lda #0
    sta sdepth
    jmp draw_shape
text:
    jmp draw_text
.endproc
draw_placed := draw_record::placed

;; map_shape: shape banks smap and smap + 1 at $8000 and $A000, unless the
;; shadows say they are there already (23 cycles then, 35 when it maps).
;; Keeps X, Y.
.proc map_shape
    lda smap
    ora #ROM_BIT
    cmp sh_5114
    bne map
    adc #0                      ; carry set (equal): smap + 1
    cmp sh_5115
    bne map
    rts
map:
    lda smap
    jmp map_pair
.endproc

;; zmul: A x zoom / 64 (floor) into zr/zr+1. About 70 cycles for a zoom
;; below 256, 100 above; zmulz, where the zoom is known not to be 64, 12
;; less. Keeps X, Y.
.proc zmul
    sta zt
    lda zflag
    beq zoomed
    lda zt
    sta zr
    lda #0
    sta zr + 1
    rts
zoomed:
    lda zt
::zmulz:
    sta MMC5_MUL_A
    lda szoom
    sta MMC5_MUL_B
    lda szoom + 1
    bne wide
    sta zr + 1                  ; a 16-bit product: << 2, its top byte and two bits
    lda MMC5_MUL_B
    sta zr
    lda MMC5_MUL_A
    asl a
    rol zr
    rol zr + 1
    asl a
    rol zr
    rol zr + 1
    rts
wide:
    lda MMC5_MUL_A
    sta zt
    lda MMC5_MUL_B
    sta zr
    lda szoom + 1
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc zr
    sta zr
    lda MMC5_MUL_B
    adc #0
    sta zr + 1
    asl zt                      ; 24 bits << 2, the top two bytes: >> 6
    rol zr
    rol zr + 1
    asl zt
    rol zr
    rol zr + 1
    rts
.endproc

;; draw_shape: the shape at soff of the shape data from bank sbank, at sx,
;; sy, zoom szoom, colour scol ($FF: the shape's own), group depth sdepth.
;; Trashes A, X, Y, t0-t7 and the drawing state; leaves the shape banks
;; mapped.
.proc draw_shape
    lda sdepth
    cmp #17
    bcs done
    shape_bank
    sta smap
    jsr map_shape
    soff_ptr
    ldy #0
    lda (sptr),y
    cmp #$C0
    bcc notpoly
    poly_colour
    jmp polygon
notpoly:
    and #$3F
    cmp #2
    beq group
done:
    rts
group:
    bit c_util                  ; util.bin at $C000: cgroup's way at zoom 64
    bpl gzoom
    jmp cgroup
gzoom:                          ; (cgroup's way back when zoomed)
    ; gx = sx - z(ox), gy = sy - z(oy)
    iny
    lda (sptr),y
    jsr zmul
    sec
    lda sx
    sbc zr
    sta gx
    lda sx + 1
    sbc zr + 1
    sta gx + 1
    ldy #2
    lda (sptr),y
    jsr zmul
    sec
    lda sy
    sbc zr
    sta gy
    lda sy + 1
    sbc zr + 1
    sta gy + 1
    ldy #3
    lda (sptr),y
    sta gleft                   ; entries - 1
    lda sptr                    ; the first entry
    clc
    adc #4
    sta sptr
    bcc entry
    inc sptr + 1
entry:
    entry_soff sptr
    lda zflag
    beq ezoom
    place64 sptr, gx, sx        ; zoom 64: the child's place as it is
    ldy #3
    place64 sptr, gy, sy
    jmp placed
ezoom:
    lda (sptr),y
    jsr zmulz
    clc
    lda gx
    adc zr
    sta sx
    lda gx + 1
    adc zr + 1
    sta sx + 1
    ldy #3
    lda (sptr),y
    jsr zmulz
    clc
    lda gy
    adc zr
    sta sy
    lda gy + 1
    adc zr + 1
    sta sy + 1
placed:
    lda #$FF
    ldx #4
    bit t0
    bpl :+
    ldy #4
    lda (sptr),y
    and #$7F
    ldx #6
:   sta scol
    txa
    clc
    adc sptr
    sta sptr
    bcc :+
    inc sptr + 1
:   ; A polygon child in the group's banks, within the depth, is drawn
    ; here, keeping the group's state but its pointer (as draw_shape would
    ; draw it: about 160 cycles less).
    shape_bank
    cmp smap
    bne child
    lda sdepth
    cmp #16
    bcs child                   ; too deep: draw_shape leaves it out
    lda soff
    sta t0
    lda soff + 1
    and #$1F
    ora #$80
    sta t1
    ldy #0
    lda (t0),y
    cmp #$C0
    bcc child
    poly_colour
    lda sptr
    pha
    lda sptr + 1
    pha
    lda t0
    sta sptr
    lda t1
    sta sptr + 1
    jsr polygon                 ; keeps smap and the mappings
    pla
    sta sptr + 1
    pla
    sta sptr
    jmp next
child:                          ; save the group, draw the child, take the group back
    draw_child sptr
next:
    dec gleft
    lda gleft
    cmp #$FF
    beq :+
    jmp entry
:   rts
.endproc


.segment "UTILC"

;; cgroup (util.bin at $C000, while c_util is set): draw_shape's group at
;; zoom 64, its polygon children in the group's banks handed to poly_c
;; straight away. The entries are read through gp, so that a polygon
;; child needs no save of the group's pointer, and the bank test compares
;; soff's top bits with the group's (gbits); groups in its banks it draws
;; itself, through inner. Other children go through draw_shape as there.
;; In and out as draw_shape's group (sptr at the group, the shape banks
;; smap mapped, sx, sy, sdepth).
.proc cgroup
    lda zflag
    bne :+
    jmp draw_shape::gzoom       ; zoomed (Y = 0 there)
:   lda smap                    ; the group's bank as soff's top three bits
    sec
    sbc sbank
    asl a
    asl a
    asl a
    asl a
    asl a
    sta gbits
    lda sdepth                  ; children too deep for drawing here (draw_shape
    cmp #16                     ; leaves them out): all through child
    bcc inner
    lda #$FF
    sta gbits                   ; no soff matches
inner:                          ; (a group's group in its banks: gbits as there)
    ldy #1                      ; gx = sx - ox, gy = sy - oy
    sec
    lda sx
    sbc (sptr),y
    sta gx
    lda sx + 1
    sbc #0
    sta gx + 1
    iny
    sec
    lda sy
    sbc (sptr),y
    sta gy
    lda sy + 1
    sbc #0
    sta gy + 1
    iny
    lda (sptr),y
    eor #$FF
    sta gleft                   ; here minus the entries (draw_shape: entries - 1)
    clc                         ; the first entry
    lda sptr
    adc #4
    sta gp
    lda sptr + 1
    adc #0
    sta gp + 1
entry:                          ; W: offset / 2, bit 15 a colour; soff's high
    ldy #0                      ; byte, and sptr as soff_ptr makes it (soff's
    lda (gp),y                  ; low byte there too); X the first byte
    tax
    iny
    lda (gp),y
    asl a
    sta sptr
    txa
    rol a
    sta soff + 1
    and #$1F
    ora #$80
    sta sptr + 1
    iny
    place64 gp, gx, sx          ; the child's place as it is
    iny
    place64 gp, gy, sy
    lda #$FF
    cpx #$80
    bcc :+
    iny
    lda (gp),y
    and #$7F
    iny                         ; (a word)
:   sta scol
    tya                         ; the entry's length (Y + 1): 4, 6 with a
    sec                         ; colour
    adc gp
    sta gp
    bcc :+
    inc gp + 1
:   lda soff + 1                ; a polygon in the group's banks, within the
    and #$E0                    ; depth: drawn here, one of W 0 that cdot
    cmp gbits                   ; found a one-pixel dot from the entry alone
    bne other                   ; (dot_at)
    ldy #0
    lda (sptr),y
    cmp #$C0
    bcc group
    poly_colour
    ldy #1
    lda (sptr),y                ; W (0: perhaps such a dot)
    beq dot
    jsr poly_c64w               ; (poly_c past its zoom test, A = W) keeps
next:                           ; smap and the mappings
    inc gleft
    bne entry
    rts
dot:
    jsr dot_at
    bcs next
    jsr poly_c64
    jmp next
group:                          ; a group in the group's banks: cgroup again,
    and #$3F                    ; straight, this group kept on the stack (the
    cmp #2                      ; banks stay mapped: cgroup leaves them so),
    bne next                    ; about 140 cycles less than draw_shape's
    ldx sdepth                  ; way, which takes it from depth 15 on (gbits
    cpx #15                     ; would change); neither a polygon nor a
    bcc :+                      ; group: nothing, as there
    jmp child
:
    keep_group gp
    inx
    stx sdepth
    jsr inner
    dec sdepth
    take_group gp
    jmp next
other:                          ; in other banks, within the depth: a dot
    ldx gbits                   ; that cdot found from the entry (dot_at, no
    inx                         ; bank mapped), a polygon drawn here too, read
    beq child                   ; at $A000 with its bank mapped there alone
    jsr dot_at                  ; meanwhile (about 120 cycles against 280
    bcs next                    ; through draw_shape): the
    lda smap                    ; group stays at $8000, and but for colour 17
    pha                         ; nothing maps $A000 while poly_c draws; one
    shape_bank                  ; in its bank's last page, which may run on
    sta smap                    ; into the next bank, with both banks mapped
    ldx sptr + 1                ; (the pair)
    cpx #$9F
    beq pair
    ora #ROM_BIT
    sta sh_5115
    sta MMC5_PRG_A000
    txa
    ora #$20
    sta sptr + 1
    bne read                    ; always
pair:
    jsr map_shape
read:
    ldy #0
    lda (sptr),y
    cmp #$C0
    bcc back                    ; a group: draw_shape's way
    poly_colour
    cmp #17                     ; colour 17 maps $A000 (none in the game's
    beq back                    ; groups): draw_shape's way
    jsr poly_c64
    pla
    sta smap
    ora #ROM_BIT                ; the group's bank still at $8000: its next one
    cmp sh_5114                 ; back at $A000 (carry set: + 1), as
    bne :+                      ; shape_a000 would map it, 12 cycles less
    adc #0
    sta sh_5115
    sta MMC5_PRG_A000
    jmp next
:   jsr map_shape
    jmp next
back:
    pla
    sta smap                    ; (draw_child maps the group's banks after)
child:                          ; save the group, draw the child, take the group back
    lda sptr
    sta soff
    draw_child gp, gbits
    jmp next
.endproc
