; The runtime's lookup tables, each generated once by buildruntime and
; assembled once, here in fixed.bin, so that every bank can read them at
; every moment: tables.inc (frame-page line addresses, game y to window
; line) and rtables.inc (reciprocals, span masks and tile columns by page x:
; the rasteriser's). The sound engine's note timers and volume steps
; (sfxtables.inc) are in util.bin, in sound.s.

.include "memmap.inc"
.include "tables.inc"

.segment "RODATA"
    .include "gen/tables.inc"
    .include "gen/rtables.inc"
