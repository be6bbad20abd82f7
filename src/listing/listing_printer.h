#pragma once
// The listing printer: renders a decoded instruction as the line of the
// listing, with register and bit names, label references and the call-list
// entry of each branch, call and jump.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text_lines.h"
#include "decoder/instruction.h"
#include "device/sfr_table.h"
#include "hex/hex_records.h"
#include "listing/label_pass.h"

namespace tolvane {

// The names a listing is printed with. The tables must stay unchanged while a
// printer uses them.
struct ListingNames {
  const SfrTable& sfr;
  bool deviceSelected = false;
  const std::vector<std::string>& bitNames;
};

class ListingPrinter {
 public:
  explicit ListingPrinter(ListingNames names) : names_(names) {}

  // Appends the line of `insn`, decoded at byte address `address` from the
  // word item `first` (and `second` for a two-word instruction whose second
  // word was there), to `out`; some words print no line. A branch, call or
  // jump adds its entry to `calls`. Returns the target the line refers to by
  // label, or -1.
  std::int64_t Print(const Instruction& insn, const ImageItem& first, const ImageItem* second,
                     std::int64_t address, TextLines& out, std::vector<CallEntry>& calls);

 private:
  // The operand text of register `text` (two digits as the item has them):
  // its name when the access bank is addressed and one is known.
  std::string_view RegisterText(std::string_view text, bool accessBank);
  std::string_view BitText(std::string_view reg, int bit);
  void RegisterLine(std::string_view head, const Instruction& insn, const ImageItem& item,
                    bool withDestination);
  void BitLine(std::string_view head, const Instruction& insn, const ImageItem& item);
  void NoteLine(const ImageItem& item, std::string_view name, std::string_view what);
  std::int64_t RelativeBranch(std::string_view mnemonic, std::int64_t target, bool tabBeforeComment,
                              std::vector<CallEntry>& calls);
  std::int64_t CallOrGoto(const Instruction& insn, const ImageItem& first, const ImageItem* second,
                          std::vector<CallEntry>& calls);
  void Lfsr(const Instruction& insn, const ImageItem& first, const ImageItem* second);
  void Movff(const ImageItem& first, const ImageItem* second);
  // The extended set's own instructions.
  void Extended(const Instruction& insn, const ImageItem& first, const ImageItem* second);
  void Emit() { out_->end_line(); }
  std::string_view FileName(std::string_view address);

  ListingNames names_;
  TextLines* out_ = nullptr;
  // The line under construction: the end of the listing's text.
  std::string* line_ = nullptr;
  // Names of the access-bank registers by address, filled on first use: the
  // answers for items written in upper-case digits, as nearly all are.
  std::array<std::optional<std::string>, 256> accessNames_;
  // Bit names of the access-bank registers by address and bit: views of the
  // bit-name list or of a digit, which outlive the printer's use.
  std::array<std::optional<std::string_view>, 256 * 8> accessBits_;
  // The same as accessNames_ for the twelve-bit addresses of MOVFF.
  std::vector<std::optional<std::string>> fileNames_;
  // Built on the first bit-name question.
  std::optional<BitNameIndex> bitIndex_;
};

// One instruction of the walk: what ListCodeWord used and found.
struct CodeStep {
  std::size_t last = 0;      // index of the last item the instruction used
  std::uint8_t words = 1;    // program words used: 2 for a two-word instruction with its second word
  std::int64_t target = -1;  // the target its line refers to by label, or -1
};

// Lists the word item at `index` of the word list (a word or a lone byte) as
// the instruction at byte address `address`. A two-word instruction takes the
// next word item, passing over at most one item that is no word (a record
// boundary puts a label item there); when none is there it is listed as such
// and uses one word. Throws InputError, naming the item's HEX line, for a word
// whose characters are not hex digits.
CodeStep ListCodeWord(const WordList& words, std::size_t index, std::int64_t address,
                      DecodeOptions options, ListingPrinter& printer, TextLines& out,
                      std::vector<CallEntry>& calls);

}  // namespace tolvane
