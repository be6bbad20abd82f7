; traffic_light.asm - a PIC18F4550 program (USB unused): a traffic light
; with a walk button. The phases red, red and amber, green, amber follow one
; another; a press of the button on RB0 turns the next red into the walk
; phase. Timer1 interrupts every 10 ms and counts the phase's time down.
;
; What it holds for a disassembler to tell apart:
;  - a state machine entered through a computed GOTO table (MOVWF PCL, with
;    PCLATU and PCLATH written before it);
;  - two-word instructions (GOTO, CALL, MOVFF, LFSR), and skips over a
;    two-word CALL and a two-word MOVFF;
;  - a lookup table of words (each phase's time) read with TBLRD at an
;    index computed into TBLPTR;
;  - a string of odd length (with its NUL) copied to RAM with TBLRD*+;
;  - the interrupt routine right at the vector, running through 0x0018 (one
;    priority level, so the low vector is never taken).
;
; Assemble with gputils:  gpasm traffic_light.asm
; Part of Tolvane, under the MIT licence (see LICENSE).
        list    p=18f4550
        #include <p18f4550.inc>
        errorlevel -302         ; SFRs are named by their full address: the access bank takes its low byte

        CONFIG  PLLDIV = 5, CPUDIV = OSC1_PLL2, USBDIV = 1, FOSC = HS
        CONFIG  FCMEN = OFF, IESO = OFF, PWRT = ON, BOR = OFF, VREGEN = OFF
        CONFIG  WDT = OFF, MCLRE = ON, PBADEN = OFF, LVP = OFF, XINST = OFF

; Timer1 from 20 MHz / 4 with the 1:8 prescaler counts 625 kHz: 6250 counts
; are 10 ms.
T1_RELOAD equ   .65536 - .6250

; Access RAM
flags   equ     0x00
state   equ     0x01            ; the phase, 0 to 4
left_lo equ     0x02            ; the phase's time left, in 10 ms steps
left_hi equ     0x03
walk_state equ  0x04            ; the phase a walk request leads to
; Bank 1
status_text equ 0x100           ; the banner, for a display to show

EXPIRED  equ    0               ; flags: the phase's time is up
WALK_REQ equ    1               ; flags: the button was pressed

STATE_WALK equ  4

; The lights on PORTD
LIGHT_RED   equ b'00000001'
LIGHT_AMBER equ b'00000010'
LIGHT_GREEN equ b'00000100'
LIGHT_WALK  equ b'00001000'

        org     0x0000
        goto    main

; The interrupt: Timer1 overflowed. W and STATUS are in the shadow registers.
        org     0x0008
tick_isr:
        bcf     PIR1, TMR1IF, ACCESS
        movlw   high T1_RELOAD
        movwf   TMR1H, ACCESS           ; with RD16 set, written with TMR1L
        movlw   low T1_RELOAD
        movwf   TMR1L, ACCESS
        movf    left_lo, W, ACCESS
        iorwf   left_hi, W, ACCESS
        bz      tick_done               ; already up
        decf    left_lo, F, ACCESS
        btfss   STATUS, C, ACCESS       ; a borrow from the high byte
        decf    left_hi, F, ACCESS
        movf    left_lo, W, ACCESS
        iorwf   left_hi, W, ACCESS
        btfsc   STATUS, Z, ACCESS
        bsf     flags, EXPIRED, ACCESS
tick_done:
        retfie  FAST

main:
        clrf    LATD, ACCESS
        movlw   b'11110000'             ; RD0 to RD3 drive the lights
        movwf   TRISD, ACCESS
        movlw   0x0F                    ; all analog inputs off
        movwf   ADCON1, ACCESS
        bcf     INTCON2, RBPU, ACCESS   ; pull-ups on PORTB: the button pulls RB0 low
        clrf    flags, ACCESS
        movlw   STATE_WALK
        movwf   walk_state, ACCESS
        rcall   copy_banner
        movlw   b'10110001'             ; Timer1 on, 1:8, 16-bit writes
        movwf   T1CON, ACCESS
        bsf     PIE1, TMR1IE, ACCESS
        bsf     INTCON, PEIE, ACCESS
        bsf     INTCON, GIE, ACCESS
        clrf    state, ACCESS
        call    enter_state, 0
loop:
        btfsc   flags, EXPIRED, ACCESS
        call    next_state, 0           ; skipped, both words, while the phase runs
        btfss   PORTB, RB0, ACCESS
        bsf     flags, WALK_REQ, ACCESS
        bra     loop

; The phase's time is up: on to the next. After amber comes red, or the walk
; phase when the button was pressed.
next_state:
        bcf     flags, EXPIRED, ACCESS
        incf    state, F, ACCESS
        movlw   STATE_WALK
        cpfslt  state, ACCESS           ; past amber or walk: red again
        clrf    state, ACCESS
        movf    state, W, ACCESS
        bnz     enter_state
        btfsc   flags, WALK_REQ, ACCESS
        movff   walk_state, state       ; skipped, both words, without a request
        bcf     flags, WALK_REQ, ACCESS
; Enters phase `state`: its lights and its time.
enter_state:
        movlw   upper phases
        movwf   PCLATU, ACCESS
        movlw   high phases
        movwf   PCLATH, ACCESS
        rlncf   state, W, ACCESS        ; a GOTO is four bytes
        rlncf   WREG, W, ACCESS
        addlw   low phases
        btfsc   STATUS, C, ACCESS
        incf    PCLATH, F, ACCESS
        movwf   PCL, ACCESS
phases:
        goto    phase_red
        goto    phase_red_amber
        goto    phase_green
        goto    phase_amber
        goto    phase_walk

phase_red:
        movlw   LIGHT_RED
        bra     show
phase_red_amber:
        movlw   LIGHT_RED | LIGHT_AMBER
        bra     show
phase_green:
        movlw   LIGHT_GREEN
        bra     show
phase_amber:
        movlw   LIGHT_AMBER
        bra     show
phase_walk:
        movlw   LIGHT_RED | LIGHT_WALK
; Shows the lights in W and starts the phase's time from the table.
show:
        movwf   LATD, ACCESS
        movlw   upper durations
        movwf   TBLPTRU, ACCESS
        movlw   high durations
        movwf   TBLPTRH, ACCESS
        rlncf   state, W, ACCESS        ; two bytes an entry
        addlw   low durations
        movwf   TBLPTRL, ACCESS
        btfsc   STATUS, C, ACCESS
        incf    TBLPTRH, F, ACCESS
        bcf     INTCON, GIE, ACCESS     ; the interrupt counts the time down
        tblrd*+
        movff   TABLAT, left_lo
        tblrd*
        movff   TABLAT, left_hi
        bsf     INTCON, GIE, ACCESS
        return

; Copies the banner, NUL and all, to status_text.
copy_banner:
        lfsr    0, status_text
        movlw   low banner
        movwf   TBLPTRL, ACCESS
        movlw   high banner
        movwf   TBLPTRH, ACCESS
        clrf    TBLPTRU, ACCESS
copy_next:
        tblrd*+
        movff   TABLAT, POSTINC0
        tstfsz  TABLAT, ACCESS
        bra     copy_next
        return

; Each phase's time in 10 ms steps, by phase.
durations:
        dw      .500, .150, .600, .300, .800
banner:
        db      "Traffic light 4550", 0

        end
