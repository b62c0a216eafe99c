; Power-on and reset: hardware set-up and RAM clear, then util.bin's
; initialisation and the main loop (util_boot). With FIXLOW0 after it, must
; stay within $E000-$E085 (the NMI follows).

.include "hw.inc"
.include "memmap.inc"
.include "reset.inc"
.include "frame.inc"
.include "util.inc"

.segment "RESET"

;; reset: entered at power-on and reset (the vector); never returns.
.proc reset
    sei
    cld
    ldx #$FF
    txs
    inx                         ; X = 0 from here on
    stx PPUCTRL
    stx PPUMASK
    stx DMC_FREQ                ; no DMC IRQ
    lda #$40
    sta APU_FRAME               ; no frame IRQ
    bit PPUSTATUS               ; drop a stale vertical-blank flag
:   bit PPUSTATUS               ; two vertical blanks: the PPU is warm
    bpl :-
:   bit PPUSTATUS
    bpl :-

    lda #3
    sta MMC5_PRG_MODE           ; four 8 KB windows
    stx MMC5_CHR_MODE
    stx MMC5_CHR_BANK
    stx MMC5_EXRAM_MODE
    stx MMC5_NT_MAP
    lda #2
    sta MMC5_RAM_PROT1
    lsr a
    sta MMC5_RAM_PROT2          ; cartridge RAM writable
    stx MMC5_IRQ_CTRL           ; no scan-line IRQ yet

    txa                         ; clear console RAM but the stack
:   sta $00,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne :-

:   bit PPUSTATUS
    bpl :-
    lda #UTIL_BANK
    sta sh_5114
    sta MMC5_PRG_8000
    jmp util_boot               ; the rest from util.bin (util.s)
.endproc
