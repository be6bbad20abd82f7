        list    p=18f8722
        include <p18f8722.inc>
        org     0
        goto    farcode
        org     0x10000
farcode:movlw   1
        bra     farcode
        org     0x200000
        db      1, 2, 3
        end
