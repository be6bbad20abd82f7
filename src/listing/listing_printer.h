#pragma once
// The listing printer: renders a decoded instruction as the line of the
// listing, with register and bit names, label references and the call-list
// entry of each branch, call and jump.
#include <array>
#include <cstring>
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
  // The line under construction, written in place at the end of the
  // listing's text. Pieces of a known, small size go in without a check; a
  // piece of any length (a name) with one, which keeps kSlack characters of
  // room free behind it.
  class LineBuffer {
   public:
    static constexpr std::size_t kSlack = 128;
    void Begin(TextLines& out) {
      out_ = &out;
      begin_ = p_ = out.Room(2 * kSlack);
      end_ = begin_ + 2 * kSlack;
    }
    // Starts the line again.
    void Clear() { p_ = begin_; }
    // Makes the line part of the listing.
    void End() { out_->EndLine(p_); }
    void Put(std::string_view s);
    void Put(char c) { *p_++ = c; }
    // A literal piece (at most kSlack characters).
    template <std::size_t N>
    void Lit(const char (&s)[N]) {
      static_assert(N - 1 <= kSlack);
      std::memcpy(p_, s, N - 1);
      p_ += N - 1;
    }
    // A mnemonic padded to eight characters.
    void PutMnemonic(std::string_view padded) {
      if (padded.size() != 8) return Put(padded);
      std::memcpy(p_, padded.data(), 8);
      p_ += 8;
    }
    // A piece of at most 16 characters held in 16 readable bytes.
    void PutShort(const char* chars, std::size_t size) {
      std::memcpy(p_, chars, 16);
      p_ += size;
    }
    void PutDecimal(long long v);
    // v in upper-case hex digits, with leading zeros to at least minDigits.
    void PutHex(std::uint32_t v, int minDigits);
    // A label's six decimal digits: leading zeros, and of a larger number the last six.
    void PutSixDigits(std::uint32_t v);
    // The eight binary digits of the low byte of v.
    void PutBits8(unsigned v);
    std::string_view View() const { return {begin_, static_cast<std::size_t>(p_ - begin_)}; }

   private:
    void Grow(std::size_t more);
    TextLines* out_ = nullptr;
    char* begin_ = nullptr;
    char* p_ = nullptr;
    char* end_ = nullptr;
  };

  // A name as the caches keep it: up to 16 characters in place (so that it is
  // copied in one fixed-size move), a longer one in longTexts_.
  struct CachedName {
    char chars[16];
    std::uint8_t size = 0;
    std::uint8_t state = 0;  // 0 not looked up yet, 1 in chars, 2 in longTexts_
    bool named = false;      // the name is not the address digits themselves
    std::uint32_t longIndex = 0;
  };
  void Fill(CachedName& cached, std::string_view name, std::string_view digits);
  void PutName(const CachedName& cached) {
    if (cached.state == 1)
      line_.PutShort(cached.chars, cached.size);
    else
      line_.Put(longTexts_[cached.longIndex]);
  }

  // Writes the register operand of `item`: its name when the access bank is
  // addressed and one is known, else its two digits as the item has them.
  // Returns whether a name was written.
  bool PutRegister(const ImageItem& item, bool accessBank);
  // Writes the file register of twelve bits that `item`'s digits 2-4 give
  // (MOVFF, MOVSF): its name when one is known.
  void PutFileRegister(const ImageItem& item);
  std::string_view BitText(std::string_view reg, int bit);
  // Builds the bit-name index anew when the list is not the one it describes
  // (and drops the answers taken from the old one).
  void UseCurrentBitIndex();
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
  void Emit() { line_.End(); }
  void PutOffset(unsigned offset);

  ListingNames names_;
  LineBuffer line_;
  // Names of the access-bank registers by address, filled on first use: the
  // answers for items written in upper-case digits, as nearly all are.
  std::array<CachedName, 256> accessNames_{};
  // Bit names of the access-bank registers by address and bit, and the
  // position of each register's header in the bit-name list (-1 for none).
  std::vector<CachedName> accessBits_;
  static constexpr std::int32_t kHeaderNotLookedUp = -2;
  std::vector<std::int32_t> accessHeaders_;
  // The same as accessNames_ for the twelve-bit addresses of MOVFF and MOVSF.
  std::vector<CachedName> fileNames_;
  std::vector<std::string> longTexts_;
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
