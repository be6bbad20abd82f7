; Strings for the strings pass: USB string descriptors (one after a
; configuration descriptor of odd length, so at an odd address), a
; descriptor of language IDs (no string), UTF-16LE text without a header,
; ASCII text, runs too short to count, code whose bytes are printable (no
; string: the flow reaches it) and text in the data EEPROM. Two table reads
; point into strings, each after the MOVLW that load its address.
	list	p=18f4550
	#include <p18f4550.inc>
	errorlevel	-302		; TBLPTR's names carry their full address

	org	0x0000
	goto	main
	org	0x0008
	retfie
	org	0x0018
	retfie

	org	0x0040
main:
	movlw	UPPER(product)
	movwf	TBLPTRU, ACCESS
	movlw	HIGH(product)
	movwf	TBLPTRH, ACCESS
	movlw	LOW(product)
	movwf	TBLPTRL, ACCESS
	tblrd*+
	movlw	UPPER(greeting + 6)
	movwf	TBLPTRU, ACCESS
	movlw	HIGH(greeting + 6)
	movwf	TBLPTRH, ACCESS
	movlw	LOW(greeting + 6)
	movwf	TBLPTRL, ACCESS
	tblrd*+
	cpfsgt	0x48, BANKED		; the bytes "Helping!", as code
	btg	0x6C, 0, ACCESS
	movwf	0x69, ACCESS
	addwfc	0x67, W, BANKED
	bra	main

	org	0x0200
languages:
	db	0x04, 0x03, 0x09, 0x04
vendor:
	db	0x10, 0x03, 'T', 0, 'o', 0, 'l', 0, 'v', 0, 'a', 0, 'n', 0, 'e', 0
product:
	db	0x16, 0x03, 'P', 0, 'I', 0, 'C', 0, '1', 0, '8', 0, ' ', 0, 'g', 0, 'r', 0, 0xFC, 0, 'n', 0
configuration:
	db	0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, 0x0A, 0x03, '0', 0, '0', 0, '4', 0, '2', 0
menu:
	db	'M', 0, 'e', 0, 'n', 0, 'u', 0, 0, 0
greeting:
	db	"Hello, world", 0x0D, 0x0A, 0
short:
	db	"OK", 0, 0, "ABCD", 0, 0
codelike:
	db	"Helping!"

	org	0xF00000
	de	"EEPROM text", 0
	end
