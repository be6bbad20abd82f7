; The second object of fw: a global routine that reads the first's register.
        list    p=18f452
        #include <p18f452.inc>
        global  uart_send
        extern  counter

uart    code
uart_send:
        movff   counter, TXREG
        return
        end
