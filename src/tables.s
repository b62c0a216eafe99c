; Lookup tables of the renderer. tables.inc is generated (frame-page line
; addresses, game y to window line); the few others are computed here from
; their formulas, smaller than the generated rtables.inc, whose 1229 bytes
; (with the sound engine's note tables) do not fit fixed.bin beside the
; interpreter: spans take their edge masks by x mod 8 and tile columns by
; x >> 3 instead of 160-entry tables.

.include "memmap.inc"
.include "tables.inc"

.segment "RODATA"
    .include "gen/tables.inc"

; recip(j) = 65536 / j rounded (nearest: (131072 / j + 1) / 2 in integers);
; recip(0) = recip(1) = 0.
recip_lo: .byte 0, 0
          .repeat 254, k
            .byte <((131072 / (k + 2) + 1) / 2)
          .endrepeat
recip_hi: .byte 0, 0
          .repeat 254, k
            .byte >((131072 / (k + 2) + 1) / 2)
          .endrepeat
; Span edge masks by x mod 8: the pixels from x to the byte's right end,
; and from its left end to x.
lmask8:   .repeat 8, i
            .byte $FF >> i
          .endrepeat
rmask8:   .repeat 8, i
            .byte ($FF00 >> (i + 1)) & $FF
          .endrepeat
; By tile column (chunks of five): this chunk's bit and every later one's,
; and this chunk's and every earlier one's.
chunk_lo: .repeat TILES_W, i
            .byte ($0F << (i / 5)) & $0F
          .endrepeat
chunk_hi: .repeat TILES_W, i
            .byte (1 << (i / 5 + 1)) - 1
          .endrepeat
