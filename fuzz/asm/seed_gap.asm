        list    p=18f452
        include <p18f452.inc>
        org     0
        bra     main
        org     0x0A
        nop
        nop
        goto    far
main:   call    far
        movff   0x123, 0x456
        lfsr    0, 0xABC
        org     0x200
far:    rcall   main
        btg     LATB, 3
        return  1
        org     0x300
        dw      0x1234, 0xFFFF
        end
