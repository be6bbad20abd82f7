; blink.asm - a small PIC18F452 program: blinks an LED on RB0 with a delay
; loop, counts blinks in EEPROM-backed storage and reads a message table from
; program memory. Assemble with gputils:  gpasm -p p18f452 blink.asm
        list    p=18f452
        errorlevel -302         ; operands here are access-bank SFRs
        #include <p18f452.inc>

        CONFIG  OSC = HS, OSCS = OFF, PWRT = ON, BOR = ON, BORV = 42
        CONFIG  WDT = OFF, WDTPS = 128, CCP2MUX = ON, STVR = ON, LVP = OFF, DEBUG = OFF
        CONFIG  CP0 = OFF, CP1 = OFF, CP2 = OFF, CP3 = OFF, CPB = OFF, CPD = OFF
        CONFIG  WRT0 = OFF, WRT1 = OFF, WRT2 = OFF, WRT3 = OFF, WRTC = OFF, WRTB = OFF, WRTD = OFF
        CONFIG  EBTR0 = OFF, EBTR1 = OFF, EBTR2 = OFF, EBTR3 = OFF, EBTRB = OFF

count   equ     0x20            ; blink counter
dly1    equ     0x21
dly2    equ     0x22

        org     0x0000
        goto    start

        org     0x0008
        retfie  FAST            ; no interrupts used

        org     0x0040
start:
        clrf    LATB, ACCESS
        movlw   b'11111110'     ; RB0 output, the rest inputs
        movwf   TRISB, ACCESS
        clrf    count, ACCESS
        lfsr    0, 0x080
loop:
        btg     LATB, 0, ACCESS
        rcall   delay
        incf    count, F, ACCESS
        movf    count, W, ACCESS
        sublw   .10
        bnz     loop
        call    show, 0
        bra     loop

; about 200 ms at 4 MHz
delay:
        movlw   .200
        movwf   dly1, ACCESS
d1:     setf    dly2, ACCESS
d2:     decfsz  dly2, F, ACCESS
        bra     d2
        decfsz  dly1, F, ACCESS
        bra     d1
        return

; copies the message to the access RAM at 0x80 with table reads
show:
        movlw   upper msg
        movwf   TBLPTRU, ACCESS
        movlw   high msg
        movwf   TBLPTRH, ACCESS
        movlw   low msg
        movwf   TBLPTRL, ACCESS
        movff   count, PRODL
next:   tblrd*+
        movf    TABLAT, W, ACCESS
        bz      done
        movwf   POSTINC0, ACCESS
        bra     next
done:   btfss   STATUS, Z, ACCESS
        bsf     INTCON, GIE, ACCESS
        return

        org     0x0200
msg:    db      "Blink!", 0

        org     0xF00000
        de      "Tolvane", 0x00, 0x10, 0x20
        end
