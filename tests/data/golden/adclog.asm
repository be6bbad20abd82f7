; adclog.asm - a small PIC18F452 data logger used as the whole-file test of the
; listing: samples AN0, sends each reading over the UART as four hex digits,
; keeps the highest reading in data EEPROM and blinks a pattern on PORTB from
; the Timer0 interrupt.
; Assemble with gputils:  gpasm adclog.asm
        list    p=18f452
        errorlevel -302, -1302
        #include <p18f452.inc>

        CONFIG  OSC = HS, OSCS = OFF
        CONFIG  PWRT = ON, BOR = OFF, WDT = OFF
        CONFIG  LVP = OFF, DEBUG = OFF

        cblock  0x000
        ticks                   ; Timer0 overflows since the last step
        step                    ; blink pattern index
        sample_l, sample_h      ; last ADC reading
        max_h                   ; highest reading so far (high byte)
        tmp
        digit
        count
        sum
        endc

buffer  equ     0x100           ; 16 readings in bank 1

; ---------------------------------------------------------------- vectors
        org     0x0000
        goto    main

        org     0x0008
        goto    hi_isr

        org     0x0018
        retfie  FAST            ; low-priority interrupts are not used

; ---------------------------------------------------------------- start-up
        org     0x0040
main:
        clrf    LATB, ACCESS
        movlw   b'11110000'     ; RB3..RB0 drive LEDs
        movwf   TRISB, ACCESS
        setf    TRISA, ACCESS
        movlw   b'10001110'     ; AN0 analog, right justified
        movwf   ADCON1, ACCESS
        movlw   b'10000001'     ; Fosc/32, channel 0, ADC on
        movwf   ADCON0, ACCESS
        movlw   .25             ; 9600 baud at 4 MHz, BRGH = 1
        movwf   SPBRG, ACCESS
        movlw   b'00100100'
        movwf   TXSTA, ACCESS
        bsf     RCSTA, SPEN, ACCESS
        movlw   b'11000111'     ; Timer0 on, 8 bit, 1:256
        movwf   T0CON, ACCESS
        clrf    ticks, ACCESS
        clrf    step, ACCESS
        bsf     INTCON, TMR0IE, ACCESS
        bsf     INTCON, GIE, ACCESS
        rcall   load_max
        call    send_banner, 0
        lfsr    FSR0, buffer
        movlb   1
        clrf    0x10, BANKED    ; readings stored so far

; ---------------------------------------------------------------- main loop
loop:
        rcall   sample
        movff   sample_h, POSTINC0
        incf    0x10, F, BANKED
        btfss   0x10, 4, BANKED ; 16 readings?
        bra     no_wrap
        clrf    0x10, BANKED
        lfsr    FSR0, buffer
        rcall   checksum
no_wrap:
        movf    max_h, W, ACCESS
        subwf   sample_h, W, ACCESS
        bnc     no_new_max      ; sample_h < max_h
        bz      no_new_max
        movff   sample_h, max_h
        rcall   store_max
no_new_max:
        movf    sample_h, W, ACCESS
        call    send_hex, 0
        movf    sample_l, W, ACCESS
        call    send_hex, 0
        rcall   send_crlf
        call    delay, FAST
        goto    loop

; ---------------------------------------------------------------- ADC
sample:
        bsf     ADCON0, GO_DONE, ACCESS
wait_ad:
        btfsc   ADCON0, GO_DONE, ACCESS
        bra     wait_ad
        movff   ADRESL, sample_l
        movff   ADRESH, sample_h
        return  0

; ---------------------------------------------------------------- UART
send_hex:
        movwf   tmp, ACCESS
        swapf   tmp, W, ACCESS
        andlw   0x0F
        rcall   hex_digit
        rcall   putc
        movf    tmp, W, ACCESS
        andlw   0x0F
        rcall   hex_digit
        bra     putc

send_crlf:
        movlw   0x0D
        rcall   putc
        movlw   0x0A
putc:
        btfss   PIR1, TXIF, ACCESS
        bra     putc
        movwf   TXREG, ACCESS
        return  0

; W = 0..15 -> its hex digit, read from the table in program memory
hex_digit:
        movwf   digit, ACCESS
        movlw   upper hex_table
        movwf   TBLPTRU, ACCESS
        movlw   high hex_table
        movwf   TBLPTRH, ACCESS
        movlw   low hex_table
        addwf   digit, W, ACCESS
        movwf   TBLPTRL, ACCESS
        bnc     hd_read
        incf    TBLPTRH, F, ACCESS
hd_read:
        tblrd*
        movf    TABLAT, W, ACCESS
        return  0

send_banner:
        movlw   upper banner
        movwf   TBLPTRU, ACCESS
        movlw   high banner
        movwf   TBLPTRH, ACCESS
        movlw   low banner
        movwf   TBLPTRL, ACCESS
sb_next:
        tblrd*+
        movf    TABLAT, W, ACCESS
        bz      sb_done
        rcall   putc
        bra     sb_next
sb_done:
        bra     send_crlf

; ---------------------------------------------------------------- EEPROM
load_max:
        clrf    EEADR, ACCESS
        bcf     EECON1, EEPGD, ACCESS
        bcf     EECON1, CFGS, ACCESS
        bsf     EECON1, RD, ACCESS
        movf    EEDATA, W, ACCESS
        movwf   max_h, ACCESS
        return  0

store_max:
        clrf    EEADR, ACCESS
        movff   max_h, EEDATA
        bcf     EECON1, EEPGD, ACCESS
        bcf     EECON1, CFGS, ACCESS
        bsf     EECON1, WREN, ACCESS
        bcf     INTCON, GIE, ACCESS
        movlw   0x55
        movwf   EECON2, ACCESS
        movlw   0xAA
        movwf   EECON2, ACCESS
        bsf     EECON1, WR, ACCESS
        bsf     INTCON, GIE, ACCESS
ee_wait:
        btfsc   EECON1, WR, ACCESS
        bra     ee_wait
        bcf     EECON1, WREN, ACCESS
        return  0

; ---------------------------------------------------------------- misc
; sum = 8-bit checksum of the 16 readings in bank 1, complemented
checksum:
        lfsr    FSR1, buffer
        movlw   .16
        movwf   count, ACCESS
        clrf    sum, ACCESS
cs_next:
        movf    POSTINC1, W, ACCESS
        addwf   sum, F, ACCESS
        bov     cs_skip
        rlncf   sum, F, ACCESS
cs_skip:
        decfsz  count, F, ACCESS
        bra     cs_next
        comf    sum, F, ACCESS
        tstfsz  sum, ACCESS
        return  0
        setf    sum, ACCESS
        return  0

; about 50 ms at 4 MHz
delay:
        movlw   .65
        movwf   count, ACCESS
dl_outer:
        clrf    tmp, ACCESS
dl_inner:
        nop
        decfsz  tmp, F, ACCESS
        bra     dl_inner
        dcfsnz  count, F, ACCESS
        return  FAST
        bra     dl_outer

; ---------------------------------------------------------------- interrupt
hi_isr:
        btfss   INTCON, TMR0IF, ACCESS
        retfie  FAST
        bcf     INTCON, TMR0IF, ACCESS
        incf    ticks, F, ACCESS
        movlw   .4
        cpfsgt  ticks, ACCESS
        retfie  FAST
        clrf    ticks, ACCESS
        incf    step, W, ACCESS
        andlw   0x03
        movwf   step, ACCESS
        rcall   pattern
        movwf   LATB, ACCESS
        retfie  FAST

; W = 0..3 -> LED pattern (computed goto; the table stays inside one page)
pattern:
        clrf    PCLATH, ACCESS
        rlncf   WREG, W, ACCESS
        addwf   PCL, F, ACCESS
        retlw   b'00000001'
        retlw   b'00000011'
        retlw   b'00000111'
        retlw   b'00001111'

; ---------------------------------------------------------------- tables
        org     0x0400
hex_table:
        db      "0123456789ABCDEF"
banner:
        db      "ADC log v1", 0

; ---------------------------------------------------------------- EEPROM data
        org     0xF00000
        de      0x00            ; max_h starts at 0
        de      "LOG", 0x01
        end
