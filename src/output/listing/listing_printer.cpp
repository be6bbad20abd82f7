#include "output/listing/listing_printer.h"

#include <array>
#include <cstring>

#include "decoder/mnemonics.h"
#include "text/convert.h"
#include "text/errors.h"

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
  return (op == kTblrd ? kRead : kWrite)[static_cast<int>(mode) & 3];
}

}  // namespace

std::optional<CallEntry> ReferenceOf(const FetchedInstruction& f, std::int64_t address) {
  const Instruction& insn = f.insn;
  if (!IsBranchForm(insn.form)) return std::nullopt;
  const bool lone = f.first.IsLone();
  std::int64_t target;
  switch (insn.form) {
    case OperandForm::kRelative11: {
      // A lone byte gives only bits 10-8 of the displacement.
      const std::int64_t n = lone ? static_cast<std::int64_t>(FieldOf(insn.word, 8, 3)) : insn.n;
      target = address + 2 + 2 * n;
      break;
    }
    case OperandForm::kRelative8:
      if (lone) return std::nullopt;
      target = address + 2 + 2 * static_cast<std::int64_t>(insn.n);
      break;
    default:  // CALL, GOTO
      if (!f.hasSecond || lone || f.second.IsLone()) return std::nullopt;
      target = 2 * static_cast<std::int64_t>(insn.k);
      break;
  }
  if (target < 0) return std::nullopt;
  return CallEntry{target, insn.opcode};
}

void PlacedLabels::Add(std::int64_t target, Opcode opcode) {
  // Labels stand in program memory only, at even addresses.
  if (target < 0 || target >= kProgramMemoryEnd || target % 2 != 0) return;
  const auto slot = static_cast<std::size_t>(target / 2);
  if (slot >= byHalfAddress_.size()) byHalfAddress_.resize(slot + 1, Opcode::kInvalid);
  byHalfAddress_[slot] = opcode;
}

std::array<char, 4> ListingPrinter::Digits(const ImageItem& item) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (item.kind == ItemKind::kWord)
    return {kHex[item.value >> 12], kHex[(item.value >> 8) & 15], kHex[(item.value >> 4) & 15], kHex[item.value & 15]};
  return {kHex[(item.value >> 4) & 15], kHex[item.value & 15], '.', '.'};
}

void ListingPrinter::LineBuffer::Grow(std::size_t more) {
  const auto used = static_cast<std::size_t>(p_ - begin_);
  const std::size_t room = used + more + 2 * kSlack;
  begin_ = out_->Room(room);  // keeps what is written, maybe elsewhere
  p_ = begin_ + used;
  end_ = begin_ + room;
}

void ListingPrinter::LineBuffer::Put(std::string_view s) {
  if (s.size() + kSlack > static_cast<std::size_t>(end_ - p_)) Grow(s.size());
  if (!s.empty()) std::memcpy(p_, s.data(), s.size());  // an empty view may have no data pointer
  p_ += s.size();
}

void ListingPrinter::LineBuffer::PutDecimal(long long v) { p_ = tolvane::PutDecimal(p_, v); }

void ListingPrinter::LineBuffer::PutHex(std::uint32_t v, int minDigits) { p_ = tolvane::PutHex(p_, v, minDigits); }

void ListingPrinter::LineBuffer::PutBits8(unsigned v) {
  std::memcpy(p_, kQuartetBits + 4 * ((v >> 4) & 15u), 4);
  std::memcpy(p_ + 4, kQuartetBits + 4 * (v & 15u), 4);
  p_ += 8;
}

void ListingPrinter::LineBuffer::PutSixDigits(std::uint32_t v) { p_ = tolvane::PutSixDigits(p_, v); }

void ListingPrinter::Fill(CachedName& cached, std::string_view name, std::string_view digits) {
  cached.named = name != digits;
  if (name.size() <= sizeof cached.chars) {
    std::memset(cached.chars, 0, sizeof cached.chars);
    if (!name.empty()) std::memcpy(cached.chars, name.data(), name.size());
    cached.size = static_cast<std::uint8_t>(name.size());
    cached.state = 1;
  } else {
    cached.longIndex = static_cast<std::uint32_t>(longTexts_.size());
    longTexts_.emplace_back(name);
    cached.state = 2;
  }
}

// PutRegister, RegisterLine, BitLine and PrintLine are taken into their
// callers: on the listing of a plain register instruction the calls between
// them cost about a third of the work.
[[gnu::always_inline]] inline const ListingPrinter::CachedName& ListingPrinter::AccessName(unsigned f) {
  CachedName& cached = accessNames_[f];
  if (cached.state == 0) [[unlikely]] {
    const std::string_view number(bankedDigits_[f].chars, 2);
    const auto name = names_.sfr.AccessName(f, names_.deviceSelected);
    Fill(cached, name ? *name : number, number);
    cached.named = name.has_value();
  }
  return cached;
}

[[gnu::always_inline]] inline bool ListingPrinter::PutRegister(const ImageItem& item, bool accessBank) {
  lowFrom_ = line_.View().size();
  if (item.kind != ItemKind::kWord) {  // a lone byte: its register byte is missing
    line_.Lit("..");
    lowTo_ = line_.View().size();
    return false;
  }
  const unsigned f = item.value & 0xFFu;
  const CachedName& cached = AccessName(f);
  // A banked register shows its two digits. The text is chosen, not jumped
  // to: which of the two a word asks for is as good as random to the processor.
  PutName(accessBank ? cached : bankedDigits_[f]);
  lowTo_ = line_.View().size();
  return accessBank && cached.named;
}

void ListingPrinter::MakePlainLineParts(PlainLineParts& parts, std::uint8_t high, DecodeOptions options) {
  parts.state = PlainLineParts::State::kNone;
  if (!HighByteDecidesRow(high, options)) return;
  // Register 00 is RAM in the access bank, so never a named register.
  const auto word = static_cast<std::uint16_t>(high << 8);
  FetchedInstruction fetched;
  DecodeWordInto(fetched.insn, word, kNoNextWord, options);
  const Instruction& insn = fetched.insn;
  if (!insn.valid()) return;
  switch (insn.form) {
    case OperandForm::kFileDestAccess:
    case OperandForm::kFileAccess:
    case OperandForm::kFileBitAccess:
      // In the extended set an access-bank operand may be an offset
      // instead, which the register byte decides.
      if (options.extended && insn.a == 0) return;
      parts.low = insn.a == 0 ? LowPart::kAccessName : LowPart::kBankedDigits;
      parts.lows = insn.a == 0 ? accessNames_.data() : bankedDigits_.data();
      break;
    case OperandForm::kLiteral8:
      parts.low = LowPart::kLiteral;
      parts.lows = literalTexts_.data();
      break;
    case OperandForm::kNone:
      parts.low = LowPart::kNothing;
      parts.lows = &nothing_;
      parts.lowMask = 0;
      break;
    case OperandForm::kRelative8:
    case OperandForm::kRelative11: parts.state = PlainLineParts::State::kBranch; return;
    default: return;
  }
  fetched.first = {ItemKind::kWord, RecordType::kData, word, 0, 0};
  TextLines line;
  lowFrom_ = lowTo_ = 0;
  const PrintedLine printed = Print(fetched, 0, line);
  if (line.size() != 1 || !printed.instruction || printed.target >= 0) return;
  const std::string_view text = line[0];
  if (parts.low == LowPart::kNothing) lowFrom_ = lowTo_ = text.size();
  if (lowTo_ < lowFrom_ || lowTo_ > text.size()) return;
  const std::string_view head = text.substr(0, lowFrom_), tail = text.substr(lowTo_);
  if (head.size() > sizeof parts.head || tail.size() > sizeof parts.tail) return;
  // The register shows as its digits, so that its bit does as well.
  if (parts.low == LowPart::kAccessName || parts.low == LowPart::kBankedDigits)
    if (text.substr(lowFrom_, lowTo_ - lowFrom_) != "00") return;
  std::memcpy(parts.head, head.data(), head.size());
  std::memcpy(parts.tail, tail.data(), tail.size());
  parts.headSize = static_cast<std::uint8_t>(head.size());
  parts.tailSize = static_cast<std::uint8_t>(tail.size());
  parts.bitNamed = insn.form == OperandForm::kFileBitAccess && insn.a == 0 && !names_.bitNames.empty();
  parts.state = PlainLineParts::State::kMade;
}

const ListingPrinter::CachedName& ListingPrinter::MakeLowPart(const PlainLineParts& parts, std::uint16_t word,
                                                              DecodeOptions options) {
  const unsigned low = word & 0xFFu;
  if (parts.low == LowPart::kAccessName) return AccessName(low);
  // A literal's part: its line's text from the literal on.
  FetchedInstruction fetched;
  DecodeWordInto(fetched.insn, word, kNoNextWord, options);
  fetched.first = {ItemKind::kWord, RecordType::kData, word, 0, 0};
  TextLines line;
  Print(fetched, 0, line);
  CachedName& literal = literalTexts_[low];
  Fill(literal, line[0].substr(std::min(lowFrom_, line[0].size())), {});
  literal.named = false;
  return literal;
}

bool ListingPrinter::MakeAndPrintPlainWord(std::uint16_t word, DecodeOptions options, TextLines& out) {
  PlainLineParts& parts = plainLines_[options.extended ? 1 : 0][word >> 8];
  MakePlainLineParts(parts, static_cast<std::uint8_t>(word >> 8), options);
  return parts.state == PlainLineParts::State::kMade && PrintPlainWord(word, options, out);
}

void ListingPrinter::PutFileRegister(const ImageItem& item) {
  const std::array<char, 4> digits = Digits(item);
  if (item.kind == ItemKind::kWord) {
    if (fileNames_.empty()) fileNames_.resize(4096);
    CachedName& cached = fileNames_[item.value & 0xFFFu];
    if (cached.state == 0) {
      const std::string_view address(digits.data() + 1, 3);
      Fill(cached, names_.sfr.LookupSfrNameView(address, names_.deviceSelected), address);
    }
    PutName(cached);
    return;
  }
  line_.Put(names_.sfr.LookupSfrNameView(std::string_view(digits.data() + 1, 3), names_.deviceSelected));
}

namespace {
std::string_view BitDigit(int bit) {
  static constexpr std::string_view kDigits = "01234567";
  return kDigits.substr(static_cast<std::size_t>(bit & 7), 1);
}
}  // namespace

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

[[gnu::always_inline]] inline void ListingPrinter::RegisterLine(std::string_view head, const Instruction& insn,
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

[[gnu::always_inline]] inline void ListingPrinter::BitLine(std::string_view head, const Instruction& insn,
                                                           const ImageItem& item) {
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
  } else if (accessBank && item.kind == ItemKind::kWord) {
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
  noted_ = true;
  line_.Clear();
  line_.Lit("\t; ");
  char text[48];
  line_.Put(std::string_view(text, static_cast<std::size_t>(PutItemText(text, item) - text)));
  line_.Put(' ');
  line_.Put(name);
  line_.Lit(": ");
  line_.Put(what);
  Emit();
}

void ListingPrinter::PutLabelReference(std::int64_t target, Opcode own) {
  line_.Lit("L_");
  char digits[16];
  line_.Put(std::string_view(
      digits, static_cast<std::size_t>(PutLabelDigits(digits, static_cast<std::uint32_t>(target)) - digits)));
  line_.Put('_');
  const Opcode placed = labels_ ? labels_->At(target) : Opcode::kInvalid;
  line_.Put(EntryName(placed != Opcode::kInvalid ? placed : own));
}

std::int64_t ListingPrinter::PrintBranchWord(std::uint16_t word, std::int64_t address, DecodeOptions options,
                                             TextLines& out) {
  if (plainLines_[options.extended ? 1 : 0][word >> 8].state != PlainLineParts::State::kBranch) return kNoBranch;
  DecodeWordInto(branch_, word, kNoNextWord, options);
  line_.Begin(out);
  return RelativeBranch(branch_.opcode, address + 2 + 2 * std::int64_t{branch_.n},
                        branch_.form == OperandForm::kRelative11);
}

std::int64_t ListingPrinter::RelativeBranch(Opcode opcode, std::int64_t target, bool tabBeforeComment) {
  line_.Put('\t');
  line_.PutMnemonic(PaddedMnemonic(opcode));
  if (target < 0) {
    // Only data decoded as code near address 0 gets here. Such a target has
    // no label, so it is shown and not referred to.
    line_.Lit("; target below address 0: ");
    line_.PutDecimal(target);
    Emit();
    return -1;
  }
  PutLabelReference(target, opcode);
  if (tabBeforeComment) line_.Put('\t');
  line_.Lit("; $");
  line_.PutHex(static_cast<std::uint32_t>(target), 4);
  Emit();
  return target;
}

std::int64_t ListingPrinter::CallOrGoto(const Instruction& insn, const ImageItem& first, const ImageItem* second) {
  const bool isCall = insn.opcode == kCall;
  const std::string_view name = isCall ? "CALL" : "GOTO";
  if (!second) {
    NoteLine(first, name, "second word missing");
    return -1;
  }
  if (first.IsLone() || second->IsLone()) {
    NoteLine(first, name, "operand incomplete");
    return -1;
  }
  const std::int64_t target = 2 * static_cast<std::int64_t>(insn.k);
  line_.Lit("\t");
  line_.Put(isCall ? std::string_view("CALL    ") : std::string_view("GOTO\t"));
  PutLabelReference(target, insn.opcode);
  if (isCall && insn.s) line_.Lit(", S");
  line_.Lit("\t; $");
  line_.PutHex(static_cast<std::uint32_t>(target), 4);
  Emit();
  return target;
}

void ListingPrinter::Lfsr(const Instruction& insn, const ImageItem& first, const ImageItem* second) {
  if (!second) {
    NoteLine(first, "LFSR", "second word missing");
    return;
  }
  if (first.IsLone() || second->IsLone()) {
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

void ListingPrinter::Extended(const Instruction& insn, const ImageItem& first, const ImageItem* second) {
  const bool odd = first.IsLone();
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
      if (odd || second->IsLone()) {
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
    default: return;
  }
  Emit();
}

PrintedLine ListingPrinter::Print(const FetchedInstruction& fetched, std::int64_t address, TextLines& out) {
  const std::size_t linesBefore = out.size();
  PrintedLine printed;
  noted_ = false;
  printed.target = PrintLine(fetched, address, out);
  if (out.size() > linesBefore) {
    printed.instruction = !noted_;  // a note on a word that cannot be listed is none
  } else {
    // The word is no instruction (or a lone byte gives none): it still gets
    // its line, so that no word of the image goes unseen.
    line_.Begin(out);
    const ImageItem& first = fetched.first;
    if (first.kind == ItemKind::kWord) {
      line_.Lit("\tDW      0x");
      line_.PutHex(first.value, 4);
      line_.Lit("\t; not an instruction");
    } else {
      line_.Lit("\tDB      0x");
      line_.PutHex(first.value & 0xFFu, 2);
      line_.Lit("\t; a lone byte, not an instruction");
    }
    Emit();
    printed.instruction = false;
  }
  return printed;
}

[[gnu::always_inline]] inline std::int64_t ListingPrinter::PrintLine(const FetchedInstruction& fetched,
                                                                     std::int64_t address, TextLines& out) {
  const Instruction& insn = fetched.insn;
  const ImageItem& first = fetched.first;
  const ImageItem* second = fetched.hasSecond ? &fetched.second : nullptr;
  line_.Begin(out);
  const bool odd = first.IsLone();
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
        default: break;  // no instruction: the caller's line
      }
      return -1;
    case OperandForm::kTable: out.push_back(TableLine(insn.opcode, insn.table)); return -1;
    case OperandForm::kFast:
      line_.Put(insn.opcode == kRetfie ? std::string_view("\tRETFIE, ") : std::string_view("\tRETURN, "));
      line_.Put(static_cast<char>('0' + insn.s));
      line_.Lit("\r\n");  // the listing shows an empty line after a return
      Emit();
      return -1;
    case OperandForm::kBank:
      // MOVLB 0100-013F: bits 5-0 (six bank bits on the newest parts, four on
      // the older ones); the other words of the row are no instruction.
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
      lowFrom_ = line_.View().size();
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
      lowTo_ = line_.View().size();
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
    case OperandForm::kFileBitAccess: BitLine(PaddedMnemonic(insn.opcode), insn, first); return -1;
    case OperandForm::kTwoFiles: Movff(first, second); return -1;
    case OperandForm::kRelative11:
    case OperandForm::kRelative8: {
      if (insn.form == OperandForm::kRelative8 && odd) {
        NoteLine(first, Bare(PaddedMnemonic(insn.opcode)), "operand incomplete");
        return -1;
      }
      // A lone byte gives only bits 10-8 of the displacement.
      const std::int64_t n = odd ? static_cast<std::int64_t>(FieldOf(insn.word, 8, 3)) : insn.n;
      return RelativeBranch(insn.opcode, address + 2 + 2 * n, insn.form == OperandForm::kRelative11);
    }
    case OperandForm::kCall:
    case OperandForm::kGoto: return CallOrGoto(insn, first, second);
    case OperandForm::kLoadFsr: Lfsr(insn, first, second); return -1;
    case OperandForm::kFsrLiteral6:
    case OperandForm::kLiteral6:
    case OperandForm::kOffsetToFile:
    case OperandForm::kOffsetToOffset: Extended(insn, first, second); return -1;
  }
  return -1;
}

}  // namespace tolvane
