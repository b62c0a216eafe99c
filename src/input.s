; The joypad as the game's input (util.bin). Once per game frame, before its
; threads run, the interpreter calls input_frame (from util_frame_start),
; which turns the buttons into the game's input flags and writes the
; variables that the game reads:
;
;   flags   bit 0 right, 1 left, 2 down, 3 up (the D-pad's own bits), bit 7
;           the action button (A); B is up as well, the game's jump
;   $FC     +1 right, else -1 left, else 0
;   $FB     +1 down, else -1 up, else 0; $E5 the same (the code screen's
;           cursor moves by rows with it)
;   $FD     flags & $0F
;   $FE     flags
;   $FA     1 while the action button is down, else 0
;
; The buttons are those held now and those pressed since the last game frame
; (pad_new, latched by the NMI): a press between two game frames, which last
; 4-18 NES frames, is seen by the next one. The NMI may add to pad_new at any
; moment; it is read, then cleared, then pad is read: a press in an NMI
; between the first two steps is still held in pad.
;
; Cost: 138 cycles, 202 a game frame with interp_frame's call through call_util
; and util_frame_start (64); the NMI's latch adds 14 to each joypad read.

.include "hw.inc"
.include "memmap.inc"
.include "input.inc"

.segment "UTIL"

;; input_frame: the buttons into the input variables. Trashes A, X, Y, t0.
.proc input_frame
    lda gframe                  ; 3  which frame took them (tools read it)
    sta in_gf                   ; 4
    ldx pad_new                 ; 3
    lda #0                      ; 2
    sta pad_new                 ; 3
    txa                         ; 2
    ora pad                     ; 3
    tax                         ; 2
    and #BUTTON_B               ; 2
    lsr a                       ; 2
    lsr a                       ; 2
    lsr a                       ; 2  B as up: $08
    sta t0                      ; 3
    txa                         ; 2
    and #BUTTON_A | $0F         ; 2  A is bit 7, the D-pad bits 0-3
    ora t0                      ; 3  the flags
    ldy #0                      ; 2
    sta VAR_LO + $FE            ; 4
    sty VAR_HI + $FE            ; 4
    asl a                       ; 2  the action button into the carry
    tya                         ; 2
    rol a                       ; 2
    sta VAR_LO + $FA            ; 4
    sty VAR_HI + $FA            ; 4
    lda VAR_LO + $FE            ; 4
    and #$0F                    ; 2
    sta VAR_LO + $FD            ; 4
    sty VAR_HI + $FD            ; 4
    tax                         ; 2
    and #3                      ; 2  right, left
    tay                         ; 2
    lda axis_lo,y               ; 4
    sta VAR_LO + $FC            ; 4
    lda axis_hi,y               ; 4
    sta VAR_HI + $FC            ; 4
    txa                         ; 2
    lsr a                       ; 2
    lsr a                       ; 2  down, up
    tay                         ; 2
    lda axis_lo,y               ; 4
    sta VAR_LO + $FB            ; 4
    sta VAR_LO + $E5            ; 4
    lda axis_hi,y               ; 4
    sta VAR_HI + $FB            ; 4
    sta VAR_HI + $E5            ; 4
    rts                         ; 6
.endproc

; An axis from its two bits (plus, minus): plus wins when both are set.
; The high bytes' table runs on into the low bytes' (its fourth entry is 0).
axis_hi:
    .byte 0, 0, $FF
axis_lo:
    .byte 0, 1, $FF, 1
