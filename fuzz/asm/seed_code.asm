        list    p=18f452
        include <p18f452.inc>
        __CONFIG _CONFIG1H, _HS_OSC_1H
        __CONFIG _CONFIG2L, _BOR_OFF_2L & _PWRT_ON_2L
        __CONFIG _CONFIG4L, _LVP_OFF_4L & _STVR_ON_4L
cnt     equ     0x20
        org     0
        goto    start
        org     8
        retfie  FAST
        org     0x18
        retfie
start:  movlw   0x41
        movwf   PORTB, ACCESS
        clrf    TRISB
        lfsr    2, 0x280
        movff   PORTA, LATB
loop:   bsf     PORTB, 7
        btfss   INTCON, TMR0IF
        bra     loop
        decfsz  cnt, f, ACCESS
        rcall   sub
        bz      loop
        bnc     start
        call    sub, FAST
        tblrd*+
        movlb   3
        addwf   cnt, w, BANKED
        mullw   5
        sleep
        goto    loop
sub:    incf    cnt, f
        swapf   cnt, w
        return
table:  db      "Hi", 0x7F, 0
        org     0xF00000
        de      "ab", 0x00, 0xFF
        end
