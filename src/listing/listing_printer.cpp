#include "listing/listing_printer.h"

#include <cstring>

#include "convert/convert.h"
#include "convert/errors.h"

namespace tolvane {

namespace {

using enum Opcode;

// The mnemonic as the listing writes it: padded with blanks to eight
// characters, so that the operands start in one column.
std::string_view Padded(Opcode op) {
  switch (op) {
    case kAddwf: return "ADDWF   ";
    case kAddwfc: return "ADDWFC  ";
    case kAndwf: return "ANDWF   ";
    case kClrf: return "CLRF    ";
    case kComf: return "COMF    ";
    case kCpfseq: return "CPFSEQ  ";
    case kCpfsgt: return "CPFSGT  ";
    case kCpfslt: return "CPFSLT  ";
    case kDecfsz: return "DECFSZ  ";
    case kDcfsnz: return "DCFSNZ  ";
    case kIncf: return "INCF    ";
    case kIncfsz: return "INCFSZ  ";
    case kInfsnz: return "INFSNZ  ";
    case kIorwf: return "IORWF   ";
    case kMovf: return "MOVF    ";
    case kMovwf: return "MOVWF   ";
    case kNegf: return "NEGF    ";
    case kRlcf: return "RLCF    ";
    case kRlncf: return "RLNCF   ";
    case kRrcf: return "RRCF    ";
    case kRrncf: return "RRNCF   ";
    case kSetf: return "SETF    ";
    case kSubfwb: return "SUBFWB  ";
    case kSubwf: return "SUBWF   ";
    case kSubwfb: return "SUBWFB  ";
    case kSwapf: return "SWAPF   ";
    case kTstfsz: return "TSTFSZ  ";
    case kXorwf: return "XORWF   ";
    case kBcf: return "BCF     ";
    case kBsf: return "BSF     ";
    case kBtfsc: return "BTFSC   ";
    case kBtfss: return "BTFSS   ";
    case kBtg: return "BTG     ";
    case kBc: return "BC      ";
    case kBn: return "BN      ";
    case kBnc: return "BNC     ";
    case kBnn: return "BNN     ";
    case kBnov: return "BNOV    ";
    case kBnz: return "BNZ     ";
    case kBov: return "BOV     ";
    case kBz: return "BZ      ";
    case kBra: return "BRA     ";
    case kRcall: return "RCALL   ";
    case kAddlw: return "ADDLW   ";
    case kAndlw: return "ANDLW   ";
    case kIorlw: return "IORLW   ";
    case kMovlw: return "MOVLW   ";
    case kMullw: return "MULLW   ";
    case kRetlw: return "RETLW   ";
    case kSublw: return "SUBLW   ";
    case kXorlw: return "XORLW   ";
    case kPushl: return "PUSHL   ";
    default: return {};
  }
}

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

// The register digits of a word item: characters 3-4 as written ("..", for
// the missing byte of a lone byte).
std::string_view LowDigits(const ImageItem& item) { return Copy(item.text, 3, 2); }

// Two upper-case hex digits (the form the address-indexed name cache answers).
bool IsUpperHexPair(std::string_view s) {
  if (s.size() != 2) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

constexpr std::string_view kNoteHead = "\t; ";

// Writes one line's pieces into the listing's text without a check per piece:
// room for at most `room` characters is made first, and what is not used is
// given back when the writer is done.
class LineWriter {
 public:
  LineWriter(std::string& text, std::size_t room) : text_(text), at_(text.size()) {
    text.resize(at_ + room);
    out_ = text.data() + at_;
  }
  ~LineWriter() { text_.resize(static_cast<std::size_t>(out_ - text_.data())); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void Put(std::string_view s) {
    if (s.empty()) return;  // an empty view may have no data pointer
    std::memcpy(out_, s.data(), s.size());
    out_ += s.size();
  }
  void Put(char c) { *out_++ = c; }
  // A label's six decimal digits (v below one million).
  void PutSixDigits(std::uint32_t v) {
    for (int i = 5; i >= 0; --i, v /= 10) out_[i] = static_cast<char>('0' + v % 10);
    out_ += 6;
  }
  // v in upper-case hex digits, at least four (at most eight).
  void PutHex4(std::uint32_t v) {
    int n = 4;
    while (n < 8 && (v >> (4 * n)) != 0) ++n;
    for (int i = n - 1; i >= 0; --i, v >>= 4) out_[i] = "0123456789ABCDEF"[v & 15u];
    out_ += n;
  }

 private:
  std::string& text_;
  std::size_t at_;
  char* out_;
};

bool IsCodeWord(const ImageItem& item) {
  return (item.kind == ItemKind::kWord || item.kind == ItemKind::kOddByte) && !item.text.empty();
}

bool TakesSecondWord(OperandForm form) {
  return form == OperandForm::kTwoFiles || form == OperandForm::kCall || form == OperandForm::kGoto ||
         form == OperandForm::kLoadFsr || form == OperandForm::kOffsetToFile ||
         form == OperandForm::kOffsetToOffset;
}

// "[0x05]": an offset from FSR2, as the extended set's indexed operands and
// MOVSF and MOVSS write it.
void AppendOffset(std::string& out, unsigned offset) {
  out += "[0x";
  AppendHex(out, offset, 2);
  out += ']';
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

// The typed view of item i, with the common case (four hex digits) read in
// place.
ImageItem WordItem(const WordList& words, std::size_t i) {
  const std::string_view text = words.items[i];
  if (text.size() == 4) {
    const int d0 = HexDigitValue(text[0]), d1 = HexDigitValue(text[1]);
    const int d2 = HexDigitValue(text[2]), d3 = HexDigitValue(text[3]);
    if ((d0 | d1 | d2 | d3) >= 0) {
      ImageItem item;
      item.kind = ItemKind::kWord;
      item.hexDigits = true;
      item.value = static_cast<std::uint16_t>((d0 << 12) | (d1 << 8) | (d2 << 4) | d3);
      item.text = text;
      return item;
    }
  }
  return ItemOf(text);
}

}  // namespace

CodeStep ListCodeWord(const WordList& words, std::size_t index, std::int64_t address,
                      DecodeOptions options, ListingPrinter& printer, TextLines& out,
                      std::vector<CallEntry>& calls) {
  const ImageItem first = WordItem(words, index);
  if (!first.hexDigits) RaiseBadDigits(words, index);
  CodeStep step;
  step.last = index;
  Instruction insn = Decode(first.value, std::nullopt, options);
  ImageItem second;
  if (TakesSecondWord(insn.form)) {
    // A record boundary puts one label item (or a marker) between the two
    // words; anything more means the second word is not there.
    std::size_t j = index + 1;
    if (j < words.size() && !IsCodeWord(WordItem(words, j))) ++j;
    if (j < words.size() && IsCodeWord(second = WordItem(words, j))) {
      if (!second.hexDigits) RaiseBadDigits(words, j);
      insn = Decode(first.value, second.value, options);
      step.last = j;
      step.words = 2;
    }
  }
  step.target = printer.Print(insn, first, step.words == 2 ? &second : nullptr, address, out, calls);
  return step;
}

std::string_view ListingPrinter::RegisterText(std::string_view text, bool accessBank) {
  if (!accessBank) return text;
  if (!IsUpperHexPair(text)) return names_.sfr.LookupSfrNameView(text, names_.deviceSelected);
  const auto v = static_cast<std::size_t>(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]));
  std::optional<std::string>& name = accessNames_[v];
  if (!name) name.emplace(names_.sfr.LookupSfrNameView(text, names_.deviceSelected));
  return *name;
}

std::string_view ListingPrinter::FileName(std::string_view address) {
  // Three upper-case hex digits, as nearly every item has them, are answered
  // from the cache.
  int v = address.size() == 3 ? 0 : -1;
  for (std::size_t i = 0; v >= 0 && i < address.size(); ++i) {
    const char c = address[i];
    v = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ? v * 16 + HexDigitValue(c) : -1;
  }
  if (v < 0) return names_.sfr.LookupSfrNameView(address, names_.deviceSelected);
  if (fileNames_.empty()) fileNames_.resize(4096);
  std::optional<std::string>& name = fileNames_[static_cast<std::size_t>(v)];
  if (!name) name.emplace(names_.sfr.LookupSfrNameView(address, names_.deviceSelected));
  return *name;
}

std::string_view ListingPrinter::BitText(std::string_view reg, int bit) {
  static constexpr std::string_view kDigits = "01234567";
  const std::string_view digit = kDigits.substr(static_cast<std::size_t>(bit & 7), 1);
  if (names_.bitNames.empty()) return digit;
  if (!bitIndex_ || !bitIndex_->BuiltFor(names_.bitNames)) bitIndex_.emplace(names_.bitNames);
  return bitIndex_->Lookup(reg, digit);
}

void ListingPrinter::RegisterLine(std::string_view head, const Instruction& insn,
                                  const ImageItem& item, bool withDestination) {
  const bool accessBank = insn.a == 0;
  if (insn.indexed) {
    // [FSR2 + f]: the access bank is not addressed, so no ", 0" either.
    *line_ += head;
    AppendOffset(*line_, insn.f);
    if (withDestination) *line_ += insn.d == 0 ? ", W" : ", F";
    Emit();
    return;
  }
  const std::string_view reg = RegisterText(LowDigits(item), accessBank);
  {
    LineWriter w(*line_, head.size() + reg.size() + 6);
    w.Put(head);
    w.Put(reg);
    if (withDestination) w.Put(insn.d == 0 ? ", W" : ", F");
    w.Put(accessBank ? ", 0" : ", 1");
  }
  Emit();
}

void ListingPrinter::BitLine(std::string_view head, const Instruction& insn, const ImageItem& item) {
  const bool accessBank = insn.a == 0;
  if (insn.indexed) {
    *line_ += '\t';
    *line_ += head;
    AppendOffset(*line_, insn.f);
    *line_ += ", ";
    *line_ += static_cast<char>('0' + insn.b);
    Emit();
    return;
  }
  const std::string_view digits = LowDigits(item);
  const std::string_view reg = RegisterText(digits, accessBank);
  // Only a register known by name can have named bits.
  const char bitDigit = static_cast<char>('0' + insn.b);
  std::string_view bit(&bitDigit, 1);
  if (reg != digits) {
    if (accessBank && IsUpperHexPair(digits) && !names_.bitNames.empty()) {
      // The register, and so its bit's name, follows from the address, as
      // long as the bit-name list is the one the index was built for.
      if (!bitIndex_ || !bitIndex_->BuiltFor(names_.bitNames)) {
        bitIndex_.emplace(names_.bitNames);
        accessBits_.fill(std::nullopt);
      }
      const auto v = static_cast<std::size_t>(HexDigitValue(digits[0]) * 16 + HexDigitValue(digits[1]));
      std::optional<std::string_view>& name = accessBits_[v * 8 + (insn.b & 7u)];
      if (!name) name = BitText(reg, insn.b);
      bit = *name;
    } else {
      bit = BitText(reg, insn.b);
    }
  }
  {
    LineWriter w(*line_, 1 + head.size() + reg.size() + 2 + bit.size() + 3);
    w.Put('\t');
    w.Put(head);
    w.Put(reg);
    w.Put(", ");
    w.Put(bit);
    w.Put(accessBank ? ", 0" : ", 1");
  }
  Emit();
}

void ListingPrinter::NoteLine(const ImageItem& item, std::string_view name, std::string_view what) {
  *line_ += kNoteHead;
  *line_ += item.text;
  *line_ += ' ';
  *line_ += name;
  *line_ += ": ";
  *line_ += what;
  Emit();
}

std::int64_t ListingPrinter::RelativeBranch(std::string_view mnemonic, std::int64_t target,
                                            bool tabBeforeComment, std::vector<CallEntry>& calls) {
  *line_ += '\t';
  *line_ += mnemonic;
  if (target < 0) {
    // Only data decoded as code near address 0 gets here. Such a target has
    // no label and no six-digit form, so it is shown and not entered.
    *line_ += "; target below address 0: ";
    AppendDecimal(*line_, target);
    Emit();
    return -1;
  }
  const auto hex = static_cast<std::uint32_t>(target);
  CallEntry& entry = calls.emplace_back();
  entry.target = target;
  {
    entry.text.reserve(mnemonic.size() + 11);
    LineWriter w(entry.text, mnemonic.size() + 11);
    w.Put(mnemonic);
    w.Put("; $");
    w.PutHex4(hex);
  }
  {
    LineWriter w(*line_, 2 + 6 + 1 + mnemonic.size() + 1 + 3 + 8);
    w.Put("L_");
    w.PutSixDigits(LabelDigits(target));
    w.Put('_');
    w.Put(mnemonic);
    if (tabBeforeComment) w.Put('\t');
    w.Put("; $");
    w.PutHex4(hex);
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

  CallEntry& entry = calls.emplace_back();
  entry.target = target;
  entry.text += mnemonic;
  entry.text += "\t; $";
  AppendHex(entry.text, hex, 4);

  *line_ += '\t';
  *line_ += isCall ? "CALL    " : "GOTO\t";
  *line_ += "L_";
  AppendSixDigits(*line_, LabelDigits(target));
  *line_ += '_';
  *line_ += mnemonic;
  if (isCall && insn.s) *line_ += ", S";
  *line_ += "\t; $";
  AppendHex(*line_, hex, 4);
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
  *line_ += "\tLFSR, ";
  AppendDecimal(*line_, insn.f);
  *line_ += '\t';
  AppendSixDigits(*line_, insn.k);
  *line_ += "\t; $";
  AppendHex(*line_, insn.k, 4);
  Emit();
}

void ListingPrinter::Movff(const ImageItem& first, const ImageItem* second) {
  // Each register is the digit of bits 11-8 and the two of bits 7-0, as the
  // item writes them.
  struct Address {
    char digits[3];
    std::size_t size = 0;
    explicit Address(const ImageItem& item) {
      for (const std::string_view part : {Copy(item.text, 2, 1), LowDigits(item)})
        for (const char c : part) digits[size++] = c;
    }
    std::string_view text() const { return {digits, size}; }
  };
  const Address from(first);
  // A view of the cache, the names table or `from`: all outlive this line.
  const std::string_view source = FileName(from.text());
  if (!second) {
    NoteLine(first, "MOVFF", "second word missing");
    return;
  }
  const Address to(*second);
  *line_ += "\tMOVFF   ";
  *line_ += source;
  *line_ += ", ";
  *line_ += FileName(to.text());
  Emit();
}

void ListingPrinter::Extended(const Instruction& insn, const ImageItem& first,
                              const ImageItem* second) {
  const bool odd = first.kind == ItemKind::kOddByte;
  switch (insn.opcode) {
    case kAddfsr:
    case kSubfsr:
      if (odd) return;
      *line_ += insn.opcode == kAddfsr ? "\tADDFSR  " : "\tSUBFSR  ";
      AppendDecimal(*line_, insn.f);
      *line_ += ", 0x";
      AppendHex(*line_, insn.k, 2);
      break;
    case kAddulnk:
    case kSubulnk:
      if (odd) return;
      *line_ += insn.opcode == kAddulnk ? "\tADDULNK 0x" : "\tSUBULNK 0x";
      AppendHex(*line_, insn.k, 2);
      break;
    case kMovsf:
    case kMovss: {
      const std::string_view name = insn.opcode == kMovsf ? "MOVSF" : "MOVSS";
      if (!second) {
        NoteLine(first, name, "second word missing");
        return;
      }
      if (odd || second->kind == ItemKind::kOddByte) {
        NoteLine(first, name, "operand incomplete");
        return;
      }
      *line_ += '\t';
      *line_ += name;
      *line_ += "   ";
      AppendOffset(*line_, insn.z);
      *line_ += ", ";
      if (insn.opcode == kMovss) {
        AppendOffset(*line_, insn.zd);
      } else {
        std::string address(Copy(second->text, 2, 1));
        address += LowDigits(*second);
        *line_ += FileName(address);
      }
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
  out_ = &out;
  line_ = &out.start_line();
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
      *line_ += insn.opcode == kRetfie ? "\tRETFIE, " : "\tRETURN, ";
      *line_ += static_cast<char>('0' + insn.s);
      *line_ += "\r\n";  // the listing shows an empty line after a return
      Emit();
      return -1;
    case OperandForm::kBank:
      // MOVLB 0100-013F: bits 5-0 (six bank bits on the newest parts, four on
      // the older ones); the other words of the row give no line.
      if (!odd && insn.valid()) {
        *line_ += "\tMOVLB   ";
        AppendDecimal(*line_, insn.k);
        Emit();
      }
      return -1;
    case OperandForm::kLiteral8: {
      const auto k = static_cast<int>(insn.k);
      *line_ += '\t';
      *line_ += Padded(insn.opcode);
      *line_ += "b'";
      // A lone byte has no literal digits.
      if (!odd) {
        *line_ += Quartet(k >> 4);
        *line_ += Quartet(k);
      }
      *line_ += "'\t; ";
      AppendDecimal(*line_, k);
      *line_ += " ; $";
      AppendHex(*line_, static_cast<std::uint32_t>(k), 2);
      if (k >= 32 && k <= 126) {
        *line_ += " ; '";
        *line_ += static_cast<char>(k);
        *line_ += '\'';
      }
      Emit();
      return -1;
    }
    case OperandForm::kFileDestAccess:
      if (insn.opcode == kDecf)
        RegisterLine("\tDECF\t", insn, first, true);
      else {
        *line_ += '\t';
        RegisterLine(Padded(insn.opcode), insn, first, true);
      }
      return -1;
    case OperandForm::kFileAccess:
      if (insn.opcode == kMulwf)
        RegisterLine("\tMULWF\t", insn, first, false);
      else {
        *line_ += '\t';
        RegisterLine(Padded(insn.opcode), insn, first, false);
      }
      return -1;
    case OperandForm::kFileBitAccess:
      BitLine(Padded(insn.opcode), insn, first);
      return -1;
    case OperandForm::kTwoFiles:
      Movff(first, second);
      return -1;
    case OperandForm::kRelative11: {
      // A lone byte gives only bits 10-8 of the displacement.
      const std::int64_t n = odd ? static_cast<std::int64_t>(FieldOf(insn.word, 8, 3)) : insn.n;
      return RelativeBranch(Padded(insn.opcode), address + 2 + 2 * n, true, calls);
    }
    case OperandForm::kRelative8:
      if (odd) {
        NoteLine(first, Bare(Padded(insn.opcode)), "operand incomplete");
        return -1;
      }
      return RelativeBranch(Padded(insn.opcode), address + 2 + 2 * static_cast<std::int64_t>(insn.n),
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
