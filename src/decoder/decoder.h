#pragma once
// The instruction decoder: splits a word-list item into digit-text fields and
// renders the PIC18F instruction it encodes as a listing line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/sorted_list.h"
#include "device/sfr_table.h"

namespace tolvane {

// Digit-text fields of the current word (binary digits most significant first).
struct DecodeState {
  std::string CurWord;  // the current word-list item, e.g. "0E41"
  std::string HiHex, LoHex;    // characters 1-2 and 3-4 of CurWord
  std::string HiBits, LoBits;  // HexToBin of HiHex and LoHex
  std::string Nib3, Nib2, Nib1, Nib0;  // bits 15-12, 11-8, 7-4, 3-0
  std::string TargetDec;  // six-digit decimal target of the last control transfer
  std::string TargetHex;  // its hex form, at least four digits
};

// Position of the listing walk, shared with FetchNextWord.
struct WalkState {
  int WordIndex = 0;  // index of the current item of the word list
  int PC = 0;         // byte address of the current instruction
  int PrevPC = 0;     // PC before the last label item changed it
};

// What the group handlers read and write besides the decode state.
struct DecoderContext {
  const std::vector<std::string>& slWords;
  std::vector<std::string>& slListing;
  SortedTextList& lbCall;
  const SfrTable& lbSFR;
  const std::vector<std::string>& slBitNames;
  bool DeviceSelected;
  WalkState& walk;
  DecodeState& d;
};

class Decoder {
 public:
  explicit Decoder(DecoderContext ctx) : c_(ctx) {}

  // Fills the fields from d.CurWord.
  void SplitWord();
  // Moves on to the second word of a two-word instruction, skipping at most one
  // non-word item. Returns false, and changes nothing, when no word item is
  // there (the list ends, or a marker is followed by another non-word item).
  bool FetchNextWord();

  // Appends the line (if any) of the word in the decode state; n is its group
  // (bits 15-12). Calls DecodeGroup0..DecodeGroup15.
  void DecodeGroup(int n);

  void DecodeGroup0();
  void DecodeGroup1();
  void DecodeGroup2();
  void DecodeGroup3();
  void DecodeGroup4();
  void DecodeGroup5();
  void DecodeGroup6();
  void DecodeGroup7();
  void DecodeGroup8();
  void DecodeGroup9();
  void DecodeGroup10();
  void DecodeGroup11();
  void DecodeGroup12();
  void DecodeGroup13();
  void DecodeGroup14();
  void DecodeGroup15();

  // Operand text shared by the bit instructions: "PORTB, 7, 0".
  std::string BitOperand();

 private:
  // Replaces LoHex by its register name when the access bank is addressed.
  void ApplyAccessRule(bool accessBank);
  // The bit's name from the device's bit names, or `bit` itself.
  std::string_view BitName(std::string_view reg, std::string_view bit);
  // Line of a file-register instruction: TAB, mnemonic, operand, suffixes.
  void RegisterLine(std::string_view head, bool withDestination);
  // Line and call-list entry of BRA, RCALL or a conditional branch.
  void RelativeBranch(std::string_view mnemonic, int target, bool tabBeforeComment);
  // "\t; <item> <name>: <what>" for an instruction that cannot be shown.
  void NoteLine(std::string_view item, std::string_view name, std::string_view what);
  void DecodeCallOrGoto(bool isCall);
  void DecodeLfsr();
  void AppendBitOperand(std::string& out);
  // The line (entry) under construction, emptied.
  std::string& StartLine();
  std::string& StartEntry();
  // Appends the line under construction to the listing.
  void EmitLine();

  DecoderContext c_;
  std::string line_, entry_;
  // Built on the first bit-name question; the bit names do not change while
  // a listing is built.
  std::optional<BitNameIndex> bitIndex_;
};

}  // namespace tolvane
