#pragma once
// The mnemonics of the instruction set, for the printers: the decoder knows
// instructions by opcode only.
#include <array>
#include <cstddef>
#include <string_view>

#include "decoder/instruction.h"
#include "text/convert.h"

namespace tolvane {

// The mnemonic of an opcode in lower case, as gpasm source writes it.
constexpr std::string_view Mnemonic(Opcode op) {
  switch (op) {
    case Opcode::kInvalid: return "?";
    case Opcode::kAddwf: return "addwf";
    case Opcode::kAddwfc: return "addwfc";
    case Opcode::kAndwf: return "andwf";
    case Opcode::kClrf: return "clrf";
    case Opcode::kComf: return "comf";
    case Opcode::kCpfseq: return "cpfseq";
    case Opcode::kCpfsgt: return "cpfsgt";
    case Opcode::kCpfslt: return "cpfslt";
    case Opcode::kDecf: return "decf";
    case Opcode::kDecfsz: return "decfsz";
    case Opcode::kDcfsnz: return "dcfsnz";
    case Opcode::kIncf: return "incf";
    case Opcode::kIncfsz: return "incfsz";
    case Opcode::kInfsnz: return "infsnz";
    case Opcode::kIorwf: return "iorwf";
    case Opcode::kMovf: return "movf";
    case Opcode::kMovff: return "movff";
    case Opcode::kMovwf: return "movwf";
    case Opcode::kMulwf: return "mulwf";
    case Opcode::kNegf: return "negf";
    case Opcode::kRlcf: return "rlcf";
    case Opcode::kRlncf: return "rlncf";
    case Opcode::kRrcf: return "rrcf";
    case Opcode::kRrncf: return "rrncf";
    case Opcode::kSetf: return "setf";
    case Opcode::kSubfwb: return "subfwb";
    case Opcode::kSubwf: return "subwf";
    case Opcode::kSubwfb: return "subwfb";
    case Opcode::kSwapf: return "swapf";
    case Opcode::kTstfsz: return "tstfsz";
    case Opcode::kXorwf: return "xorwf";
    case Opcode::kBcf: return "bcf";
    case Opcode::kBsf: return "bsf";
    case Opcode::kBtfsc: return "btfsc";
    case Opcode::kBtfss: return "btfss";
    case Opcode::kBtg: return "btg";
    case Opcode::kBc: return "bc";
    case Opcode::kBn: return "bn";
    case Opcode::kBnc: return "bnc";
    case Opcode::kBnn: return "bnn";
    case Opcode::kBnov: return "bnov";
    case Opcode::kBnz: return "bnz";
    case Opcode::kBov: return "bov";
    case Opcode::kBra: return "bra";
    case Opcode::kBz: return "bz";
    case Opcode::kCall: return "call";
    case Opcode::kClrwdt: return "clrwdt";
    case Opcode::kDaw: return "daw";
    case Opcode::kGoto: return "goto";
    case Opcode::kNop: return "nop";
    case Opcode::kPop: return "pop";
    case Opcode::kPush: return "push";
    case Opcode::kRcall: return "rcall";
    case Opcode::kReset: return "reset";
    case Opcode::kRetfie: return "retfie";
    case Opcode::kRetlw: return "retlw";
    case Opcode::kReturn: return "return";
    case Opcode::kSleep: return "sleep";
    case Opcode::kNopSecondWord: return "nop";
    case Opcode::kAddlw: return "addlw";
    case Opcode::kAndlw: return "andlw";
    case Opcode::kIorlw: return "iorlw";
    case Opcode::kLfsr: return "lfsr";
    case Opcode::kMovlb: return "movlb";
    case Opcode::kMovlw: return "movlw";
    case Opcode::kMullw: return "mullw";
    case Opcode::kSublw: return "sublw";
    case Opcode::kXorlw: return "xorlw";
    case Opcode::kTblrd: return "tblrd";
    case Opcode::kTblwt: return "tblwt";
    case Opcode::kAddfsr: return "addfsr";
    case Opcode::kAddulnk: return "addulnk";
    case Opcode::kCallw: return "callw";
    case Opcode::kMovsf: return "movsf";
    case Opcode::kMovss: return "movss";
    case Opcode::kPushl: return "pushl";
    case Opcode::kSubfsr: return "subfsr";
    case Opcode::kSubulnk: return "subulnk";
  }
  return "?";
}

// The mnemonic in upper case, padded with blanks to eight characters, by
// opcode, as the listing writes it so that the operands start in one column.
inline constexpr auto kPaddedMnemonics = [] {
  std::array<std::array<char, 8>, 256> t{};
  for (std::size_t op = 0; op < t.size(); ++op) {
    const std::string_view name = Mnemonic(static_cast<Opcode>(op));
    for (std::size_t i = 0; i < 8; ++i) {
      t[op][i] = i < name.size() ? UpperCaseChar(name[i]) : ' ';
    }
  }
  return t;
}();
constexpr std::string_view PaddedMnemonic(Opcode op) {
  return {kPaddedMnemonics[static_cast<std::size_t>(op)].data(), 8};
}

}  // namespace tolvane
