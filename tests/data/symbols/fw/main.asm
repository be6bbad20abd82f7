; The relocatable program gplink links into fw.hex, fw.cod, fw.map and fw.cof
; for the symbol readers' tests: global and local code labels, a label
; holding '?', registers in a banked and in the access section, and text
; in program memory.
        list    p=18f452
        #include <p18f452.inc>
        global  main_loop, delay_ms, counter
        extern  uart_send

udata_vars udata 0x080
counter res     1
scratch res     2
        udata_acs
flags   res     1

reset_vec code  0x0000
        goto    start

prog    code
start:
        clrf    counter, BANKED
main_loop:
        call    delay_ms
        rcall   uart_send
        incf    counter, f, BANKED
        bra     main_loop
delay_ms:
        movlw   0x10
inner?:
        decfsz  WREG, w, ACCESS
        bra     inner?
        return

msg     code_pack
message:
        db      "Hi", 0
        end
