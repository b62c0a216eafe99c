; The bytecode interpreter: the frame and thread loop, instruction fetch
; across code banks, and the instructions that do not draw (those are in
; pages.s and draw.s). Bytecode runs in place: the thread's counter is a CPU
; address in the code window $8000-$BFFF, where two consecutive code banks
; are mapped so that operands may run past $9FFF without a test; the next
; opcode fetch then slides the window by one bank.
;
; Costs (cycles per instruction, measured on the emulator, interp_test,
; including fetch and dispatch of about 36): set 73, add 91, add constant
; 106, jump 70 (within the mapped banks), conditional jump not taken 128,
; call and return 262, a shape recorded for a hidden page 329. A frame with
; one thread that only yields: about 2200 (the scan of 64 threads and the
; end-of-frame call).

.include "hw.inc"
.include "memmap.inc"
.include "interp.inc"
.include "frame.inc"
.include "pages.inc"
.include "shape.inc"
.include "text.inc"
.include "util.inc"
.include "input.inc"

.segment "INTERP"

;; interp_start: util_interp_start, from fixed.bin (call_util).
;; Trashes A, X, Y, t0-t3.
.proc interp_start
    ldy #UTIL_INTERP_START
    jmp call_util
.endproc

.segment "UTIL"

;; util_interp_start (util.bin): a part has started (part_rec holds its
;; record): unpack the colour record named by the block's byte 0, reset every
;; thread (thread 0 at offset 0) and set the requests-pending flag.
;; Variables, pages and the frame counter stay. Trashes A, X, Y, t0-t3.
.proc util_interp_start
    lda part_rec + PR_CODE
    sta code_bank
    lda #$FF                    ; its banks not mapped yet (set_pc)
    sta mb_bits
    lda work_pg
    jsr map_work                ; first part: work page 2 (pages_init)
    jsr map_block
    ldy #0
    lda (t0),y                  ; record of game palette 0
    sta REC_WANT
    lda #$FF
    sta REC_HAVE
    jsr restore_a000
    jsr util_unpack_record
    ldx #63
:   lda #$FF
    sta T_PC_LO,x
    sta T_PC_HI,x
    sta T_REQ_LO,x
    sta T_REQ_HI,x
    lda #0
    sta T_STATE,x
    sta T_REQST,x
    dex
    bpl :-
    stx req_flag                ; $FF: pending (nothing asked: an empty range)
    stx req_lo
    inx
    stx req_hi
    stx T_PC_LO
    stx T_PC_HI
    stx quiet
    rts
.endproc

;; util_frame_start (util.bin): once a game frame, before its threads run:
;; the joypad into the input variables (input_frame), then, when requests
;; are pending, those of the threads that asked (req_lo..req_hi, from the
;; last): the state becomes the requested state, and a requested counter
;; other than $FFFF the counter ($FFFE: inactive, stored as $FFFF), the
;; request cleared. The other threads asked for nothing since the last
;; time: their states are their requested states already. About 35 cycles
;; a thread of the range against 64 x 33 for every thread. Trashes A, X,
;; Y, t0.
.proc util_frame_start
    jsr input_frame
    lda req_flag
    beq done
    ldx req_hi
    cpx req_lo
    bcc none
ap: lda T_REQST,x
    sta T_STATE,x
    ldy T_REQ_HI,x
    lda T_REQ_LO,x
    cpy #$FF
    bne :+
    cmp #$FE
    bcc :+                      ; $FF00-$FFFD: a target like any other
    bne apnext                  ; $FFFF: no request
    lda #$FF                    ; $FFFE: inactive, stored as $FFFF
:   sta T_PC_LO,x
    tya
    sta T_PC_HI,x
    lda #$FF
    sta T_REQ_LO,x
    sta T_REQ_HI,x
apnext:
    cpx req_lo
    beq none
    dex
    bpl ap                      ; always
none:
    lda #0                      ; all applied: the range empty again
    sta req_flag
    sta req_hi
    lda #$FF
    sta req_lo
done:
    rts
.endproc

.segment "INTERP"

;; interp_frame: one game frame: apply the requests of the last frame
;; (util_frame_start), run every active thread that is not paused (until
;; one asks for a part change), then the end-of-frame routine of util.bin.
;; Returns at once when the last frame ran no thread and nothing was
;; requested since: that costs IDLE_INTERP cycles of the main loop's pass.
;; Trashes A, X, Y, t0-t7 and the drawing state (threads draw).
.proc interp_frame
    lda quiet                   ; 3
    beq frame                   ; 2
    lda req_flag                ; 3
    bne frame                   ; 2
    rts                         ; 6
frame:
    lda mon_stop                ; the debug stop: no frame past mon_stop (0: none)
    ora mon_stop + 1
    beq :+
    lda gframe
    cmp mon_stop
    bne :+
    lda gframe + 1
    cmp mon_stop + 1
    bne :+
    rts
:   ldy #UTIL_FRAME_START       ; the joypad into the input variables, the
    jsr call_util               ; last frame's requests applied
run:
    lda #1
    sta quiet
    ldx #0
thr:
    lda T_PC_HI,x               ; inactive ($FFFF), the most, tested first
    and T_PC_LO,x
    cmp #$FF
    beq skip
    lda T_STATE,x
    bne skip
    stx thread
    lda #0
    sta quiet
    jsr run_thread
    ldx thread
    lda req_part
    bpl done                    ; a part change: the other threads wait
skip:
    inx
    cpx #64
    bne thr
    same_page thr
done:
    ldy #UTIL_FRAME_END
    jsr call_util
    inc gframe
    bne :+
    inc gframe + 1
:   rts
.endproc
IDLE_INTERP = 3+2+3+2+6          ; cycles of interp_frame in a quiet pass, without the jsr

;; run_thread: runs thread `thread` from its counter until it yields (the
;; counter is stored back as a bytecode offset) or stops (the counter
;; becomes $FFFF). Trashes everything but `thread`.
.proc run_thread
    lda #0
    sta depth
    lda T_PC_LO,x
    ldy T_PC_HI,x
go:                             ; (jumps that leave the mapped banks: A, Y
    jsr set_pc                  ; the offset)
    ; fall through into run_loop
.endproc
.assert * = run_loop, error, "run_thread must fall through into run_loop"

;; run_loop: the fetch loop, from a counter just set (set_pc leaves it in
;; $8000-$9FFF). The counter stays put while Y walks the instructions from
;; it; every handler ends in next_y (Y past its operands), in run_loop after
;; setting the counter, or in thread_yield / thread_stop.
;; In: pc mapped. Returns to run_thread's caller only through thread_yield or
;; thread_stop. Trashes A, X, Y, t0-t7 and the drawing state.
.proc run_loop
    ldy #0                      ; 2
fetch:                          ; Y: the opcode, from pc
    lda (pc),y                  ; 5
    cmp #$1B                    ; 2  the table's opcodes (the most) first
    bcs draw                    ; 2
    tax                         ; 2
    lda op_tab,x                ; 4
    sta op_vec                  ; 3
    lda op_tab_hi,x             ; 4
    sta op_vec + 1              ; 3
    iny                         ; 2  the first operand
    jmp (op_vec)                ; 5  32 to the handler
draw:                           ; the drawing instructions keep their opcode
    sta opcode                  ; 3  (op_poly and op_sprite step past it)
    asl a                       ; 2  bit 7 into the carry, bit 6 into N
    bcs op_poly_j               ; 2
    bpl thread_stop             ; 2  $1B-$3F: the thread stops
    jmp op_sprite               ; 3
op_poly_j:
    jmp op_poly
.endproc

;; next_y: on to the instruction at Y. While Y is below $F0 that is all (an
;; instruction is at most 8 bytes; past $9FFF the next bank is at $A000);
;; else the counter moves on by Y, to the next bank's start at $8000 once it
;; reaches $A000. In: Y. Trashes A.
.proc next_y
    cpy #$F0                    ; 2
    bcc run_loop::fetch         ; 3
    tya
    clc
    adc pc
    sta pc
    bcc :+
    inc pc + 1
:   lda pc + 1
    cmp #$A0
    bcc run_loop                ; (Y from 0)
    sbc #$20                    ; carry set
    sta pc + 1
    inc map_bank
    lda mb_bits
    clc
    adc #$20
    sta mb_bits
    jsr map_code
    jmp run_loop
.endproc

;; thread_yield: the counter, moved on by Y, is stored as the thread's offset.
;; In: Y past the instruction. Trashes A, X, Y.
.proc thread_yield
    tya
    clc
    adc pc
    sta pc
    bcc :+
    inc pc + 1
:   jsr get_offset
    ldx thread
    sta T_PC_LO,x
    tya
    sta T_PC_HI,x
    rts                         ; out of run_thread
.endproc

;; thread_stop: the thread ends.
;; Trashes A, X.
.proc thread_stop
    ldx thread
    lda #$FF
    sta T_PC_LO,x
    sta T_PC_HI,x
    rts                         ; out of run_thread
.endproc

;; set_pc: the counter becomes bytecode offset A (low), Y (high): code bank
;; + offset >> 13 at $8000, the next bank at $A000, unless the offset's top
;; three bits say it is there (mb_bits): 27 cycles then. Trashes A, Y.
.proc set_pc
    sta pc
    tya
    and #$1F
    ora #$80
    sta pc + 1
    tya
    and #$E0
    cmp mb_bits
    bne :+
    rts
:   sta mb_bits
    tya
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    clc
    adc code_bank
    sta map_bank
    ; fall through into map_code
.endproc
.assert * = map_code, error, "set_pc must fall through into map_code"

;; map_code: maps code banks map_bank and map_bank + 1 at $8000 and $A000.
;; Keeps X and Y.
.proc map_code
    lda map_bank
    ; fall through into map_pair
.endproc
.assert * = map_pair, error, "map_code must fall through into map_pair"

;; map_pair: maps banks A and A + 1 (ROM) at $8000 and $A000, with their RAM
;; copies. Keeps X and Y.
.proc map_pair
    ora #ROM_BIT
    sta sh_5114
    sta MMC5_PRG_8000
    clc
    adc #1
    sta sh_5115
    sta MMC5_PRG_A000
    rts
.endproc

;; get_offset: the counter as a bytecode offset: A low, Y high (the bank
;; at $8000 from mb_bits, which a running thread's set_pc made).
;; Trashes A, Y; keeps X.
.proc get_offset
    lda pc + 1                  ; $8000-$BFFF: less $8000
    eor #$80
    clc
    adc mb_bits
    tay
    lda pc
    rts
.endproc

; Handlers of opcodes $00-$1A; entered with Y = 1, past the opcode.
.macro op_handlers bytes
    bytes op_set, op_mov, op_add, op_addc, op_call, op_ret, op_yield, op_jmp
    bytes op_setvec, op_dbra, op_cond, op_setpal, op_reset, op_select, op_fill, op_copy
    bytes op_display, thread_stop, op_text, op_sub, op_and, op_or, op_shl, op_shr
    bytes op_sound, op_load, op_music
.endmacro
op_tab: op_handlers .lobytes  ; the handlers by opcode, low bytes, then high
op_tab_hi: op_handlers .hibytes
.assert <op_vec <> $FF, error, "op_vec must not straddle a page (JMP indirect)"

;; $00 n, value: variable n = value.                          about 40 cycles
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y.
.proc op_set
    lda (pc),y
    tax
    iny
    lda (pc),y
    sta VAR_HI,x
    iny
    lda (pc),y
    sta VAR_LO,x
    iny
    jmp next_y
.endproc

;; $01 d, s: variable d = variable s.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0.
.proc op_mov
    lda (pc),y
    tax
    iny
    lda (pc),y
    iny
    sty t0
    tay
    lda VAR_LO,y
    sta VAR_LO,x
    lda VAR_HI,y
    sta VAR_HI,x
    ldy t0
    jmp next_y
.endproc

;; $02 d, s: variable d += variable s.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0.
.proc op_add
    lda (pc),y
    tax
    iny
    lda (pc),y
    iny
    sty t0
    tay
    clc
    lda VAR_LO,x
    adc VAR_LO,y
    sta VAR_LO,x
    lda VAR_HI,x
    adc VAR_HI,y
    sta VAR_HI,x
    ldy t0
    jmp next_y
.endproc

;; $13 d, s: variable d -= variable s.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0.
.proc op_sub
    lda (pc),y
    tax
    iny
    lda (pc),y
    iny
    sty t0
    tay
    sec
    lda VAR_LO,x
    sbc VAR_LO,y
    sta VAR_LO,x
    lda VAR_HI,x
    sbc VAR_HI,y
    sta VAR_HI,x
    ldy t0
    jmp next_y
.endproc

;; $03 n, value: variable n += value.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_addc
    jsr var_imm
    clc
    lda VAR_LO,x
    adc t0
    sta VAR_LO,x
    lda VAR_HI,x
    adc t1
    sta VAR_HI,x
    jmp next_y
.endproc

;; $14 n, value: variable n &= value.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_and
    jsr var_imm
    lda VAR_LO,x
    and t0
    sta VAR_LO,x
    lda VAR_HI,x
    and t1
    sta VAR_HI,x
    jmp next_y
.endproc

;; $15 n, value: variable n |= value.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_or
    jsr var_imm
    lda VAR_LO,x
    ora t0
    sta VAR_LO,x
    lda VAR_HI,x
    ora t1
    sta VAR_HI,x
    jmp next_y
.endproc

;; $16 n, count: shift left; a count of 16 or more gives 0.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_shl
    jsr shift_count
    bcs zero
    beq done
:   asl VAR_LO,x
    rol VAR_HI,x
    dec t0
    bne :-
done:
    jmp next_y
zero:
    jmp var_zero
.endproc

;; $17 n, count: logical shift right; a count of 16 or more gives 0.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_shr
    jsr shift_count
    bcs op_shl::zero
    beq done
:   lsr VAR_HI,x
    ror VAR_LO,x
    dec t0
    bne :-
done:
    jmp next_y
.endproc

;; var_zero: variable X becomes 0, then next_y (Y past the operands). Trashes A.
.proc var_zero
    lda #0
    sta VAR_LO,x
    sta VAR_HI,x
    jmp next_y
.endproc

;; shift_count: var_imm, then carry set when the count is 16 or more; else
;; t0 = count and Z set when it is 0.
;; Trashes A, t0, t1.
.proc shift_count
    jsr var_imm
    lda t1
    bne big
    lda t0
    cmp #16
    bcs big
    cmp #0                      ; carry clear (count < 16 >= 0)
    clc
    rts
big:
    sec
    rts
.endproc

;; $04 target: call; at depth 64 the thread stops.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_call
    lda depth
    cmp #CALL_MAX
    bcc :+
    jmp thread_stop
:   jsr read_target             ; t0/t1, Y past them
    tya
    clc
    adc pc
    sta pc
    bcc :+
    inc pc + 1
:   jsr get_offset
    ldx depth
    sta CALL_LO,x
    tya
    sta CALL_HI,x
    inc depth
    jmp goto_t
.endproc

;; $05: return; at depth 0 the thread stops.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y.
.proc op_ret
    ldx depth
    bne :+
    jmp thread_stop
:   dex
    stx depth
    lda CALL_LO,x
    ldy CALL_HI,x
    jmp run_thread::go
.endproc

;; $06: yield.
op_yield = thread_yield

;; $07 target: jump. op_cond and op_dbra jump here too, Y at their target.
;; Within the mapped banks (mb_bits) the counter is set in place: about 40
;; cycles to the next fetch, against 80 by read_target and goto_t.
;; Handler (op_tab): in Y at the first operand; out through run_loop. Trashes
;; A, X, Y.
.proc op_jmp
    lda (pc),y                  ; 5  the offset's high byte
    tax                         ; 2
    iny                         ; 2
    lda (pc),y                  ; 5
    sta pc                      ; 3
    txa                         ; 2
    and #$E0                    ; 2
    cmp mb_bits                 ; 3
    bne far                     ; 2
    txa                         ; 2  as set_pc: $8000 + offset & $1FFF
    and #$1F                    ; 2
    ora #$80                    ; 2
    sta pc + 1                  ; 3
    ldy #0                      ; 2
    jmp run_loop::fetch         ; 3
far:
    txa
    tay
    lda pc
    jmp run_thread::go
.endproc

;; goto_t: the counter becomes offset t0/t1.
;; Out: run_loop. Trashes A, Y.
.proc goto_t
    lda t0
    ldy t1
    jmp run_thread::go
.endproc

;; var_imm: reads operands n, 16-bit value: X = n, t0/t1 = value (low,
;; high), Y past them.
;; Trashes A.
.proc var_imm
    lda (pc),y
    tax
    iny
    ; fall through into read_target
.endproc
.assert * = read_target, error, "var_imm must fall through into read_target"

;; read_target: the 16-bit operand at Y into t0 (low), t1 (high); Y past it.
;; Trashes A.
.proc read_target
    lda (pc),y
    sta t1
    iny
    lda (pc),y
    sta t0
    iny
    rts
.endproc

;; $08 thread, target: requested counter of the thread.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y.
.proc op_setvec
    lda (pc),y
    and #$3F
    tax
    cpx req_lo                  ; into the range of threads that asked
    bcs :+
    stx req_lo
:   cpx req_hi
    bcc :+
    stx req_hi
:   iny
    lda (pc),y
    sta T_REQ_HI,x
    iny
    lda (pc),y
    sta T_REQ_LO,x
    iny
    lda #$FF
    sta req_flag
    jmp next_y
.endproc

;; $09 n, target: variable n -= 1; jump unless it became 0.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_dbra
    lda (pc),y
    tax
    iny
    lda VAR_LO,x
    bne :+
    dec VAR_HI,x
:   dec VAR_LO,x
    lda VAR_LO,x
    ora VAR_HI,x
    bne op_jmp
    iny
    iny
    jmp next_y
.endproc

;; $0A cond, a, b, target: signed comparison of variable a with a variable,
;; a 16-bit value or an unsigned byte (bits 7 and 6 of cond); jumps when the
;; outcome (1 equal, 2 less, 4 greater) meets the mask of cond & 7.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0-t5.
.proc op_cond
    lda (pc),y
    sta t2                      ; condition
    and #7
    tax
    lda cond_mask,x
    sta t3                      ; the outcomes that jump
    iny
    lda (pc),y
    tax                         ; a
    iny
    bit t2
    bpl notvar
    lda (pc),y                  ; a variable
    iny
    sty t4
    tay
    lda VAR_LO,y
    sta t0
    lda VAR_HI,y
    sta t1
    ldy t4
    jmp cmp16
notvar:
    bvs word
    lda (pc),y                  ; an unsigned byte
    iny
    sta t0
    lda #0
    sta t1
    beq cmp16                   ; always
word:
    jsr read_target             ; a 16-bit value
cmp16:
    lda VAR_LO,x                ; signed a - b
    cmp t0
    lda VAR_HI,x
    sbc t1
    bvc :+
    eor #$80
:   bmi lt
    lda VAR_LO,x                ; a >= b: equal or greater
    cmp t0
    bne gt
    lda VAR_HI,x
    cmp t1
    bne gt
    lda #1                      ; equal
    bne test
gt: lda #4
    bne test
lt: lda #2
test:
    and t3
    beq nojump
    jmp op_jmp
nojump:
    iny
    iny
    jmp next_y
.endproc
cond_mask: .byte 1, 6, 4, 5, 2, 3, 0, 0

;; $0B palette (16 bits, the high byte counts): the requested palette for
;; the next display; the wanted colour record is the block's byte p & $1F.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; Y, t0-t3.
.proc op_setpal
    lda (pc),y
    iny
    iny
    sty t3
    sta pal_req
    lda #1
    sta pal_pend
    lda pal_req
    and #$1F
    sta t2
    jsr map_block
    ldy t2
    lda (t0),y
    sta REC_WANT
    jsr restore_a000
    ldy t3
    jmp next_y
.endproc

;; $0C first, last, action: requests for a range of threads.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0, t1.
.proc op_reset
    lda (pc),y
    sta t0
    iny
    lda (pc),y
    and #$3F
    sta t1
    iny
    lda (pc),y
    iny
    ldx t0
    cpx t1
    beq :+
    bcs done                    ; last < first: nothing
:   cmp #2
    beq kill
    bcs done                    ; actions above 2: nothing
st: sta T_REQST,x               ; action 0 or 1: the state
    cpx t1
    inx
    bcc st
    bcs set
kill:
    lda #$FE                    ; $FFFE: deactivate
    sta T_REQ_LO,x
    lda #$FF
    sta T_REQ_HI,x
    cpx t1
    inx
    bcc kill
set:
    lda t0                      ; first..last into the range of threads that
    cmp req_lo                  ; asked
    bcs :+
    sta req_lo
:   lda t1
    cmp req_hi
    bcc :+
    sta req_hi
:   lda #$FF
    sta req_flag
done:
    jmp next_y
.endproc

;; $0D page: the work page; it is mapped at $6000.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; Y.
.proc op_select
    lda (pc),y
    iny
    sty op_y
    jsr page_of
    sta work_pg
    jsr map_work
    ldy op_y
    jmp next_y
.endproc

;; $18 resource, pitch, volume, channel: a sound request to util.bin.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y and what snd_request trashes.
.proc op_sound
    ldx #0
:   lda (pc),y
    sta u_arg,x
    iny
    inx
    cpx #5
    bne :-
    lda u_arg + 4
    and #3
    sta u_arg + 4
    sty op_y
    ldy #UTIL_SND_REQUEST
    jsr call_util
    ldy op_y
    jmp next_y
.endproc

;; $1A resource, delay, position: the music player (util.bin).
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y and what mus_request trashes.
.proc op_music
    ldx #0
:   lda (pc),y
    sta u_arg,x
    iny
    inx
    cpx #5
    bne :-
    sty op_y
    ldy #UTIL_MUSIC
    jsr call_util
    ldy op_y
    jmp next_y
.endproc

;; $19 value: above 16000 a part change (the thread stops); 1-255 a bitmap
;; of the part's list copied over page 0.
;; Handler (op_tab): in Y at the first operand; out through next_y. Trashes A,
;; X, Y, t0-t7 and the drawing state (a bitmap may materialise pages).
.proc op_load
    lda (pc),y
    sta t1
    iny
    lda (pc),y
    sta t0
    iny
    sty op_y
    lda t1
    cmp #>16000
    bcc small
    bne part
    lda t0
    cmp #<16000 + 1
    bcc small
part:
    lda t0
    sec
    sbc #$80
    and #$0F                    ; the index part loading uses
    sta req_part
    jmp thread_stop
small:
    lda t1
    bne done
    lda t0
    beq done
    jsr load_bitmap
done:
    ldy op_y
    jmp next_y
.endproc

;; map_block: maps the colour block's bank at $A000 (its shadow too);
;; t0/t1 = the block's address. Keeps X.
.proc map_block
    lda part_rec + PR_COL_BANK
    ora #ROM_BIT
    sta sh_5115
    sta MMC5_PRG_A000
    lda part_rec + PR_COL_ADDR
    sta t0
    lda part_rec + PR_COL_ADDR + 1
    sta t1
    rts
.endproc

;; restore_a000: the code bank after map_bank back at $A000. Keeps X, Y.
.proc restore_a000
    lda map_bank
    clc
    adc #ROM_BIT + 1
    sta sh_5115
    sta MMC5_PRG_A000
    rts
.endproc

;; unpack_record: util_unpack_record when the wanted colour record is not
;; the one unpacked (call_util: 58 cycles more than a direct call); 17
;; cycles, as before the move, when it is. Trashes A, X, Y, t0-t3.
.proc unpack_record
    lda REC_WANT
    cmp REC_HAVE
    beq same
    ldy #UTIL_UNPACK
    jmp call_util
same:
    rts
.endproc

.segment "UTIL"

;; util_unpack_record (util.bin): unpacks the wanted colour record when it is
;; not the one at $0750: bytes 0-31 as they are, each switch byte as four
;; fields << 6. About 1300 cycles when it unpacks. Keeps the code mapping.
;; Trashes A, X, Y, t0-t3.
.proc util_unpack_record
    lda REC_WANT
    cmp REC_HAVE
    beq same
    sta REC_HAVE
    lda #$FF                    ; no colour set up from this record yet
    sta cs_col
    jsr map_block
    ; t0/t1 += CB_RECORDS + CB_REC_SIZE x record
    lda REC_HAVE
    sta MMC5_MUL_A
    lda #CB_REC_SIZE
    sta MMC5_MUL_B
    lda MMC5_MUL_A
    clc
    adc #<CB_RECORDS
    tax
    lda MMC5_MUL_B
    adc #>CB_RECORDS
    sta t2
    txa
    clc
    adc t0
    sta t0
    lda t2
    adc t1
    sta t1
    ldy #CR_SWITCH - 1
:   lda (t0),y
    sta REC_DRAW,y
    dey
    bpl :-
    ldy #CR_SWITCH + 15         ; switch bytes, colour 15 first
    ldx #63
sw: lda (t0),y
    sta t2
    lda #4
    sta t3
:   lda t2                      ; field j = 3..0 from the top bits down
    and #$C0
    sta REC_SW,x                ; $0770 + 4c + j
    asl t2
    asl t2
    dex
    dec t3
    bne :-
    dey
    cpy #CR_SWITCH - 1
    bne sw
    jsr util_pat_tables
    jmp restore_a000
same:
    rts
.endproc
