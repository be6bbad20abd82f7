#include "listing/listing_printer.h"

#include <array>
#include <cstring>

#include "convert/convert.h"
#include "convert/errors.h"
#include "listing/mnemonics.h"

namespace tolvane {

namespace {

using enum Opcode;

// A mnemonic text without its padding blanks ("BNOV    " -> "BNOV").
std::string_view Bare(std::string_view mnemonic) {
  const std::size_t end = mnemonic.find(' ');
  return end == std::string_view::npos ? mnemonic : mnemonic.substr(0, end);
}

std::string_view TableLine(Opcode op, TableMode mode) {
  static constexpr std::string_view kRead[] = {"\tTBLRD*", "\tTBLRD*+", "\tTBLRD*-", "\tTBLRD+*"};
  static constexpr std::string_view kWrite[] = {"\tTBLWT*", "\tTBLWT*+", "\tTBLWT*-", "\tTBLWT+*"};
  // The arrays follow the numeric order of TableMode; the mask keeps the index within their four
  // entries.
  return (op == kTblrd ? kRead : kWrite)[static_cast<int>(mode) & 3];
}

// The register digits of a word item: characters 3-4 as written ("..", for
// the missing byte of a lone byte).
std::string_view LowDigits(const ImageItem& item) { return Copy(item.text, 3, 2); }

bool IsCodeWord(const ImageItem& item) {
  return (item.kind == ItemKind::kWord || item.kind == ItemKind::kOddByte) && !item.text.empty();
}

// A word item whose characters are not all hex digits: raises the error that
// names them, with the item's HEX line.
[[noreturn]] void RaiseBadDigits(const WordList& words, std::size_t index) {
  const std::string_view text = words.items[index];
  const std::size_t line = words.lines[index];
  try {
    (void)HexToInt(Copy(text, 1, 2));
    const std::string_view low = Copy(text, 3, 2);
    if (low != "..") (void)HexToInt(low);
  } catch (const ConversionError& e) {
    throw InputError(e.what(), line);
  }
  throw InputError("'" + std::string(text) + "' is not a hexadecimal number", line);
}

}  // namespace

CodeStep ListCodeWord(const WordList& words, std::size_t index, std::int64_t address,
                      DecodeOptions options, ListingPrinter& printer, TextLines& out,
                      std::vector<CallEntry>& calls) {
  const ImageItem first = words.Item(index);
  if (!first.hexDigits) RaiseBadDigits(words, index);
  CodeStep step;
  step.last = index;
  Instruction insn = DecodeWord(first.value, kNoNextWord, options);
  ImageItem second;
  if (insn.fault == DecodeFault::kSecondWordMissing) {  // a two-word instruction
    // A record boundary puts one label item (or a marker) between the two
    // words; anything more means the second word is not there.
    std::size_t j = index + 1;
    if (j < words.size() && !IsCodeWord(words.Item(j))) ++j;
    if (j < words.size() && IsCodeWord(second = words.Item(j))) {
      if (!second.hexDigits) RaiseBadDigits(words, j);
      insn = DecodeWord(first.value, second.value, options);
      step.last = j;
      step.words = 2;
    }
  }
  step.target = printer.Print(insn, first, step.words == 2 ? &second : nullptr, address, out, calls);
  return step;
}

// Room may hand back a different block, so the used length is taken first and all three pointers
// are set anew from it. Pointers or views into the line taken before a Grow must not be used after
// it.
void ListingPrinter::LineBuffer::Grow(std::size_t more) {
  const auto used = static_cast<std::size_t>(p_ - begin_);
  const std::size_t room = used + more + 2 * kSlack;
  begin_ = out_->Room(room);  // keeps what is written, maybe elsewhere
  p_ = begin_ + used;
  end_ = begin_ + room;
}

void ListingPrinter::LineBuffer::Put(std::string_view s) {
  // Asking for kSlack beyond the text leaves at least that much free after each Put. The number
  // writers below do not check for room themselves and draw on this slack.
  if (s.size() + kSlack > static_cast<std::size_t>(end_ - p_)) Grow(s.size());
  if (!s.empty()) std::memcpy(p_, s.data(), s.size());  // an empty view may have no data pointer
  p_ += s.size();
}

// The qualified name is needed, since inside the member the plain name would find the member
// itself and not the free function.
void ListingPrinter::LineBuffer::PutDecimal(long long v) { p_ = tolvane::PutDecimal(p_, v); }

void ListingPrinter::LineBuffer::PutHex(std::uint32_t v, int minDigits) { p_ = tolvane::PutHex(p_, v, minDigits); }

void ListingPrinter::LineBuffer::PutBits8(unsigned v) {
  // The table holds four characters for each half byte: 0xA5 copies from offset 40 for the 10,
  // then from offset 20 for the 5.
  std::memcpy(p_, kQuartetBits + 4 * ((v >> 4) & 15u), 4);
  std::memcpy(p_ + 4, kQuartetBits + 4 * (v & 15u), 4);
  p_ += 8;
}

void ListingPrinter::LineBuffer::PutSixDigits(std::uint32_t v) { p_ = tolvane::PutSixDigits(p_, v); }

// Copies a looked-up name into its cache slot. State 0 means not looked up yet, 1 that the text is
// in the slot itself, and 2 that it was too long and stands in longTexts_. The flag named is set
// when the text differs from the plain digits.
void ListingPrinter::Fill(CachedName& cached, std::string_view name, std::string_view digits) {
  cached.named = name != digits;
  if (name.size() <= sizeof cached.chars) {
    std::memset(cached.chars, 0, sizeof cached.chars);
    if (!name.empty()) std::memcpy(cached.chars, name.data(), name.size());
    cached.size = static_cast<std::uint8_t>(name.size());
    cached.state = 1;
  } else {
    // The index is taken before the append, so it is that of the new string, and it stays right as
    // the list grows.
    cached.longIndex = static_cast<std::uint32_t>(longTexts_.size());
    longTexts_.emplace_back(name);
    cached.state = 2;
  }
}

bool ListingPrinter::PutRegister(const ImageItem& item, bool accessBank) {
  // A word in upper-case digits, as nearly all are: its register digits are
  // the last two characters, and its names come from the caches.
  const bool plain = item.upperDigits && item.kind == ItemKind::kWord;
  if (!accessBank) {
    if (plain) {
      line_.Put(item.text[2]);
      line_.Put(item.text[3]);
    } else {
      line_.Put(LowDigits(item));
    }
    return false;
  }
  if (!plain) {
    const std::string_view digits = LowDigits(item);
    const std::string_view name = names_.sfr.LookupSfrNameView(digits, names_.deviceSelected);
    line_.Put(name);
    return name != digits;
  }
  CachedName& cached = accessNames_[item.value & 0xFFu];
  if (cached.state == 0) {
    const std::string_view digits = LowDigits(item);
    Fill(cached, names_.sfr.LookupSfrNameView(digits, names_.deviceSelected), digits);
  }
  PutName(cached);
  return cached.named;
}

void ListingPrinter::PutFileRegister(const ImageItem& item) {
  if (item.upperDigits && item.kind == ItemKind::kWord) {
    if (fileNames_.empty()) fileNames_.resize(4096);
    CachedName& cached = fileNames_[item.value & 0xFFFu];
    if (cached.state == 0) {
      const std::string_view address = item.text.substr(1, 3);
      Fill(cached, names_.sfr.LookupSfrNameView(address, names_.deviceSelected), address);
    }
    PutName(cached);
    return;
  }
  // The digit of bits 11-8 and the two of bits 7-0, as the item writes them.
  char digits[3];
  std::size_t size = 0;
  for (const std::string_view part : {Copy(item.text, 2, 1), LowDigits(item)})
    for (const char c : part) digits[size++] = c;
  line_.Put(names_.sfr.LookupSfrNameView(std::string_view(digits, size), names_.deviceSelected));
}

namespace {
// The view points into static text, so it may be kept after the call.
std::string_view BitDigit(int bit) {
  static constexpr std::string_view kDigits = "01234567";
  return kDigits.substr(static_cast<std::size_t>(bit & 7), 1);
}
}  // namespace

// Call this before using bitIndex_, accessBits_ or accessHeaders_. When the bit-name list has
// changed, the index is rebuilt and both caches are emptied with it, since they hold header
// numbers and names from the old index.
void ListingPrinter::UseCurrentBitIndex() {
  if (bitIndex_ && bitIndex_->BuiltFor(names_.bitNames)) return;
  bitIndex_.emplace(names_.bitNames);
  accessBits_.clear();
  accessHeaders_.clear();
}

std::string_view ListingPrinter::BitText(std::string_view reg, int bit) {
  if (names_.bitNames.empty()) return BitDigit(bit);
  UseCurrentBitIndex();
  return bitIndex_->Lookup(reg, BitDigit(bit));
}

void ListingPrinter::PutOffset(unsigned offset) {
  line_.Lit("[0x");
  line_.PutHex(offset, 2);
  line_.Put(']');
}

// Writes no leading TAB of its own, so callers put one in head or write it first; BitLine does it
// itself. The register is taken from the item and not from insn, so that a lone byte shows as
// "..".
void ListingPrinter::RegisterLine(std::string_view head, const Instruction& insn,
                                  const ImageItem& item, bool withDestination) {
  line_.PutMnemonic(head);
  if (insn.indexed) {
    // [FSR2 + f]: the access bank is not addressed, so no ", 0" either.
    PutOffset(insn.f);
    if (withDestination) line_.Lit(insn.d == 0 ? ", W" : ", F");
    Emit();
    return;
  }
  const bool accessBank = insn.a == 0;
  PutRegister(item, accessBank);
  if (withDestination) line_.Lit(insn.d == 0 ? ", W" : ", F");
  line_.Lit(accessBank ? ", 0" : ", 1");
  Emit();
}

void ListingPrinter::BitLine(std::string_view head, const Instruction& insn, const ImageItem& item) {
  line_.Put('\t');
  line_.PutMnemonic(head);
  if (insn.indexed) {
    PutOffset(insn.f);
    line_.Lit(", ");
    line_.Put(static_cast<char>('0' + insn.b));
    Emit();
    return;
  }
  const bool accessBank = insn.a == 0;
  const std::size_t regFrom = line_.View().size();
  const bool named = PutRegister(item, accessBank);
  line_.Lit(", ");
  // Only a register known by name can have named bits.
  if (!named || names_.bitNames.empty()) {
    line_.Put(static_cast<char>('0' + insn.b));
  } else if (accessBank && item.upperDigits && item.kind == ItemKind::kWord) {
    // The register, and so its bit's name, follows from the address, as long
    // as the bit-name list is the one the index was built for.
    UseCurrentBitIndex();
    if (accessBits_.empty()) {
      accessBits_.resize(256 * 8);
      accessHeaders_.assign(256, kHeaderNotLookedUp);
    }
    const std::size_t slot = (item.value & 0xFFu) * 8 + (insn.b & 7u);
    if (accessBits_[slot].state == 0) {
      // The register's header is looked up once for all its bits.
      std::int32_t& header = accessHeaders_[item.value & 0xFFu];
      if (header == kHeaderNotLookedUp) {
        const std::string_view reg = line_.View().substr(regFrom, line_.View().size() - regFrom - 2);
        header = static_cast<std::int32_t>(bitIndex_->HeaderOf(reg));
      }
      Fill(accessBits_[slot], bitIndex_->BitFrom(header, BitDigit(insn.b)), {});
    }
    PutName(accessBits_[slot]);
  } else {
    const std::string reg(line_.View().substr(regFrom, line_.View().size() - regFrom - 2));
    line_.Put(BitText(reg, insn.b));
  }
  line_.Lit(accessBank ? ", 0" : ", 1");
  Emit();
}

void ListingPrinter::NoteLine(const ImageItem& item, std::string_view name, std::string_view what) {
  line_.Clear();
  line_.Lit("\t; ");
  line_.Put(item.text);
  line_.Put(' ');
  line_.Put(name);
  line_.Lit(": ");
  line_.Put(what);
  Emit();
}

std::int64_t ListingPrinter::RelativeBranch(std::string_view mnemonic, std::int64_t target,
                                            bool tabBeforeComment, std::vector<CallEntry>& calls) {
  line_.Put('\t');
  line_.PutMnemonic(mnemonic);
  if (target < 0) {
    // Only data decoded as code near address 0 gets here. Such a target has
    // no label and no six-digit form, so it is shown and not entered.
    line_.Lit("; target below address 0: ");
    line_.PutDecimal(target);
    Emit();
    return -1;
  }
  const auto hex = static_cast<std::uint32_t>(target);
  line_.Lit("L_");
  line_.PutSixDigits(LabelDigits(target));
  line_.Put('_');
  const std::size_t textFrom = line_.View().size();
  line_.PutMnemonic(mnemonic);
  if (tabBeforeComment) line_.Put('\t');
  line_.Lit("; $");
  line_.PutHex(hex, 4);
  // The entry's text is the line's tail, without the tab.
  CallEntry& entry = calls.emplace_back();
  entry.target = target;
  const std::string_view tail = line_.View().substr(textFrom);
  if (tabBeforeComment) {
    entry.text.reserve(tail.size() - 1);
    entry.text.append(tail.substr(0, mnemonic.size()));
    entry.text.append(tail.substr(mnemonic.size() + 1));
  } else {
    entry.text.assign(tail);
  }
  Emit();
  return target;
}

std::int64_t ListingPrinter::CallOrGoto(const Instruction& insn, const ImageItem& first,
                                        const ImageItem* second, std::vector<CallEntry>& calls) {
  const bool isCall = insn.opcode == kCall;
  const std::string_view name = isCall ? "CALL" : "GOTO";
  if (!second) {
    NoteLine(first, name, "second word missing");
    return -1;
  }
  if (first.kind == ItemKind::kOddByte || second->kind == ItemKind::kOddByte) {
    NoteLine(first, name, "operand incomplete");
    return -1;
  }
  const std::int64_t target = 2 * static_cast<std::int64_t>(insn.k);
  const auto hex = static_cast<std::uint32_t>(target);
  const std::string_view mnemonic = isCall ? "CALL    " : "GOTO";

  line_.Lit("\t");
  line_.Put(isCall ? std::string_view("CALL    ") : std::string_view("GOTO\t"));
  line_.Lit("L_");
  line_.PutSixDigits(LabelDigits(target));
  line_.Put('_');
  line_.Put(mnemonic);
  if (isCall && insn.s) line_.Lit(", S");
  line_.Lit("\t; $");
  const std::size_t hexFrom = line_.View().size();
  line_.PutHex(hex, 4);

  CallEntry& entry = calls.emplace_back();
  entry.target = target;
  const std::string_view digits = line_.View().substr(hexFrom);
  entry.text.reserve(mnemonic.size() + 4 + digits.size());
  entry.text += mnemonic;
  entry.text += "\t; $";
  entry.text += digits;
  Emit();
  return target;
}

void ListingPrinter::Lfsr(const Instruction& insn, const ImageItem& first, const ImageItem* second) {
  if (!second) {
    NoteLine(first, "LFSR", "second word missing");
    return;
  }
  if (first.kind == ItemKind::kOddByte || second->kind == ItemKind::kOddByte) {
    NoteLine(first, "LFSR", "operand incomplete");
    return;
  }
  line_.Lit("\tLFSR, ");
  line_.PutDecimal(insn.f);
  line_.Put('\t');
  line_.PutSixDigits(insn.k);
  line_.Lit("\t; $");
  line_.PutHex(insn.k, 4);
  Emit();
}

// Lone bytes are let through here, unlike in Lfsr: each word holds one whole operand, and
// PutFileRegister shows dots for the missing digits.
void ListingPrinter::Movff(const ImageItem& first, const ImageItem* second) {
  if (!second) {
    NoteLine(first, "MOVFF", "second word missing");
    return;
  }
  line_.Lit("\tMOVFF   ");
  PutFileRegister(first);
  line_.Lit(", ");
  PutFileRegister(*second);
  Emit();
}

void ListingPrinter::Extended(const Instruction& insn, const ImageItem& first,
                              const ImageItem* second) {
  const bool odd = first.kind == ItemKind::kOddByte;
  switch (insn.opcode) {
    case kAddfsr:
    case kSubfsr:
      if (odd) return;
      line_.Put('\t');
      line_.PutMnemonic(PaddedMnemonic(insn.opcode));
      line_.PutDecimal(insn.f);
      line_.Lit(", 0x");
      line_.PutHex(insn.k, 2);
      break;
    case kAddulnk:
    case kSubulnk:
      if (odd) return;
      line_.Put('\t');
      line_.PutMnemonic(PaddedMnemonic(insn.opcode));
      line_.Lit("0x");
      line_.PutHex(insn.k, 2);
      break;
    case kMovsf:
    case kMovss: {
      const std::string_view name = Bare(PaddedMnemonic(insn.opcode));
      if (!second) {
        NoteLine(first, name, "second word missing");
        return;
      }
      if (odd || second->kind == ItemKind::kOddByte) {
        NoteLine(first, name, "operand incomplete");
        return;
      }
      line_.Put('\t');
      line_.PutMnemonic(PaddedMnemonic(insn.opcode));
      PutOffset(insn.z);
      line_.Lit(", ");
      if (insn.opcode == kMovss)
        PutOffset(insn.zd);
      else
        PutFileRegister(*second);
      break;
    }
    default:
      return;
  }
  Emit();
}

std::int64_t ListingPrinter::Print(const Instruction& insn, const ImageItem& first,
                                   const ImageItem* second, std::int64_t address, TextLines& out,
                                   std::vector<CallEntry>& calls) {
  line_.Begin(out);
  const bool odd = first.kind == ItemKind::kOddByte;
  switch (insn.form) {
    case OperandForm::kNone:
      switch (insn.opcode) {
        case kNop:
          if (!odd) out.push_back("\tNOP");
          break;
        case kNopSecondWord: out.push_back("\tNOP"); break;
        case kSleep: out.push_back("\tSLEEP"); break;
        case kClrwdt: out.push_back("\tCLRWDT"); break;
        case kPush: out.push_back("\tPUSH"); break;
        case kPop: out.push_back("\tPOP"); break;
        case kDaw: out.push_back("\tDAW"); break;
        case kReset: out.push_back("\tRESET"); break;
        case kCallw: out.push_back("\tCALLW"); break;
        default: break;  // not in the standard set: no line
      }
      return -1;
    case OperandForm::kTable:
      out.push_back(TableLine(insn.opcode, insn.table));
      return -1;
    case OperandForm::kFast:
      line_.Put(insn.opcode == kRetfie ? std::string_view("\tRETFIE, ") : std::string_view("\tRETURN, "));
      line_.Put(static_cast<char>('0' + insn.s));
      line_.Lit("\r\n");  // the listing shows an empty line after a return
      Emit();
      return -1;
    case OperandForm::kBank:
      // MOVLB 0100-013F: bits 5-0 (six bank bits on the newest parts, four on
      // the older ones); the other words of the row give no line.
      if (!odd && insn.valid()) {
        line_.Lit("\tMOVLB   ");
        line_.PutDecimal(insn.k);
        Emit();
      }
      return -1;
    case OperandForm::kLiteral8: {
      const auto k = static_cast<int>(insn.k);
      line_.Put('\t');
      line_.PutMnemonic(PaddedMnemonic(insn.opcode));
      line_.Lit("b'");
      // A lone byte has no literal digits.
      if (!odd) line_.PutBits8(static_cast<unsigned>(k));
      line_.Lit("'\t; ");
      line_.PutDecimal(k);
      line_.Lit(" ; $");
      line_.PutHex(static_cast<std::uint32_t>(k), 2);
      if (k >= 32 && k <= 126) {
        line_.Lit(" ; '");
        line_.Put(static_cast<char>(k));
        line_.Put('\'');
      }
      Emit();
      return -1;
    }
    case OperandForm::kFileDestAccess:
    case OperandForm::kFileAccess: {
      // DECF and MULWF have a TAB after the mnemonic where the others have blanks.
      const bool withDestination = insn.form == OperandForm::kFileDestAccess;
      if (insn.opcode == kDecf) {
        RegisterLine("\tDECF\t", insn, first, withDestination);
      } else if (insn.opcode == kMulwf) {
        RegisterLine("\tMULWF\t", insn, first, withDestination);
      } else {
        line_.Put('\t');
        RegisterLine(PaddedMnemonic(insn.opcode), insn, first, withDestination);
      }
      return -1;
    }
    case OperandForm::kFileBitAccess:
      BitLine(PaddedMnemonic(insn.opcode), insn, first);
      return -1;
    case OperandForm::kTwoFiles:
      Movff(first, second);
      return -1;
    case OperandForm::kRelative11: {
      // A lone byte gives only bits 10-8 of the displacement.
      const std::int64_t n = odd ? static_cast<std::int64_t>(FieldOf(insn.word, 8, 3)) : insn.n;
      return RelativeBranch(PaddedMnemonic(insn.opcode), address + 2 + 2 * n, true, calls);
    }
    case OperandForm::kRelative8:
      if (odd) {
        NoteLine(first, Bare(PaddedMnemonic(insn.opcode)), "operand incomplete");
        return -1;
      }
      return RelativeBranch(PaddedMnemonic(insn.opcode), address + 2 + 2 * static_cast<std::int64_t>(insn.n),
                            false, calls);
    case OperandForm::kCall:
    case OperandForm::kGoto:
      return CallOrGoto(insn, first, second, calls);
    case OperandForm::kLoadFsr:
      Lfsr(insn, first, second);
      return -1;
    case OperandForm::kFsrLiteral6:
    case OperandForm::kLiteral6:
    case OperandForm::kOffsetToFile:
    case OperandForm::kOffsetToOffset:
      Extended(insn, first, second);
      return -1;
  }
  return -1;
}

}  // namespace tolvane
