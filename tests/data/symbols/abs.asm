; An absolute program: gpasm alone writes abs.hex and abs.cod, with every
; symbol of it and of the include file (equates as constants, cblock names
; as registers, labels as addresses).
        list    p=18f452
        #include <p18f452.inc>
count   equ     0x20
LIMIT   equ     d'10'
        cblock  0x30
        tmp1, tmp2
        endc
        org     0
        goto    start
        org     0x40
start:  movlw   LIMIT
        movwf   count, ACCESS
loop:   decfsz  count, f, ACCESS
        bra     loop
        call    sub
        bra     start
sub:    return
        org     0x100
table:  db      1, 2, 3, 4
        end
