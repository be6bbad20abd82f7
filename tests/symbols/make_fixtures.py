#!/usr/bin/env python3
"""Writes the binary symbol files the tests read, for one small made-up PIC18
program, with the Intel HEX image they belong to:

  prog.hex       the image
  prog.elf       ELF32 with a symbol table and DWARF 3 (as XC8 v2 would give)
  prog.cof       Microchip COFF, second form (magic 0x1240), as MPLAB C18 gives
  prog_v1.cof    the same in the first form (magic 0x1234)

The layouts are the published ones: the ELF and DWARF 3 specifications, and
Microchip's COFF (as gputils' gpcoff.h gives it). Standard library only.

usage: make_fixtures.py OUTDIR"""
import os
import struct
import sys

# --- the program ----------------------------------------------------------
# Sections of program memory: name, address, bytes (words little-endian).
def words(*ws):
    return b"".join(struct.pack("<H", w) for w in ws)

RESET = words(0xEF80, 0xF000)                       # 0x000 goto 0x100
ISR = words(0x2A80, 0x0010)                         # 0x008 incf 0x80 / retfie
MAIN = words(0x0E05, 0x6E80, 0xEC90, 0xF000,        # 0x100 movlw 5 / movwf 0x80 / call 0x120
             0x0680, 0xE1FC, 0xD7F9)                # 0x108 decf 0x80 / bnz 0x104 / bra 0x100
MAIN += b"\xff\xff" * 9                              # up to 0x120
DELAY = words(0x0E10, 0x2EE8, 0xD7FE, 0x0012)       # 0x120 movlw / decfsz WREG / bra 0x122 / return
HELPER = words(0x0012)                              # 0x128 return
TEXT = MAIN + DELAY + HELPER                        # 0x100..0x12A
MESSAGE = b"Hello\0"                                # 0x200

CODE = [(".intcode", 0x008, ISR), (".text", 0x100, TEXT), (".rodata", 0x200, MESSAGE)]
RESET_SECTION = ("_entry_scn", 0x000, RESET)


def hex_file(sections):
    lines = []
    for _, address, data in sections:
        for i in range(0, len(data), 16):
            chunk = data[i:i + 16]
            a = address + i
            rec = bytes([len(chunk), a >> 8 & 0xFF, a & 0xFF, 0]) + chunk
            lines.append(":" + rec.hex().upper() + "%02X" % (-sum(rec) & 0xFF))
    lines.append(":00000001FF")
    return "\n".join(lines) + "\n"


# --- ELF and DWARF --------------------------------------------------------
def uleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        out.append(b | (0x80 if v else 0))
        if not v:
            return bytes(out)


def sleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        done = (v == 0 and not b & 0x40) or (v == -1 and b & 0x40)
        out.append(b | (0 if done else 0x80))
        if done:
            return bytes(out)


def cstr(s):
    return s.encode() + b"\0"


DW_TAG_compile_unit, DW_TAG_subprogram, DW_TAG_variable = 0x11, 0x2E, 0x34
DW_AT_name, DW_AT_low_pc, DW_AT_high_pc, DW_AT_stmt_list = 0x03, 0x11, 0x12, 0x10
DW_AT_producer, DW_AT_language, DW_AT_comp_dir, DW_AT_external, DW_AT_location = 0x25, 0x13, 0x1B, 0x3F, 0x02
DW_FORM_addr, DW_FORM_data1, DW_FORM_data4, DW_FORM_string, DW_FORM_flag, DW_FORM_block1 = 0x01, 0x0B, 0x06, 0x08, 0x0C, 0x0A


def abbrevs():
    def entry(code, tag, children, attrs):
        out = uleb(code) + uleb(tag) + bytes([children])
        for at, form in attrs:
            out += uleb(at) + uleb(form)
        return out + b"\0\0"
    return (entry(1, DW_TAG_compile_unit, 1, [(DW_AT_producer, DW_FORM_string), (DW_AT_language, DW_FORM_data1),
                                              (DW_AT_name, DW_FORM_string), (DW_AT_comp_dir, DW_FORM_string),
                                              (DW_AT_low_pc, DW_FORM_addr), (DW_AT_high_pc, DW_FORM_addr),
                                              (DW_AT_stmt_list, DW_FORM_data4)])
            + entry(2, DW_TAG_subprogram, 0, [(DW_AT_name, DW_FORM_string), (DW_AT_external, DW_FORM_flag),
                                              (DW_AT_low_pc, DW_FORM_addr), (DW_AT_high_pc, DW_FORM_addr)])
            + entry(3, DW_TAG_variable, 0, [(DW_AT_name, DW_FORM_string), (DW_AT_location, DW_FORM_block1)])
            + b"\0")


# DWARF's view: C names (the symbol table has XC8's _main); helper and ticks are static.
SUBPROGRAMS = [("isr", 1, 0x008, 0x00C), ("main", 1, 0x100, 0x10E), ("delay", 1, 0x120, 0x128),
               ("helper", 0, 0x128, 0x12A)]
VARIABLES = [("counter", 0x060), ("ticks", 0x065)]
LINES = [(0x008, 5), (0x00A, 6), (0x100, 10), (0x104, 11), (0x108, 12), (0x120, 20), (0x122, 21), (0x126, 23),
         (0x128, 30)]


def debug_info():
    body = struct.pack("<HIB", 3, 0, 4)  # version, abbrev offset, address size
    body += uleb(1) + cstr("made-up XC8") + bytes([1]) + cstr("main.c") + cstr("/build") + struct.pack("<II", 0x008, 0x12A)
    body += struct.pack("<I", 0)
    for name, external, low, high in SUBPROGRAMS:
        body += uleb(2) + cstr(name) + bytes([external]) + struct.pack("<II", low, high)
    for name, address in VARIABLES:
        body += uleb(3) + cstr(name) + bytes([5, 0x03]) + struct.pack("<I", address)  # DW_OP_addr
    body += b"\0"
    return struct.pack("<I", len(body)) + body


def debug_line():
    header = bytes([1, 1, (-5) & 0xFF, 14, 13]) + bytes([0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1])
    header += b"\0"                                  # no include directories
    header += cstr("main.c") + uleb(0) + uleb(0) + uleb(0) + b"\0"
    program = bytearray()
    line = 1
    for address, number in LINES:
        program += bytes([0, 5, 2]) + struct.pack("<I", address)   # DW_LNE_set_address
        program += bytes([3]) + sleb(number - line)                 # DW_LNS_advance_line
        program += bytes([1])                                       # DW_LNS_copy
        line = number
    program += bytes([2]) + uleb(2) + bytes([0, 1, 1])              # advance_pc 2, DW_LNE_end_sequence
    after_version = struct.pack("<I", len(header)) + header + program
    unit = struct.pack("<H", 3) + after_version
    return struct.pack("<I", len(unit)) + unit


STT_NOTYPE, STT_OBJECT, STT_FUNC, STT_SECTION = 0, 1, 2, 3
STB_LOCAL, STB_GLOBAL = 0, 1
SHN_ABS = 0xFFF1

# name, value, size, bind, type, section (index in SECTIONS, or SHN_ABS)
ELF_SYMBOLS = [
    ("l_loop", 0x104, 0, STB_LOCAL, STT_NOTYPE, 2),
    ("_isr", 0x008, 4, STB_GLOBAL, STT_FUNC, 1),
    ("_main", 0x100, 14, STB_GLOBAL, STT_FUNC, 2),
    ("_delay", 0x120, 8, STB_GLOBAL, STT_FUNC, 2),
    ("_message", 0x200, 6, STB_GLOBAL, STT_OBJECT, 3),
    ("_counter", 0x060, 1, STB_GLOBAL, STT_OBJECT, 4),
    ("main@buffer", 0x061, 4, STB_GLOBAL, STT_OBJECT, 4),
    ("_PORTB", 0xF81, 1, STB_GLOBAL, STT_OBJECT, SHN_ABS),
]


def elf_file():
    SHT_PROGBITS, SHT_SYMTAB, SHT_STRTAB, SHT_NOBITS = 1, 2, 3, 8
    SHF_WRITE, SHF_ALLOC, SHF_EXEC = 1, 2, 4
    strtab = bytearray(b"\0")
    symtab = bytearray(b"\0" * 16)
    locals_ = 1
    for name, value, size, bind, typ, shndx in sorted(ELF_SYMBOLS, key=lambda s: s[3]):
        offset = len(strtab)
        strtab += cstr(name)
        symtab += struct.pack("<IIIBBH", offset, value, size, bind << 4 | typ, 0, shndx)
        locals_ += bind == STB_LOCAL
    # name, type, flags, address, contents (NOBITS: its size), link, info, entsize
    sections = [
        (".intcode", SHT_PROGBITS, SHF_ALLOC | SHF_EXEC, 0x008, ISR, 0, 0, 0),
        (".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXEC, 0x100, TEXT, 0, 0, 0),
        (".rodata", SHT_PROGBITS, SHF_ALLOC, 0x200, MESSAGE, 0, 0, 0),
        (".bss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE, 0x060, 8, 0, 0, 0),
        (".debug_abbrev", SHT_PROGBITS, 0, 0, abbrevs(), 0, 0, 0),
        (".debug_info", SHT_PROGBITS, 0, 0, debug_info(), 0, 0, 0),
        (".debug_line", SHT_PROGBITS, 0, 0, debug_line(), 0, 0, 0),
        (".symtab", SHT_SYMTAB, 0, 0, bytes(symtab), 9, locals_, 16),
        (".strtab", SHT_STRTAB, 0, 0, bytes(strtab), 0, 0, 0),
    ]
    shstrtab = bytearray(b"\0")
    names = []
    for s in sections + [(".shstrtab",)]:
        names.append(len(shstrtab))
        shstrtab += cstr(s[0])
    sections.append((".shstrtab", SHT_STRTAB, 0, 0, bytes(shstrtab), 0, 0, 0))
    data = bytearray(b"\0" * 52)
    headers = [b"\0" * 40]
    for i, (name, typ, flags, address, contents, link, info, entsize) in enumerate(sections):
        offset = len(data)
        size = contents if isinstance(contents, int) else len(contents)
        if not isinstance(contents, int):
            data += contents
        headers.append(struct.pack("<IIIIIIIIII", names[i], typ, flags, address, offset, size, link, info,
                                   4 if flags else 1, entsize))
    while len(data) % 4:
        data += b"\0"
    shoff = len(data)
    data += b"".join(headers)
    ident = b"\x7fELF" + bytes([1, 1, 1, 0]) + b"\0" * 8
    data[0:52] = ident + struct.pack("<HHIIIIIHHHHHH", 2, 0, 1, 0x000, 0, shoff, 0, 52, 0, 0, 40, len(headers),
                                     len(headers) - 1)
    return bytes(data)


# --- Microchip COFF -------------------------------------------------------
STYP_TEXT, STYP_DATA_ROM, STYP_BSS, STYP_ABS = 0x20, 0x100, 0x80, 0x1000
C_EXT, C_STAT, C_LABEL, C_FCN, C_FILE, C_SECTION = 2, 3, 6, 101, 103, 109
DT_FCN, T_VOID, T_CHAR, T_UCHAR = 2, 1, 2, 12
PROC_18F452 = 0x452F  # the processor number gputils gives the 18F452

COFF_SECTIONS = [  # name, flags, address, bytes (or a size), line numbers (line, address)
    ("_entry_scn", STYP_TEXT | STYP_ABS, 0x000, RESET, [(3, 0x000)]),
    (".code_main.o", STYP_TEXT, 0x100, TEXT, [(10, 0x100), (11, 0x104), (12, 0x108), (20, 0x120), (21, 0x122)]),
    (".romdata_main.o", STYP_DATA_ROM, 0x200, MESSAGE, []),
    (".udata_main.o", STYP_BSS, 0x080, 5, []),
]
# name, value, section (1-based), basic type, derived type, class, aux entries (AUX_FCN for functions)
COFF_SYMBOLS = [
    ("_entry", 0x000, 1, T_VOID, DT_FCN, C_EXT),
    ("main", 0x100, 2, T_VOID, DT_FCN, C_EXT),
    ("___while_lbl00001", 0x104, 2, 0, 0, C_LABEL),
    ("a_rather_long_function_name", 0x120, 2, T_VOID, DT_FCN, C_STAT),
    ("message", 0x200, 3, T_UCHAR, 0, C_EXT),
    ("counter", 0x080, 4, T_UCHAR, 0, C_EXT),
    ("buffer", 0x081, 4, T_CHAR, 0, C_STAT),
    ("PORTB", 0xF81, -1, T_UCHAR, 0, C_EXT),
]


def coff_file(second):
    symbol_size = 20 if second else 18
    strings = bytearray(b"\0\0\0\0")
    entries = []  # (bytes of the entry)

    def name8(name):
        if len(name) <= 8:
            return name.encode().ljust(8, b"\0")
        offset = len(strings)
        strings.extend(cstr(name))
        return struct.pack("<II", 0, offset)

    def symbol(name, value, section, typ, cls, aux):
        typ_bytes = struct.pack("<I", typ) if second else struct.pack("<H", typ)
        return name8(name) + struct.pack("<Ih", value, section) + typ_bytes + bytes([cls, aux])

    def aux(raw):
        return raw.ljust(symbol_size, b"\0")

    shift = 5 if second else 4
    # .file main.c, its name in the string table (AUX_FILE)
    file_offset = len(strings)
    strings.extend(cstr("C:\\project\\main.c"))
    entries.append(symbol(".file", 0, -2, 0, C_FILE, 1))
    entries.append(aux(struct.pack("<II", file_offset, 0)))
    for i, (name, flags, address, data, lines) in enumerate(COFF_SECTIONS):
        entries.append(symbol(name, address, i + 1, 0, C_SECTION, 1))
        size = data if isinstance(data, int) else len(data)
        entries.append(aux(struct.pack("<IHH", size, 0, len(lines))))
    for name, value, section, basic, derived, cls in COFF_SYMBOLS:
        function = derived == DT_FCN
        entries.append(symbol(name, value, section, derived << shift | basic, cls, 1 if function else 0))
        if function:
            entries.append(aux(b""))  # AUX_FCN, nothing of it read
            entries.append(symbol(".bf", value, section, 0, C_FCN, 0))
            entries.append(symbol(".ef", value, section, 0, C_FCN, 0))
    file_header = 20
    opt = struct.pack("<HIIII", 0x5678, 1, PROC_18F452, 8, 8) if second else \
        struct.pack("<HHIII", 0x5678, 1, PROC_18F452, 8, 8)
    headers_at = file_header + len(opt)
    data_at = headers_at + 40 * len(COFF_SECTIONS)
    body = bytearray()
    section_headers = []
    for name, flags, address, data, lines in COFF_SECTIONS:
        raw = 0
        if not isinstance(data, int):
            raw = data_at + len(body)
            body += data
        size = data if isinstance(data, int) else len(data)
        line_at = data_at + len(body) if lines else 0
        for line, at in lines:
            body += struct.pack("<IHIHI", 0, line, at, 0, 0)  # the .file symbol is entry 0
        section_headers.append(name8(name) + struct.pack("<IIIIIIHHI", address, address, size, raw, 0, line_at, 0,
                                                        len(lines), flags))
    symbols_at = data_at + len(body)
    table = b"".join(entries)
    count = len(table) // symbol_size
    struct.pack_into("<I", strings, 0, len(strings))
    header = struct.pack("<HHIIIHH", 0x1240 if second else 0x1234, len(COFF_SECTIONS), 0, symbols_at, count,
                         len(opt), 0x0002)
    return header + opt + b"".join(section_headers) + bytes(body) + table + bytes(strings)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "prog.hex": hex_file([RESET_SECTION] + CODE).encode(),
        "prog.elf": elf_file(),
        "prog.cof": coff_file(True),
        "prog_v1.cof": coff_file(False),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
