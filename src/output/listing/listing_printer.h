#pragma once
// The listing printer: renders a decoded instruction as the line of the
// listing, with register and bit names and label references; and the walk's
// fetch of an instruction's words.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/instruction.h"
#include "device/sfr_table.h"
#include "hex/address_space.h"
#include "hex/image_items.h"
#include "hex/memory_image.h"
#include "output/listing/label_pass.h"
#include "text/text_lines.h"

namespace tolvane {

// The names a listing is printed with. The tables must stay unchanged while a
// printer uses them.
struct ListingNames {
  const SfrTable& sfr;
  bool deviceSelected = false;
  const std::vector<std::string>& bitNames;
};

// One instruction of the walk: its word items and what they decode to.
struct FetchedInstruction {
  Instruction insn;
  ImageItem first;
  ImageItem second;  // when hasSecond
  bool hasSecond = false;
  std::size_t last = 0;    // index of the last item the walk used
  std::uint8_t words = 1;  // program words the instruction takes
};

// The word a code item gives the decoder: a lone byte is read as its word's
// high byte, the low byte left 0.
inline std::uint16_t DecodedWord(const ImageItem& item) {
  return item.kind == ItemKind::kWord ? item.value : static_cast<std::uint16_t>((item.value & 0xFF) << 8);
}

// Decodes the code item at `index` (a word or a lone byte; a lone byte is
// read as the high byte of its word). A two-word instruction takes the word
// two bytes on: the next code item when it is that word (over record and
// marker items, which the walk then passes over), else the image's bytes there.
// With `branchesOnly`, only a branch, call or jump is decoded in full; of any
// other instruction just its opcode, form and words are known. Defined here,
// so that the walks, which call it for every instruction, take it in.
inline FetchedInstruction FetchInstruction(const std::vector<ImageItem>& items, std::size_t index,
                                           const MemoryImage& image, DecodeOptions options, bool branchesOnly = false) {
  FetchedInstruction f;
  f.first = items[index];
  f.last = index;
  const std::uint16_t word = DecodedWord(f.first);
  bool decode = true;
  if (branchesOnly) {
    // The label walk: most words need no look at all.
    if (word < kFirstBranchOrTwoWord) return f;
    const WordClass cls = ClassOf(word, options);
    f.insn.opcode = cls.opcode;
    f.insn.form = cls.form;
    decode = IsBranchForm(cls.form);
    if (!IsTwoWordForm(cls.form)) {
      if (decode) DecodeWordInto(f.insn, word, kNoNextWord, options);
      return f;
    }
  } else {
    DecodeWordInto(f.insn, word, kNoNextWord, options);
    if (f.insn.fault != DecodeFault::kSecondWordMissing) return f;
  }
  // A two-word instruction: its second word is the one two bytes on.
  const std::uint64_t want = std::uint64_t{f.first.address} + 2;
  std::size_t j = index + 1;
  while (j < items.size() && !items[j].IsCode()) ++j;
  if (j < items.size() && items[j].address == want) {
    f.second = items[j];
    f.hasSecond = true;
    f.last = j;
  } else if (want <= 0xFFFFFFFEu) {
    const auto low = image.At(static_cast<std::uint32_t>(want));
    const auto high = image.At(static_cast<std::uint32_t>(want + 1));
    if (low || high) {
      f.hasSecond = true;
      f.second.address = static_cast<std::uint32_t>(want);
      f.second.record = f.first.record;
      if (low && high) {
        f.second.kind = ItemKind::kWord;
        f.second.value = static_cast<std::uint16_t>(*high << 8 | *low);
      } else {
        f.second.kind = low ? ItemKind::kLowByte : ItemKind::kHighByte;
        f.second.value = low ? *low : *high;
      }
    }
  }
  if (f.hasSecond) f.words = 2;
  if (decode && f.hasSecond) DecodeWordInto(f.insn, word, DecodedWord(f.second), options);
  return f;
}

// The branch, call or jump the listing line of an instruction at `address`
// refers to by label, if any.
std::optional<CallEntry> ReferenceOf(const FetchedInstruction& fetched, std::int64_t address);

// The labels placed, by target: the opcode of the entry whose label line
// stands there, so that every reference prints that line's name.
class PlacedLabels {
 public:
  // Room for targets below `end` (more are taken all the same).
  void Reserve(std::int64_t end) {
    if (end <= 0) return;
    const auto slots = static_cast<std::size_t>(std::min(end, std::int64_t{kProgramMemoryEnd}) + 1) / 2;
    byHalfAddress_.resize(slots, Opcode::kInvalid);
  }
  void Add(std::int64_t target, Opcode opcode);
  // The opcode of the label at target, or kInvalid for none.
  Opcode At(std::int64_t target) const {
    const auto slot = static_cast<std::uint64_t>(target) / 2;
    return target % 2 == 0 && slot < byHalfAddress_.size() ? byHalfAddress_[slot] : Opcode::kInvalid;
  }

 private:
  std::vector<Opcode> byHalfAddress_;  // by target / 2
};

// What Print wrote.
struct PrintedLine {
  std::int64_t target = -1;  // the target the line refers to by label, or -1
  bool instruction = true;   // false for a DW, DB or note line
};

class ListingPrinter {
 public:
  // `labels` (which may be null) names the labels that references print.
  ListingPrinter(ListingNames names, const PlacedLabels* labels) : names_(names), labels_(labels) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned f = 0; f < 256; ++f) {
      CachedName& digits = bankedDigits_[f];
      digits.chars[0] = kHex[f >> 4];
      digits.chars[1] = kHex[f & 15];
      digits.size = 2;
      digits.state = 1;
    }
  }

  // Appends the line of the instruction at byte address `address` to `out`:
  // every word gives a line, one that is no instruction a DW (a lone byte a
  // DB) line.
  PrintedLine Print(const FetchedInstruction& fetched, std::int64_t address, TextLines& out);

  // The line of a whole word whose line is the same for every word of its
  // high byte but for one part the low byte gives (the register of a byte-
  // or bit-oriented register instruction whose bit shows as a digit, the
  // literal of a literal instruction; nothing, for a second word on its
  // own), appended to `out` as Print would write it. The line is put
  // together from its high byte's text, kept once, and the low byte's part,
  // with neither a decode nor a choice by form: most lines of a listing are
  // such lines. False, with nothing written, for any other word.
  bool PrintPlainWord(std::uint16_t word, DecodeOptions options, TextLines& out) {
    const PlainLineParts& parts = plainLines_[options.extended ? 1 : 0][word >> 8];
    if (parts.state != PlainLineParts::State::kMade)
      return parts.state == PlainLineParts::State::kNotMade && MakeAndPrintPlainWord(word, options, out);
    // The low byte's part is chosen, not jumped to, like a register's text in PutRegister.
    const CachedName* low = parts.lows + (word & parts.lowMask);
    if (low->state == 0) [[unlikely]]
      low = &MakeLowPart(parts, word, options);
    // A named register's bit has a name of its own.
    if (parts.bitNamed && low->named) return false;
    line_.Begin(out);
    line_.PutShort(parts.head, parts.headSize);
    PutName(*low);
    line_.PutShort(parts.tail, parts.tailSize);
    Emit();
    return true;
  }
  // The line of a whole word of a relative branch, appended to `out` as Print
  // would write it, once PrintPlainWord has declined the word: the target it
  // refers to by label (-1 for none), or kNoBranch, with nothing written,
  // for any other word.
  static constexpr std::int64_t kNoBranch = -2;
  std::int64_t PrintBranchWord(std::uint16_t word, std::int64_t address, DecodeOptions options, TextLines& out);
  // The printer's tables point into the printer.
  ListingPrinter(const ListingPrinter&) = delete;
  ListingPrinter& operator=(const ListingPrinter&) = delete;

 private:
  // The instruction's line, or none for a word that is no instruction.
  std::int64_t PrintLine(const FetchedInstruction& fetched, std::int64_t address, TextLines& out);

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

  // The name of access-bank register f, looked up on first use.
  const CachedName& AccessName(unsigned f);
  // Writes the register operand of `item`: its name when the access bank is
  // addressed and one is known, else its two digits ("..": a lone byte's
  // missing register byte). Returns whether a name was written.
  bool PutRegister(const ImageItem& item, bool accessBank);
  // Writes the file register of twelve bits that `item`'s digits 2-4 give
  // (MOVFF, MOVSF): its name when one is known.
  void PutFileRegister(const ImageItem& item);
  std::string_view BitText(std::string_view reg, int bit);
  // The digits of a code item: a word's four, a lone byte's two and "..".
  static std::array<char, 4> Digits(const ImageItem& item);
  // Builds the bit-name index anew when the list is not the one it describes
  // (and drops the answers taken from the old one).
  void UseCurrentBitIndex();
  void RegisterLine(std::string_view head, const Instruction& insn, const ImageItem& item, bool withDestination);
  void BitLine(std::string_view head, const Instruction& insn, const ImageItem& item);
  void NoteLine(const ImageItem& item, std::string_view name, std::string_view what);
  // "L_" + digits + "_" + the name of the label placed at target (or of
  // `own` where none is).
  void PutLabelReference(std::int64_t target, Opcode own);
  std::int64_t RelativeBranch(Opcode opcode, std::int64_t target, bool tabBeforeComment);
  std::int64_t CallOrGoto(const Instruction& insn, const ImageItem& first, const ImageItem* second);
  void Lfsr(const Instruction& insn, const ImageItem& first, const ImageItem* second);
  void Movff(const ImageItem& first, const ImageItem* second);
  // The extended set's own instructions.
  void Extended(const Instruction& insn, const ImageItem& first, const ImageItem* second);
  void Emit() { line_.End(); }
  void PutOffset(unsigned offset);

  // The line of a high byte's plain words (see PrintPlainWord) in one
  // instruction set: the text before the low byte's part and after it, and
  // where that part is kept.
  enum class LowPart : std::uint8_t { kAccessName, kBankedDigits, kLiteral, kNothing };
  struct PlainLineParts {
    // kNone: the word's line is made by Print; kBranch: by PrintBranchWord.
    enum class State : std::uint8_t { kNotMade, kMade, kNone, kBranch };
    State state = State::kNotMade;
    LowPart low = LowPart::kNothing;
    std::uint8_t lowMask = 0xFF;       // the low byte's bits that choose the part
    const CachedName* lows = nullptr;  // the parts by low byte
    bool bitNamed = false;             // a bit line in the access bank: a named register would name its bit
    std::uint8_t headSize = 0;
    std::uint8_t tailSize = 0;
    char head[16] = {};
    char tail[16] = {};
  };
  void MakePlainLineParts(PlainLineParts& parts, std::uint8_t high, DecodeOptions options);
  // The low byte's part of a plain word's line, looked up or made on its first use.
  const CachedName& MakeLowPart(const PlainLineParts& parts, std::uint16_t word, DecodeOptions options);
  // PrintPlainWord for a high byte's first word.
  bool MakeAndPrintPlainWord(std::uint16_t word, DecodeOptions options, TextLines& out);

  ListingNames names_;
  const PlacedLabels* labels_;
  // Where the part of the last line that its low byte gives (a register
  // operand, a literal) starts and ends.
  std::size_t lowFrom_ = 0, lowTo_ = 0;
  std::array<std::array<PlainLineParts, 256>, 2> plainLines_{};  // by set (extended or not), high byte
  // The literal parts of the literal instructions' lines, by literal; the
  // empty part of the lines without one.
  std::array<CachedName, 256> literalTexts_{};
  Instruction branch_;  // the word PrintBranchWord decodes
  CachedName nothing_{{}, 0, 1, false, 0};
  bool noted_ = false;  // the last line is a note, not an instruction
  LineBuffer line_;
  // Names of the access-bank registers by address, filled on first use: the
  // answers for items written in upper-case digits, as nearly all are.
  std::array<CachedName, 256> accessNames_{};
  // The two digits of each banked register address, as names are kept.
  std::array<CachedName, 256> bankedDigits_{};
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

}  // namespace tolvane
