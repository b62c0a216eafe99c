; The upload interrupt: the MMC5 scan-line IRQ at IRQ_LINE, the first line
; below the window. It blanks the rest of the picture and spends the time
; until the NMI sending the finished frame's changed chunks to the back
; pattern table. Starts at $E231 (the vector).

.include "hw.inc"
.include "gen/window.inc"
.include "memmap.inc"
.include "irq.inc"

.segment "IRQ"

;; irq: budget UP_BUDGET units, one unit 77/27 scan lines (324 cycles): a run
;; of n chunks of a row costs 2n + 1 (n x 647 cycles of chunk routine plus a
;; set-up of about 130), and runs go on while 3 units are left. Entry to the
;; first send takes about 110 cycles, the exit about 40.
;; Keeps A, X, Y and every bank mapping.
.proc irq
    pha                         ; 3  (+7 for the interrupt)
    txa                         ; 2
    pha                         ; 3
    tya                         ; 2
    pha                         ; 3
    lda MMC5_IRQ_CTRL           ; 4  acknowledge
    lda #0                      ; 2
    sta PPUMASK                 ; 4  blank below the window, until the NMI
    lda up_busy                 ; 3
    beq none                    ; 2
    lda up_done                 ; 3
    beq work                    ; 3
none:
    jmp out
work:
    inc irq_active              ; 5
    lda up_page                 ; 3
    sta MMC5_RAM_BANK           ; 4  the frame's page at $6000 for the chunk routines
    bit PPUSTATUS               ; 4  PPUADDR's first write next (safe here, far from line 241)
    lda #UP_BUDGET              ; 2
    sta up_budget               ; 3
    ldx up_row                  ; 3

row:                            ; X = row; rows above it are clean
    cpx #TILES_H                ; 2
    beq clean                   ; 2
    lda up_rows,x               ; 4
    bne :+                      ; 3
    inx                         ;    a clean row: the next
    bne row                     ;    always
    same_page row
:   ldy up_budget               ; 3
    cpy #3                      ; 2
    bcs :+                      ; 3
    stx up_row                  ;    no room for another run: go on here next frame
    jmp stop
:
    stx up_row                  ; 3
    tay                         ; 2  Y = the row's dirty chunks
    lda up_budget               ; 3  at most (budget - 1) div 2 chunks ...
    sbc #1                      ; 2  (carry set)
    lsr a                       ; 2
    cmp run_len,y               ; 4  ... of the run that starts at its lowest one
    bcc :+                      ; 3
    lda run_len,y               ;
:   sta up_n                    ; 3
    asl a                       ; 2
    sta up_t                    ; 3
    lda up_budget               ; 3
    clc                         ; 2
    sbc up_t                    ; 3  budget - 2n - 1
    sta up_budget               ; 3
    lda row_bank,x              ; 4  upload bank 1 + row div 4
    sta MMC5_PRG_A000           ; 4
    lda row_rt,x                ; 4  routine ($A000 + 2048 x (row mod 4) + 512 x chunk)
    ora chunk_rt,y              ; 4
    sta up_vec + 1              ; 3
    lda row_ppu_lo,x            ; 4  back table + 16 x (20 x row + 5 x chunk)
    clc                         ; 2
    adc chunk_ppu,y             ; 4
    sta up_t                    ; 3
    lda row_ppu_hi,x            ; 4
    adc up_base                 ; 3
    sta PPUADDR                 ; 4
    lda up_t                    ; 3
    sta PPUADDR                 ; 4
    tya                         ; 2  clear the n lowest dirty bits: the run
    ldy up_n                    ; 3
clr:
    sta up_t                    ; 3
    sec                         ; 2
    sbc #1                      ; 2
    and up_t                    ; 3
    dey                         ; 2
    bne clr                     ; 3  at most 4 x 15
    same_page clr
    sta up_rows,x               ; 5
    ldx up_n                    ; 3
    jsr send                    ; 6 + n x 647 + 6
    ldx up_row                  ; 3
    bpl row                     ; 3  always

clean:                          ; every row sent
    stx up_row
    lda spr_pending
    beq done
    lda up_budget
    cmp #7
    bcc stop                    ; the sprite tiles next frame
    lda #0
    sta spr_pending
    sta MMC5_RAM_BANK           ; they lie in page 0
    lda #$1F                    ;    PPU $1F00: tiles 240-247 of the $1000 table
    sta PPUADDR
    lda #0
    sta PPUADDR
    tax
spr:
    lda SPR_TILES,x             ; 4
    sta PPUDATA                 ; 4
    inx                         ; 2
    bpl spr                     ; 3  128 x 13
    same_page spr
done:
    inc up_done                 ;    the NMI shows the frame
stop:
    lda sh_5115                 ; 3
    sta MMC5_PRG_A000           ; 4
    lda sh_5113                 ; 3
    sta MMC5_RAM_BANK           ; 4
    dec irq_active              ; 5
out:
    pla                         ; 4
    tay                         ; 2
    pla                         ; 4
    tax                         ; 2
    pla                         ; 4
    rti                         ; 6

send:
    jmp (up_vec)                ; 5  the chunk routine returns with RTS
.endproc
.assert <up_vec <> $FF, error, "up_vec must not straddle a page (JMP indirect)"

; The interrupt's tables fill the gap between the NMI's code and $E231.
.segment "FIXLOW"

; By a row's dirty nibble: the length of the run of dirty chunks that starts
; at the lowest one, and for that lowest chunk k the high-byte offset of its
; routine (2k) and the offset of its tiles in the pattern table (80k).
run_len:   .byte 0, 1, 1, 2, 1, 1, 2, 3, 1, 1, 1, 2, 2, 1, 3, 4
chunk_rt:  .byte 0, 0, 2, 0, 4, 0, 2, 0, 6, 0, 2, 0, 4, 0, 2, 0
chunk_ppu: .byte 0, 0, 80, 0, 160, 0, 80, 0, 240, 0, 80, 0, 160, 0, 80, 0
; By window row: upload bank, routine block, tile offset 320 x row.
row_bank: .repeat TILES_H, r
            .byte UPLOAD_BANK + r / 4
          .endrepeat
row_rt:   .repeat TILES_H, r
            .byte >UPLOAD_ORG + 8 * (r .mod 4)
          .endrepeat
row_ppu_lo: .repeat TILES_H, r
            .byte <(320 * r)
          .endrepeat
row_ppu_hi: .repeat TILES_H, r
            .byte >(320 * r)
          .endrepeat
