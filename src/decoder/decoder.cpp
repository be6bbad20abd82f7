#include "decoder/decoder.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "convert/convert.h"

namespace tolvane {

namespace {

const char* const kQuartets[16] = {"0000", "0001", "0010", "0011", "0100", "0101",
                                   "0110", "0111", "1000", "1001", "1010", "1011",
                                   "1100", "1101", "1110", "1111"};

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The binary digits of the first two characters of `hex` into `bits`; a
// character that is not a hex digit (or is missing) gives no digits.
void SetBits(std::string& bits, std::string_view hex) {
  bits.clear();
  for (std::size_t i = 0; i < 2 && i < hex.size(); ++i) {
    const int v = HexDigitValue(hex[i]);
    if (v >= 0) bits.append(kQuartets[v], 4);
  }
}

// Character pos (1-based) of s is c; false when s is shorter.
bool CharIs(std::string_view s, std::size_t pos, char c) {
  return pos >= 1 && pos <= s.size() && s[pos - 1] == c;
}

// BinToInt of the texts written one after the other, without joining them.
std::int32_t BinToIntOf(std::initializer_list<std::string_view> pieces) {
  std::uint32_t value = 0;
  for (const std::string_view piece : pieces)
    for (const char c : piece) {
      if (c < '0' || c > '9') BinToInt(piece);  // raises the conversion error
      value = value * 2u + static_cast<std::uint32_t>(c - '0');
    }
  return static_cast<std::int32_t>(value);
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Upper-case hex digits, with leading zeros to at least minDigits.
void AppendHex(std::string& out, std::uint32_t v, int minDigits) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = "0123456789ABCDEF"[v & 15u];
    v >>= 4;
  } while (v != 0);
  while (n < minDigits) buf[n++] = '0';
  while (n > 0) out.push_back(buf[--n]);
}

// Six decimal digits with leading zeros; of larger numbers the last six.
void SetTargetDec(std::string& out, int t) {
  out.assign(6, '0');
  auto v = static_cast<std::uint32_t>(t) % 1000000u;
  for (int i = 5; i >= 0; --i, v /= 10) out[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
}

void SetTargetHex(std::string& out, int t) {
  out.clear();
  AppendHex(out, static_cast<std::uint32_t>(t), 4);
}

// The half of a word item that holds no byte (the last byte of an odd-length
// record).
constexpr std::string_view kNoByte = "..";

const char* const kByteMnemonics[5][4] = {
    {"IORWF   ", "ANDWF   ", "XORWF   ", "COMF    "},
    {"ADDWFC  ", "ADDWF   ", "INCF    ", "DECFSZ  "},
    {"RRCF    ", "RLCF    ", "SWAPF   ", "INCFSZ  "},
    {"RRNCF   ", "RLNCF   ", "INFSNZ  ", "DCFSNZ  "},
    {"MOVF    ", "SUBFWB  ", "SUBWFB  ", "SUBWF   "},
};

const char* const kGroup6Mnemonics[8] = {"CPFSLT  ", "CPFSEQ  ", "CPFSGT  ", "TSTFSZ  ",
                                         "SETF    ", "CLRF    ", "NEGF    ", "MOVWF   "};

const char* const kLiteralMnemonics[8] = {"SUBLW   ", "IORLW   ", "XORLW   ", "ANDLW   ",
                                          "RETLW   ", "MULLW   ", "MOVLW   ", "ADDLW   "};

// Instructions without operands, by bits 3-0 of the words 0000 to 000F.
const char* const kNoOperandLines[16] = {"\tNOP",     nullptr,     nullptr,     "\tSLEEP",
                                         "\tCLRWDT",  "\tPUSH",    "\tPOP",     "\tDAW",
                                         "\tTBLRD*",  "\tTBLRD*+", "\tTBLRD*-", "\tTBLRD+*",
                                         "\tTBLWT*",  "\tTBLWT*+", "\tTBLWT*-", "\tTBLWT+*"};

const char* const kBranchMnemonics[8] = {"BZ      ", "BNZ     ", "BC      ", "BNC     ",
                                         "BOV     ", "BNOV    ", "BN      ", "BNN     "};

const char* const kBitMnemonics[5] = {"\tBTG     ", "\tBSF     ", "\tBCF     ", "\tBTFSS   ",
                                      "\tBTFSC   "};

// A mnemonic text without its padding blanks ("BNOV    " -> "BNOV").
std::string_view Bare(std::string_view mnemonic) {
  const std::size_t end = mnemonic.find(' ');
  return end == std::string_view::npos ? mnemonic : mnemonic.substr(0, end);
}

}  // namespace

// ---------------------------------------------------------------------------
// Word fetch and field split

void Decoder::SplitWord() {
  DecodeState& d = c_.d;
  const std::string_view word = d.CurWord;
  int v[4] = {-1, -1, -1, -1};
  for (std::size_t i = 0; i < 4 && i < word.size(); ++i) v[i] = HexDigitValue(word[i]);
  if (v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0) {
    // Four hex digits, as nearly every word is: each field has its full width.
    auto set = [](std::string& field, std::size_t size, auto fill) {
      field.resize(size);
      fill(field.data());
    };
    set(d.HiHex, 2, [&](char* p) { std::memcpy(p, word.data(), 2); });
    set(d.LoHex, 2, [&](char* p) { std::memcpy(p, word.data() + 2, 2); });
    set(d.HiBits, 8, [&](char* p) {
      std::memcpy(p, kQuartets[v[0]], 4);
      std::memcpy(p + 4, kQuartets[v[1]], 4);
    });
    set(d.LoBits, 8, [&](char* p) {
      std::memcpy(p, kQuartets[v[2]], 4);
      std::memcpy(p + 4, kQuartets[v[3]], 4);
    });
    set(d.Nib3, 4, [&](char* p) { std::memcpy(p, kQuartets[v[0]], 4); });
    set(d.Nib2, 4, [&](char* p) { std::memcpy(p, kQuartets[v[1]], 4); });
    set(d.Nib1, 4, [&](char* p) { std::memcpy(p, kQuartets[v[2]], 4); });
    set(d.Nib0, 4, [&](char* p) { std::memcpy(p, kQuartets[v[3]], 4); });
    return;
  }
  d.HiHex.assign(Copy(word, 1, 2));
  d.LoHex.assign(Copy(word, 3, 2));
  SetBits(d.HiBits, d.HiHex);
  SetBits(d.LoBits, d.LoHex);
  d.Nib3.assign(Copy(d.HiBits, 1, 4));
  d.Nib2.assign(Copy(d.HiBits, 5, 4));
  d.Nib1.assign(Copy(d.LoBits, 1, 4));
  d.Nib0.assign(Copy(d.LoBits, 5, 4));
}

bool Decoder::FetchNextWord() {
  const std::vector<std::string>& words = c_.slWords;
  const auto isWord = [](const std::string& item) {
    return !item.empty() && item[0] != '>' && item[0] != '@' && item[0] != '_';
  };
  if (c_.walk.WordIndex < 0) return false;
  std::size_t i = static_cast<std::size_t>(c_.walk.WordIndex) + 1;
  if (i >= words.size()) return false;
  // A record boundary puts one label item (or a marker) between two words;
  // anything more means the instruction's second word is not there.
  if (!isWord(words[i])) {
    ++i;
    if (i >= words.size() || !isWord(words[i])) return false;
  }
  c_.walk.WordIndex = static_cast<int>(i);
  c_.d.CurWord = words[i];
  SplitWord();
  c_.walk.PC += 2;
  return true;
}

void Decoder::DecodeGroup(int n) {
  switch (n) {
    case 0: DecodeGroup0(); break;
    case 1: DecodeGroup1(); break;
    case 2: DecodeGroup2(); break;
    case 3: DecodeGroup3(); break;
    case 4: DecodeGroup4(); break;
    case 5: DecodeGroup5(); break;
    case 6: DecodeGroup6(); break;
    case 7: DecodeGroup7(); break;
    case 8: DecodeGroup8(); break;
    case 9: DecodeGroup9(); break;
    case 10: DecodeGroup10(); break;
    case 11: DecodeGroup11(); break;
    case 12: DecodeGroup12(); break;
    case 13: DecodeGroup13(); break;
    case 14: DecodeGroup14(); break;
    case 15: DecodeGroup15(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Shared pieces

// Lines are built in one buffer that keeps its room from line to line; the
// listing gets a copy that takes exactly the memory its text needs.
std::string& Decoder::StartLine() {
  line_.clear();
  return line_;
}

std::string& Decoder::StartEntry() {
  entry_.clear();
  return entry_;
}

void Decoder::EmitLine() { c_.slListing.emplace_back(line_); }

void Decoder::ApplyAccessRule(bool accessBank) {
  if (!accessBank) return;
  std::string& lo = c_.d.LoHex;
  const std::string_view name = c_.lbSFR.LookupSfrNameView(lo, c_.DeviceSelected);
  if (name.data() != lo.data()) lo.assign(name);
}

std::string_view Decoder::BitName(std::string_view reg, std::string_view bit) {
  if (c_.slBitNames.empty()) return bit;
  if (!bitIndex_ || !bitIndex_->BuiltFor(c_.slBitNames)) bitIndex_.emplace(c_.slBitNames);
  return bitIndex_->Lookup(reg, bit);
}

void Decoder::RegisterLine(std::string_view head, bool withDestination) {
  const DecodeState& d = c_.d;
  const bool accessBank = CharIs(d.Nib2, 4, '0');
  ApplyAccessRule(accessBank);
  std::string& line = StartLine();
  line += head;
  line += d.LoHex;
  if (withDestination) line += CharIs(d.Nib2, 3, '0') ? ", W" : ", F";
  line += accessBank ? ", 0" : ", 1";
  EmitLine();
}

void Decoder::NoteLine(std::string_view item, std::string_view name, std::string_view what) {
  std::string& line = StartLine();
  line += "\t; ";
  line += item;
  line += ' ';
  line += name;
  line += ": ";
  line += what;
  EmitLine();
}

void Decoder::RelativeBranch(std::string_view mnemonic, int target, bool tabBeforeComment) {
  DecodeState& d = c_.d;
  std::string& line = StartLine();
  line += '\t';
  line += mnemonic;
  if (target < 0) {
    // Only data decoded as code near address 0 gets here. Such a target has
    // no label and no six-digit form, so it is shown and not entered.
    line += "; target below address 0: ";
    AppendInt(line, target);
    EmitLine();
    return;
  }
  SetTargetDec(d.TargetDec, target);
  SetTargetHex(d.TargetHex, target);

  std::string& entry = StartEntry();
  entry += d.TargetDec;
  entry += '\t';
  entry += mnemonic;
  entry += "; $";
  entry += d.TargetHex;
  c_.lbCall.Add(std::string(entry));  // exact size

  line += "L_";
  line += d.TargetDec;
  line += '_';
  line += mnemonic;
  if (tabBeforeComment) line += '\t';
  line += "; $";
  line += d.TargetHex;
  EmitLine();
}

// ---------------------------------------------------------------------------
// Literal, control and byte instructions of group 0

void Decoder::DecodeGroup0() {
  const DecodeState& d = c_.d;

  if (CharIs(d.Nib2, 1, '1')) {  // literal instructions
    const std::int32_t selector = BinToInt(d.Nib2);
    const std::int32_t k = BinToIntOf({d.Nib1, d.Nib0});
    std::string& line = StartLine();
    line += '\t';
    line += kLiteralMnemonics[(selector - 8) & 7];
    line += "b'";
    line += d.Nib1;
    line += d.Nib0;
    line += "'\t; ";
    AppendInt(line, k);
    line += " ; $";
    AppendHex(line, static_cast<std::uint32_t>(k), 2);
    if (k >= 32 && k <= 126) {
      line += " ; '";
      line += static_cast<char>(k);
      line += '\'';
    }
    EmitLine();
    return;
  }

  if (d.Nib2 == "0000" && d.Nib1 == "0000") {
    if (d.Nib0.size() == 4)
      if (const char* text = kNoOperandLines[BinToInt(d.Nib0) & 15]) c_.slListing.emplace_back(text);
    return;
  }

  if (d.Nib2 == "0000" && d.Nib1 == "0001") {  // returns
    const std::string_view kind = Copy(d.Nib0, 1, 3);
    const char* head = kind == "000" ? "\tRETFIE, " : kind == "001" ? "\tRETURN, " : nullptr;
    if (!head) return;
    std::string& line = StartLine();
    line += head;
    line += Copy(d.Nib0, 4, 1);
    line += "\r\n";
    EmitLine();
    return;
  }

  if (d.Nib2 == "0000" && d.Nib1 == "1111") {
    if (d.Nib0 == "1111") c_.slListing.emplace_back("\tRESET");
    return;
  }

  if (Copy(d.Nib2, 1, 3) == "001") {
    RegisterLine("\tMULWF\t", false);
    return;
  }
  if (Copy(d.Nib2, 1, 2) == "01") {
    RegisterLine("\tDECF\t", true);
    return;
  }

  // MOVLB k, words 0100 to 013F: k is bits 5-0 (six bank bits on the newest
  // parts, four on the older ones).
  if (d.Nib2 == "0001" && Copy(d.Nib1, 1, 2) == "00" && d.Nib1.size() == 4 && d.Nib0.size() == 4) {
    std::string& line = StartLine();
    line += "\tMOVLB   ";
    AppendInt(line, BinToIntOf({Copy(d.Nib1, 3, 2), d.Nib0}));
    EmitLine();
  }
  // Everything else of group 0 encodes no instruction and gives no line.
}

// ---------------------------------------------------------------------------
// Byte-oriented file-register instructions

namespace {

std::string_view ByteMnemonic(int group, const std::string& nib2) {
  return kByteMnemonics[group - 1][BinToInt(Copy(nib2, 1, 2)) & 3];
}

}  // namespace

void Decoder::DecodeGroup1() {
  std::string head = "\t";
  head += ByteMnemonic(1, c_.d.Nib2);
  RegisterLine(head, true);
}

void Decoder::DecodeGroup2() {
  std::string head = "\t";
  head += ByteMnemonic(2, c_.d.Nib2);
  RegisterLine(head, true);
}

void Decoder::DecodeGroup3() {
  std::string head = "\t";
  head += ByteMnemonic(3, c_.d.Nib2);
  RegisterLine(head, true);
}

void Decoder::DecodeGroup4() {
  std::string head = "\t";
  head += ByteMnemonic(4, c_.d.Nib2);
  RegisterLine(head, true);
}

void Decoder::DecodeGroup5() {
  std::string head = "\t";
  head += ByteMnemonic(5, c_.d.Nib2);
  RegisterLine(head, true);
}

void Decoder::DecodeGroup6() {
  std::string head = "\t";
  head += kGroup6Mnemonics[BinToInt(Copy(c_.d.Nib2, 1, 3)) & 7];
  RegisterLine(head, false);
}

// ---------------------------------------------------------------------------
// Bit-oriented instructions

std::string Decoder::BitOperand() {
  std::string operand;
  AppendBitOperand(operand);
  return operand;
}

void Decoder::AppendBitOperand(std::string& operand) {
  DecodeState& d = c_.d;
  std::string bits;
  SetBits(bits, d.HiHex);
  const std::string_view bitDigits = Copy(bits, 5, 3);
  const bool accessBank = BinToInt(Copy(bits, 8, 1)) == 0;

  const std::string address = d.LoHex;
  ApplyAccessRule(accessBank);

  char digit = static_cast<char>('0' + (BinToInt(bitDigits) & 7));
  std::string_view bitText(&digit, 1);
  // Only a register known by name can have named bits.
  if (d.LoHex != address) bitText = BitName(d.LoHex, bitText);

  operand += d.LoHex;
  operand += ", ";
  operand += bitText;
  operand += accessBank ? ", 0" : ", 1";
}

void Decoder::DecodeGroup7() {
  std::string& line = StartLine();
  line += kBitMnemonics[0];
  AppendBitOperand(line);
  EmitLine();
}

void Decoder::DecodeGroup8() {
  std::string& line = StartLine();
  line += kBitMnemonics[1];
  AppendBitOperand(line);
  EmitLine();
}

void Decoder::DecodeGroup9() {
  std::string& line = StartLine();
  line += kBitMnemonics[2];
  AppendBitOperand(line);
  EmitLine();
}

void Decoder::DecodeGroup10() {
  std::string& line = StartLine();
  line += kBitMnemonics[3];
  AppendBitOperand(line);
  EmitLine();
}

void Decoder::DecodeGroup11() {
  std::string& line = StartLine();
  line += kBitMnemonics[4];
  AppendBitOperand(line);
  EmitLine();
}

// ---------------------------------------------------------------------------
// Control transfers and two-word instructions

void Decoder::DecodeGroup12() {  // MOVFF source, destination
  DecodeState& d = c_.d;
  const std::string firstItem = d.CurWord;
  std::string address(Copy(d.HiHex, 2, 1));
  address += d.LoHex;
  const std::string source(c_.lbSFR.LookupSfrNameView(address, c_.DeviceSelected));

  if (!FetchNextWord()) {
    NoteLine(firstItem, "MOVFF", "second word missing");
    return;
  }
  address.assign(Copy(d.HiHex, 2, 1));
  address += d.LoHex;

  std::string& line = StartLine();
  line += "\tMOVFF   ";
  line += source;
  line += ", ";
  line += c_.lbSFR.LookupSfrNameView(address, c_.DeviceSelected);
  EmitLine();
}

void Decoder::DecodeGroup13() {  // BRA and RCALL
  const DecodeState& d = c_.d;
  const std::string_view mnemonic = CharIs(d.Nib2, 1, '0') ? "BRA     " : "RCALL   ";
  // The 11-bit displacement: bits 10-8, then bits 7-4 and 3-0.
  std::int32_t n = BinToIntOf({Copy(d.Nib2, 2, 3), d.Nib1, d.Nib0});
  if (n > 1023) n -= 2048;
  RelativeBranch(mnemonic, c_.walk.PC + 2 + 2 * n, true);
}

void Decoder::DecodeGroup14() {
  const DecodeState& d = c_.d;
  if (CharIs(d.Nib2, 1, '0')) {  // conditional branch, 8-bit displacement
    const std::string_view mnemonic = kBranchMnemonics[BinToInt(d.Nib2) & 7];
    if (d.LoHex == kNoByte) {
      NoteLine(d.CurWord, Bare(mnemonic), "operand incomplete");
      return;
    }
    std::int32_t n = HexToInt(d.LoHex);
    if (n > 127) n -= 256;
    RelativeBranch(mnemonic, c_.walk.PC + 2 + 2 * n, false);
    return;
  }
  if (Copy(d.Nib2, 1, 3) == "110") {
    DecodeCallOrGoto(true);
  } else if (d.Nib2 == "1110") {
    DecodeLfsr();
  } else if (d.Nib2 == "1111") {
    DecodeCallOrGoto(false);
  }
  // 1000 to 1011 encode no instruction of the standard set: no line.
}

void Decoder::DecodeCallOrGoto(bool isCall) {
  DecodeState& d = c_.d;
  const std::string_view name = isCall ? "CALL" : "GOTO";
  const std::string firstItem = d.CurWord;
  const std::string_view fast = isCall && CharIs(d.Nib2, 4, '1') ? ", S" : "";
  const std::string lowByte = d.LoHex;

  if (!FetchNextWord()) {
    NoteLine(firstItem, name, "second word missing");
    return;
  }
  if (lowByte == kNoByte || d.LoHex == kNoByte) {
    NoteLine(firstItem, name, "operand incomplete");
    return;
  }
  // The 20-bit word address: bits 11-0 of the second word, then the first
  // word's low byte.
  std::string address(Copy(d.HiHex, 2, 1));
  address += d.LoHex;
  address += lowByte;
  const std::int32_t t = 2 * HexToInt(address);
  SetTargetDec(d.TargetDec, t);
  SetTargetHex(d.TargetHex, t);
  const std::string_view mnemonic = isCall ? "CALL    " : "GOTO";

  std::string& entry = StartEntry();
  entry += d.TargetDec;
  entry += '\t';
  entry += mnemonic;
  entry += "\t; $";
  entry += d.TargetHex;
  c_.lbCall.Add(std::string(entry));  // exact size

  std::string& line = StartLine();
  line += '\t';
  line += isCall ? "CALL    " : "GOTO\t";
  line += "L_";
  line += d.TargetDec;
  line += '_';
  line += mnemonic;
  line += fast;
  line += "\t; $";
  line += d.TargetHex;
  EmitLine();
}

void Decoder::DecodeLfsr() {  // LFSR f, k
  DecodeState& d = c_.d;
  const std::string firstItem = d.CurWord;
  const bool firstComplete = d.LoHex != kNoByte;
  // The register number is bits 5-4 of the first word; the literal's high
  // digit is bits 3-0.
  const std::int32_t fsr = BinToInt(Copy(d.Nib1, 3, 2));
  const std::string highDigit(Copy(d.LoHex, 2, 1));

  if (!FetchNextWord()) {
    NoteLine(firstItem, "LFSR", "second word missing");
    return;
  }
  if (!firstComplete || d.LoHex == kNoByte) {
    NoteLine(firstItem, "LFSR", "operand incomplete");
    return;
  }
  std::string literal = highDigit;
  literal += d.LoHex;
  const std::int32_t k = HexToInt(literal);
  SetTargetDec(d.TargetDec, k);

  std::string& line = StartLine();
  line += "\tLFSR, ";
  AppendInt(line, fsr);
  line += '\t';
  line += d.TargetDec;
  line += "\t; $";
  AppendHex(line, static_cast<std::uint32_t>(k), 4);
  EmitLine();
}

void Decoder::DecodeGroup15() { c_.slListing.emplace_back("\tNOP"); }

}  // namespace tolvane
