; uart_menu.asm - a PIC18F87K90 program: a small command menu on UART1.
; It greets on start, then takes the digits 0 to 3 as commands: 0 greets
; again, 1 sends the Timer0 tick count in hexadecimal, 2 and 3 switch the
; LEDs on PORTD on and off. Timer0 blinks RD0 from the high-priority
; interrupt; UART1's receive interrupt, at low priority, hands each byte to
; the main loop and counts the bytes in banked RAM.
;
; What it holds for a disassembler to tell apart:
;  - banked SFRs of a K-series part below 0xF60 (ANCON0 to ANCON2), written
;    with MOVLB 15 and the banked operand;
;  - a high-priority and a low-priority interrupt routine, the low one right
;    at its vector and saving BSR;
;  - strings in program memory read with TBLRD*+, TBLPTR loaded literal by
;    literal (the greeting), or loaded before a jump to the shared sender;
;  - a computed goto (ADDWF PCL) into a table of BRA;
;  - a RETLW table (the hexadecimal digits) indexed by W.
;
; Assemble with gputils:  gpasm uart_menu.asm
; Part of Tolvane, under the MIT licence (see LICENSE).
        list    p=18f87k90
        #include <p18f87k90.inc>
        errorlevel -302         ; SFRs are named by their full address: the access bank and bank 15 take its low byte

        CONFIG  RETEN = OFF, INTOSCSEL = HIGH, SOSCSEL = DIG, XINST = OFF
        CONFIG  FOSC = HS1, PLLCFG = OFF, FCMEN = OFF, IESO = OFF
        CONFIG  PWRTEN = ON, BOREN = SBORDIS, BORV = 1, BORPWR = MEDIUM
        CONFIG  WDTEN = OFF, WDTPS = 1024, MCLRE = ON, STVREN = ON, DEBUG = OFF

; Access RAM
flags   equ     0x00            ; bit RX_READY: rx_byte holds a new byte
rx_byte equ     0x01
ticks   equ     0x02            ; Timer0 overflows, counted by the high interrupt
low_w   equ     0x03            ; the low interrupt's saved W, STATUS and BSR
low_st  equ     0x04
low_bsr equ     0x05
; Bank 1
rx_count equ    0x100           ; bytes received, counted by the low interrupt

RX_READY equ    0

        org     0x0000
        goto    main

        org     0x0008
        goto    high_isr

; The low-priority interrupt: UART1 received a byte.
        org     0x0018
low_isr:
        movwf   low_w, ACCESS
        movff   STATUS, low_st
        movff   BSR, low_bsr
        movf    RCREG1, W, ACCESS       ; reading RCREG1 clears RC1IF
        movwf   rx_byte, ACCESS
        bsf     flags, RX_READY, ACCESS
        movlb   high rx_count
        incf    rx_count, F, BANKED
        movff   low_bsr, BSR
        movf    low_w, W, ACCESS
        movff   low_st, STATUS
        retfie

; The high-priority interrupt: Timer0 overflowed (W, STATUS and BSR are in
; the shadow registers).
high_isr:
        bcf     INTCON, TMR0IF, ACCESS
        incf    ticks, F, ACCESS
        btg     LATD, 0, ACCESS
        retfie  FAST

; The two computed jumps below add W to PCL: PCLATH then holds PCH, so
; neither table may cross a 256-byte page; here both lie in the first.

; Runs command W (0 to 3; the upper bits are ignored).
command:
        andlw   0x03
        rlncf   WREG, W, ACCESS         ; a BRA is two bytes
        addwf   PCL, F, ACCESS
        bra     greet
        bra     send_ticks
        bra     leds_on
        bra     leds_off

; W (its low four bits) -> the hexadecimal digit in ASCII.
hex_digit:
        andlw   0x0F
        rlncf   WREG, W, ACCESS         ; a RETLW is two bytes
        addwf   PCL, F, ACCESS
        retlw   '0'
        retlw   '1'
        retlw   '2'
        retlw   '3'
        retlw   '4'
        retlw   '5'
        retlw   '6'
        retlw   '7'
        retlw   '8'
        retlw   '9'
        retlw   'A'
        retlw   'B'
        retlw   'C'
        retlw   'D'
        retlw   'E'
        retlw   'F'

main:
        movlb   0x0F                    ; ANCON0..2 are banked SFRs in bank 15
        clrf    ANCON0, BANKED          ; all analog inputs off: the pins are digital
        clrf    ANCON1, BANKED
        clrf    ANCON2, BANKED
        movlb   high rx_count
        clrf    rx_count, BANKED
        clrf    flags, ACCESS
        clrf    ticks, ACCESS
        clrf    LATD, ACCESS
        clrf    TRISD, ACCESS
        ; UART1: 9600 baud from 16 MHz, SPBRG1 = 16 MHz / (64 * 9600) - 1
        movlw   .25
        movwf   SPBRG1, ACCESS
        movlw   (1 << TXEN)
        movwf   TXSTA1, ACCESS
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA1, ACCESS
        ; Timer0: 16 bits, prescaler 1:256
        movlw   b'10000111'
        movwf   T0CON, ACCESS
        ; Timer0 at high priority, UART1 receive at low priority
        bsf     RCON, IPEN, ACCESS
        bsf     INTCON2, TMR0IP, ACCESS
        bcf     IPR1, RC1IP, ACCESS
        bsf     PIE1, RC1IE, ACCESS
        bsf     INTCON, TMR0IE, ACCESS
        bsf     INTCON, GIEL, ACCESS
        bsf     INTCON, GIEH, ACCESS
        rcall   greet
loop:
        btfss   flags, RX_READY, ACCESS
        bra     loop
        bcf     flags, RX_READY, ACCESS
        movf    rx_byte, W, ACCESS
        addlw   -'0'                    ; '0'..'3' -> 0..3
        rcall   command
        bra     loop

; Sends the greeting: TBLPTR set here, the sender follows.
greet:
        movlw   upper greeting
        movwf   TBLPTRU, ACCESS
        movlw   high greeting
        movwf   TBLPTRH, ACCESS
        movlw   low greeting
        movwf   TBLPTRL, ACCESS
; Sends the string at TBLPTR up to its NUL.
send_text:
        tblrd*+
        movf    TABLAT, W, ACCESS
        bz      sent
        rcall   putc
        bra     send_text
sent:
        return

leds_on:
        movlw   0xFE                    ; RD0 stays with the timer
        iorwf   LATD, F, ACCESS
        movlw   upper msg_on
        movwf   TBLPTRU, ACCESS
        movlw   high msg_on
        movwf   TBLPTRH, ACCESS
        movlw   low msg_on
        movwf   TBLPTRL, ACCESS
        bra     send_text

leds_off:
        movlw   0x01
        andwf   LATD, F, ACCESS
        movlw   upper msg_off
        movwf   TBLPTRU, ACCESS
        movlw   high msg_off
        movwf   TBLPTRH, ACCESS
        movlw   low msg_off
        movwf   TBLPTRL, ACCESS
        bra     send_text

; Sends ticks as two hexadecimal digits and a line end.
send_ticks:
        swapf   ticks, W, ACCESS
        rcall   hex_digit
        rcall   putc
        movf    ticks, W, ACCESS
        rcall   hex_digit
        rcall   putc
        movlw   '\r'
        rcall   putc
        movlw   '\n'                    ; and on into putc, which sends it

; Sends W when the transmitter takes it.
putc:
        btfss   PIR1, TX1IF, ACCESS
        bra     putc
        movwf   TXREG1, ACCESS
        return

greeting:
        db      "Tolvane menu on the PIC18F87K90\r\n", "0 hello, 1 ticks, 2 LEDs on, 3 LEDs off\r\n", 0
msg_on:
        db      "LEDs on\r\n", 0
msg_off:
        db      "LEDs off\r\n", 0

        end
