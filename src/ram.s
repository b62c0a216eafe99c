; The runtime's RAM variables: the one module that gives the list of
; memmap.inc its storage (zero page and BSS); every other module sees the
; same names as imports.

RAM_OWNER = 1
.include "memmap.inc"
