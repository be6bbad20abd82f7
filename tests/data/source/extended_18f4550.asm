; Every instruction of the extended set and the indexed operand form, for the
; source printer's round trip. Assemble with: gpasm -y extended_18f4550.asm
	processor	p18f4550
	#include	<p18f4550.inc>

	CONFIG	XINST = ON

	org	0x000000
	goto	start

	org	0x000020
start:
	lfsr	2, 0x100
	addfsr	0, 0x01
	addfsr	1, 0x3F
	addfsr	2, 0x20
	subfsr	0, 0x01
	subfsr	2, 0x3F
	pushl	0x12
	pushl	0xFF
	movsf	[0x00], 0x123
	movsf	[0x7F], PORTB
	movss	[0x05], [0x06]
	movss	[0x7F], [0x00]
	movlw	low table
	callw
	; indexed operands: byte, bit and compare forms
	addwf	[0x05], W
	addwfc	[0x5F], F
	movwf	[0x10]
	clrf	[0x00]
	setf	[0x01]
	cpfseq	[0x02]
	tstfsz	[0x03]
	movf	[0x04], W
	bsf	[0x10], 3
	bcf	[0x5F], 0
	btfsc	[0x20], 7
	btg	[0x21], 1
	; not indexed: f of 0x60 and above, or the bank of BSR
	movwf	0x60, ACCESS
	movwf	PORTB, ACCESS
	movwf	0x05, BANKED
	incf	0x20, F, BANKED
	movff	0x012, 0x034
	rcall	sub
	addulnk	0x05

sub:
	subulnk	0x3F
	addulnk	0x00

table:
	retlw	0x41
	end
