; The vertical-blank NMI: palette, sprites, PPU control, arming the upload
; IRQ, showing an uploaded frame, sound, joypad and the hold-Start countdown.
; Starts at $E086 (the vector); the upload IRQ follows at $E231.

.include "hw.inc"
.include "gen/window.inc"
.include "gen/skipdefs.inc"
.include "memmap.inc"
.include "nmi.inc"
.include "util.inc"

.segment "NMI"

;; nmi: once a frame, at line 241. PPU writes come first, within the vertical
;; blank: palette (about 665 cycles when changed), sprite DMA (about 530, only
;; while sprites show: the countdown's or the game's),
;; control, scroll and mask; then, after a flip, the ExRAM writer (1950
;; cycles, 2430 for table 1), which may run into the top border because the
;; window starts lower.
;; Keeps A, X, Y and every bank mapping.
.proc nmi
    pha                         ; 3
    txa                         ; 2
    pha                         ; 3
    tya                         ; 2
    pha                         ; 3
    lda irq_active              ; 3  an upload IRQ still sending (it was held up):
    beq :+                      ; 3  leave the PPU and the mappings to it
    inc nmi_late
    jmp done
:
    ; Palette: backdrop $0F, 15 background colours, $0F, 15 sprite colours.
    lda pal_dirty               ; 3
    beq nopal                   ; 2
    bpl :+                      ; 2  bit 7: only with the flip of a new frame
    lda up_done
    beq nopal
:   bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    ldx #0
    stx PPUADDR
    stx pal_dirty
    lda #$0F
    bne first                   ; always
pal:
    lda pal_buf,x               ; 4
first:
    sta PPUDATA                 ; 4
    inx                         ; 2
    cpx #16                     ; 2
    bne :+                      ; 3
    lda #$0F                    ;    $3F10 mirrors the backdrop: keep it $0F
    bne first
:   cpx #32                     ; 2
    bne pal                     ; 3  about 32 x 20 + 24 = 665 in all
    same_page pal
nopal:

    ; Sprites come from RAM page 0: the countdown's page while it shows.
    lda #0                      ; 2
    sta MMC5_RAM_BANK           ; 4
    sta OAMADDR                 ; 4
    ldx spr_page                ; 3
    lda skip_cnt                ; 3
    beq nocount                 ; 2
    cmp #SKIP_FRAMES            ; 2
    bcs nocount                 ; 2
    lda skip_tile               ; 3
    sta SKIP_PAGE * 256 + 4 * SKIP_DSPR + 1 ; 4  the digit sprite's tile
    ldx #SKIP_PAGE              ; 2
nocount:                        ; the DMA only for a page shown: 518 cycles
    ldy #$0A                    ; 2  PPU mask: background only
    cpx #SKIP_PAGE              ; 2
    beq :+                      ; 2
    lda spr_show                ; 3
    beq :++                     ; 2
:   stx OAMDMA                  ; 4 + 514
    ldy #$1A                    ;    sprites too
:

    ; A frame uploaded completely is shown from now on.
    lda up_done                 ; 3
    beq :+                      ; 2
    lda disp_tab
    eor #1
    sta disp_tab
:
    ; Control: NMI on, the shown table for the background, sprites from $1000,
    ; or from $0000 while the countdown (tiles at $0F00) shows.
    lda disp_tab                ; 3
    asl a                       ; 2
    asl a                       ; 2
    asl a                       ; 2
    asl a                       ; 2
    cpx #SKIP_PAGE              ; 2
    beq :+                      ; 2
    ora #$08                    ; 2
:   ora #$80                    ; 2
    sta PPUCTRL                 ; 4
    lda #0                      ; 2
    sta PPUSCROLL               ; 4
    sta PPUSCROLL               ; 4
    sty PPUMASK                 ; 4
    lda #IRQ_LINE               ; 2
    sta MMC5_IRQ_LINE           ; 4
    lda #$80                    ; 2
    sta MMC5_IRQ_CTRL           ; 4  PPU work done about 1250 cycles in

    ; The new frame's tile palettes, from its own page, into ExRAM.
    lda up_done
    beq noflip
    lda up_page
    sta MMC5_RAM_BANK
    lda #UPLOAD3_BANK
    sta MMC5_PRG_A000
    jsr UPLOAD_ORG              ; the ExRAM writer of upload3.bin
    lda sh_5115
    sta MMC5_PRG_A000
    lda #0
    sta up_done
    sta up_busy
noflip:
    lda sh_5113
    sta MMC5_RAM_BANK

    lda #UTIL_BANK              ; sound, joypad and countdown: util.bin
    sta MMC5_PRG_8000
    lda snd_active
    beq :+
    jsr util_snd_frame
:   jsr read_pad
    jsr countdown
    lda sh_5114
    sta MMC5_PRG_8000
done:
    inc frames
    bne :+
    inc frames + 1
:   pla
    tay
    pla
    tax
    pla
    rti
.endproc

.segment "UTIL"

;; read_pad (util.bin, from the NMI): the joypad into pad. DPCM fetches can
;; corrupt a read, so while a sample plays ($4015 bit 4) reads come in pairs
;; until both agree, at most four pairs (the last read counts then); with
;; none playing no fetch can come, and one read is enough. Buttons that went
;; down since the last read are added to pad_new, so that a press shorter
;; than a game frame still reaches the game (see input.s). About 190 cycles,
;; 350 and more while a sample plays. Trashes A, X, Y, nmi_t.
.proc read_pad
    lda APU_STATUS
    and #$10
    beq one
    ldy #4
try:
    jsr read1
    sta nmi_t + 1
    jsr read1
    cmp nmi_t + 1
    beq got
    dey
    bne try
    beq got                     ; always
one:
    jsr read1
got:
    tax
    eor pad                     ; changed ...
    stx pad
    and pad                     ; ... and down now
    ora pad_new
    sta pad_new
    rts
read1:
    lda #1
    sta JOY1
    sta nmi_t                   ; ends in the carry after eight rotations
    lsr a
    sta JOY1
:   lda JOY1
    and #3                      ; standard and expansion-port pads
    cmp #1
    rol nmi_t
    bcc :-
    lda nmi_t
    rts
.endproc

;; countdown (util.bin, from the NMI): counts the frames Start is held in a part that may be skipped;
;; picks the digit tile (3, 2, 1 at 0, 60, 120 frames) and asks for the skip
;; at SKIP_FRAMES. Releasing Start, or a part without a skip, resets it.
;; Trashes A, X.
.proc countdown
    ldx cur_part
    lda skip_tab,x
    bmi clear
    lda pad
    and #BUTTON_START
    beq clear
    lda skip_cnt
    cmp #SKIP_FRAMES
    bcs done                    ; asked already: wait for a release
    adc #1                      ; carry clear
    sta skip_cnt
    cmp #SKIP_FRAMES
    bne :+
    sta skip_req                ; non-zero
    rts
:   ldx #SKIP_DIGIT
    cmp #60
    bcc :+
    inx
    cmp #120
    bcc :+
    inx
:   stx skip_tile
done:
    rts
clear:
    lda #0
    sta skip_cnt
    rts
.endproc
