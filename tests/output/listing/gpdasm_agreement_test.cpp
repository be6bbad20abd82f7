// The listing held to gpdasm, gputils' disassembler: at every address of an
// image the instruction the listing shows is the one gpdasm decodes there.
// The images spread their words over records the awkward ways real files do
// (one byte per record, records of odd lengths one after another, program
// memory above 64 KB), so that a word paired from the wrong bytes or placed
// at the wrong address shows as a different instruction; and every 16-bit
// word once, in both instruction sets, for the words that are no instruction.
//
// What is compared, address by address (gpdasm -p p18f8722, with -y for the
// extended set; the listing through the core, whose line table gives the
// address of each instruction line):
//   - the mnemonic; gpdasm's `dw` against the listing's DW line, with the word;
//   - the operands both print as numbers: literals, branch, call and jump
//     targets as byte addresses, CALL's and RETURN's fast bit, LFSR's FSR and
//     value, MOVLB's bank, the destination, access and bit fields, and the
//     register wherever the listing prints its digits (it prints a name for
//     some registers, gpdasm never: those are not compared);
//   - the words of two-word instructions: where gpdasm shows a second word
//     (a line without a mnemonic) the listing has no line of its own.
// Where the two read a word differently by design, the reading is compared
// with what each is known to say (KnownDifference). A byte whose partner is
// not in the image (a lone byte) gets a listing line and nothing from gpdasm,
// which leaves out every word it holds only one byte of; such lines are
// counted and must be lone bytes, nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"
#include "text/text_lines.h"

namespace fs = std::filesystem;
using tolvane::LineKind;
using tolvane::Session;
using tolvane::test::AppendDataRecords;
using tolvane::test::RunProgram;
using tolvane::test::TempDir;

namespace {

// gpdasm's part: 128 KB of program memory, the most a PIC18 has.
constexpr char kPart[] = "p18f8722";
constexpr std::int64_t kPartBytes = 0x20000;

// A line of gpdasm's output ("000012:  0e41  movlw   0x41"); a second word
// of a two-word instruction has only address and word.
struct GpdasmLine {
  std::uint16_t word = 0;
  std::string mnemonic;  // lower case; empty for a second word
  std::vector<std::int64_t> operands;
  std::string text;
};

std::map<std::uint32_t, GpdasmLine> RunGpdasm(const fs::path& hex, bool extended) {
  std::vector<std::string> args = {"-p", kPart};
  if (extended) args.push_back("-y");
  args.push_back(hex.string());
  const auto run = RunProgram("gpdasm", args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::uint32_t, GpdasmLine> out;
  std::istringstream text(run.out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    std::string address, word, operands;
    GpdasmLine g;
    fields >> address >> word >> g.mnemonic;
    std::getline(fields, operands);
    g.word = static_cast<std::uint16_t>(std::stoul(word, nullptr, 16));
    g.text = line;
    std::istringstream list(operands);
    for (std::string op; std::getline(list, op, ',');) g.operands.push_back(std::stoll(op, nullptr, 16));
    out[static_cast<std::uint32_t>(std::stoul(address, nullptr, 16))] = g;
  }
  return out;
}

// A listing line read back: the mnemonic in lower case as gpdasm writes it,
// and the operands in gpdasm's order (nothing where the listing prints a name).
struct Reading {
  std::string mnemonic;
  std::vector<std::optional<std::int64_t>> operands;
  std::string problem;  // set when the line could not be read
};

bool AllHexDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// A register operand: its digits ("20", "FF3"), an indexed offset ("[0x20]"),
// or a name or a lone byte's missing digits (nothing).
std::optional<std::int64_t> Register(std::string_view tok) {
  if (tok.starts_with("[0x")) return std::stoll(std::string(tok.substr(3)), nullptr, 16);
  if (AllHexDigits(tok) && tok.size() <= 3) return std::stoll(std::string(tok), nullptr, 16);
  return std::nullopt;
}

std::optional<std::int64_t> Decimal(std::string_view tok) {
  if (tok.empty() || tok.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::stoll(std::string(tok));
}

Reading Read(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with('\t')) line.remove_prefix(1);
  const std::size_t semicolon = line.find(';');
  const std::string_view body = line.substr(0, semicolon);
  const std::string_view comment = semicolon == std::string_view::npos ? "" : line.substr(semicolon);
  std::vector<std::string_view> tokens;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t end = std::min(body.find_first_of(" \t,", at), body.size());
    if (end > at) tokens.push_back(body.substr(at, end - at));
    at = end + 1;
  }
  Reading r;
  if (tokens.empty()) {
    r.problem = "no mnemonic";
    return r;
  }
  for (const char c : tokens[0]) r.mnemonic += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string_view m = tokens[0];
  const std::vector<std::string_view> ops(tokens.begin() + 1, tokens.end());
  // The value after "$" in the comment: a literal's hex column, a target.
  const auto dollar = [&]() -> std::optional<std::int64_t> {
    const std::size_t at = comment.find('$');
    if (at == std::string_view::npos) return std::nullopt;
    return std::stoll(std::string(comment.substr(at + 1)), nullptr, 16);
  };
  const auto hex0x = [](std::string_view tok) -> std::optional<std::int64_t> {
    if (!tok.starts_with("0x")) return std::nullopt;
    return std::stoll(std::string(tok), nullptr, 16);
  };
  const auto destination = [](std::string_view tok) -> std::optional<std::int64_t> {
    if (tok == "W") return 0;
    if (tok == "F") return 1;
    return std::nullopt;
  };
  const auto is = [&](std::initializer_list<std::string_view> names) {
    for (const auto n : names)
      if (m == n) return true;
    return false;
  };
  auto& out = r.operands;
  if (is({"ADDWF", "ADDWFC", "ANDWF", "COMF", "DECF",  "DECFSZ", "DCFSNZ", "INCF",   "INCFSZ", "INFSNZ", "IORWF",
          "MOVF",  "RLCF",   "RLNCF", "RRCF", "RRNCF", "SUBFWB", "SUBWF",  "SUBWFB", "SWAPF",  "XORWF"})) {
    // f, d, a; indexed: [k], d (a is 0)
    if (ops.size() < 2)
      r.problem = "operands";
    else
      out = {Register(ops[0]), destination(ops[1]), ops.size() > 2 ? Decimal(ops[2]) : 0};
  } else if (is({"CLRF", "CPFSEQ", "CPFSGT", "CPFSLT", "MOVWF", "MULWF", "NEGF", "SETF", "TSTFSZ"})) {
    if (ops.empty())
      r.problem = "operands";
    else
      out = {Register(ops[0]), ops.size() > 1 ? Decimal(ops[1]) : 0};
  } else if (is({"BCF", "BSF", "BTFSC", "BTFSS", "BTG"})) {
    if (ops.size() < 2)
      r.problem = "operands";
    else
      out = {Register(ops[0]), Decimal(ops[1]), ops.size() > 2 ? Decimal(ops[2]) : 0};
  } else if (is({"ADDLW", "ANDLW", "IORLW", "MOVLW", "MULLW", "RETLW", "SUBLW", "XORLW", "PUSHL", "GOTO"})) {
    out = {dollar()};
  } else if (is({"BC", "BN", "BNC", "BNN", "BNOV", "BNZ", "BOV", "BRA", "BZ", "RCALL"})) {
    // A target below 0 is told in a note: "; target below address 0: -2002".
    constexpr std::string_view kBelow = "target below address 0: ";
    const std::size_t below = comment.find(kBelow);
    out = {below == std::string_view::npos ? dollar() : std::stoll(std::string(comment.substr(below + kBelow.size())))};
  } else if (m == "CALL") {
    out = {dollar(), ops.size() > 1 && ops[1] == "S" ? 1 : 0};
  } else if (m == "MOVLB" || m == "RETFIE" || m == "RETURN") {
    if (ops.empty())
      r.problem = "operands";
    else
      out = {Decimal(ops[0])};
  } else if (m == "LFSR") {
    if (ops.empty())
      r.problem = "operands";
    else
      out = {Decimal(ops[0]), dollar()};
  } else if (is({"MOVFF", "MOVSF", "MOVSS"})) {
    if (ops.size() < 2)
      r.problem = "operands";
    else
      out = {Register(ops[0]), Register(ops[1])};
  } else if (m == "ADDFSR" || m == "SUBFSR") {
    if (ops.size() < 2)
      r.problem = "operands";
    else
      out = {Decimal(ops[0]), hex0x(ops[1])};
  } else if (m == "ADDULNK" || m == "SUBULNK") {
    // gpdasm writes these as ADDFSR and SUBFSR of FSR 3, which is how they are encoded.
    r.mnemonic = m == "ADDULNK" ? "addfsr" : "subfsr";
    if (ops.empty())
      r.problem = "operands";
    else
      out = {3, hex0x(ops[0])};
  } else if (m == "DW") {
    if (ops.empty())
      r.problem = "operands";
    else
      out = {hex0x(ops[0])};
  } else if (!is({"NOP", "SLEEP", "CLRWDT", "PUSH", "POP", "DAW", "RESET", "CALLW", "TBLRD*", "TBLRD*+", "TBLRD*-",
                  "TBLRD+*", "TBLWT*", "TBLWT*+", "TBLWT*-", "TBLWT+*"})) {
    r.problem = "unknown mnemonic";
  }
  return r;
}

bool IsRelativeBranch(std::string_view m) {
  for (const auto b : {"bc", "bn", "bnc", "bnn", "bnov", "bnz", "bov", "bra", "bz", "rcall"})
    if (m == b) return true;
  return false;
}

// The words the two read differently by design, each with what it gives.
enum class Known {
  kNone,
  // 1111 xxxx xxxx xxxx on its own: the second word of a two-word
  // instruction, which the processor runs as a NOP; gpdasm writes `dw`.
  kSecondWordAlone,
  // 0001, 00E0, 00E1: gpdasm knows them as HALT, TRAP and TRET, words of
  // Microchip's in-circuit debuggers that the datasheets' instruction set
  // does not list; the listing writes DW.
  kDebuggerWord,
  // MOVLB 16 to 63: the listing reads six bank bits (parts with 64 banks);
  // gpdasm 1.4 knows no such part and writes `dw`.
  kMovlbSixBits,
  // A relative branch to a target outside the part's program memory
  // (below 0 or past 128 KB): gpdasm writes `dw`. A CALL or GOTO there:
  // gpdasm gives the target within the part (its address modulo 128 KB).
  kTargetOutsidePart,
  // LFSR with bit 6 or 7 of its first word set, MOVSS with any of bits 7 to 11
  // of its second word set: bits the instruction leaves unused. The listing
  // shows the instruction (both words), gpdasm `dw` for each word.
  kUnusedBitsSet,
  // A two-word instruction whose next word is not 1111 xxxx xxxx xxxx: the
  // listing takes the next word as its second, as the processor does when it
  // runs the instruction; gpdasm writes `dw` and decodes the next word alone.
  kNoSecondWordForm,
};

Known KnownDifference(const Reading& t, const GpdasmLine& g, const GpdasmLine* next) {
  if (t.mnemonic == "nop" && g.mnemonic == "dw" && (g.word & 0xF000) == 0xF000) return Known::kSecondWordAlone;
  if (t.mnemonic == "dw" && (g.mnemonic == "halt" || g.mnemonic == "trap" || g.mnemonic == "tret") &&
      t.operands[0] == g.word)
    return Known::kDebuggerWord;
  if ((t.mnemonic == "call" || t.mnemonic == "goto") && t.mnemonic == g.mnemonic && t.operands[0] &&
      *t.operands[0] >= kPartBytes && g.operands[0] == *t.operands[0] % kPartBytes &&
      (t.mnemonic == "goto" || t.operands[1] == g.operands[1]))
    return Known::kTargetOutsidePart;
  if (g.mnemonic != "dw") return Known::kNone;
  if (t.mnemonic == "movlb" && g.word >= 0x0110 && g.word <= 0x013F && t.operands[0] == g.word - 0x0100)
    return Known::kMovlbSixBits;
  if (IsRelativeBranch(t.mnemonic) && t.operands[0] && (*t.operands[0] < 0 || *t.operands[0] >= kPartBytes))
    return Known::kTargetOutsidePart;
  if ((t.mnemonic == "call" || t.mnemonic == "goto" || t.mnemonic == "movff" || t.mnemonic == "lfsr" ||
       t.mnemonic == "movsf" || t.mnemonic == "movss") &&
      next != nullptr && (next->word & 0xF000) != 0xF000)
    return Known::kNoSecondWordForm;
  const bool nextIsData = next != nullptr && next->mnemonic == "dw";
  if (t.mnemonic == "lfsr" && (g.word & 0x00C0) != 0 && nextIsData) return Known::kUnusedBitsSet;
  if (t.mnemonic == "movss" && nextIsData && (next->word & 0x0F80) != 0) return Known::kUnusedBitsSet;
  return Known::kNone;
}

// Why the listing's reading and gpdasm's line disagree; empty when they agree.
std::string Disagreement(const Reading& t, const GpdasmLine& g) {
  if (!t.problem.empty()) return "the listing's line cannot be read (" + t.problem + ")";
  if (t.mnemonic != g.mnemonic) return "mnemonic";
  if (t.operands.size() != g.operands.size()) return "number of operands";
  for (std::size_t i = 0; i < t.operands.size(); ++i)
    if (t.operands[i] && *t.operands[i] != g.operands[i]) return "operand " + std::to_string(i + 1);
  return {};
}

struct Tally {
  std::size_t addresses = 0, alike = 0, lone = 0;
  std::map<Known, std::size_t> known;
};

// Lists the image's lines with the core and holds every instruction line to
// gpdasm's line at its address. Returns the first disagreements, one a line.
std::string CompareWithGpdasm(const std::vector<std::string>& hexLines, bool extended, Tally& tally) {
  TempDir tmp;
  std::string text;
  for (const auto& l : hexLines) text += l + "\n";
  const fs::path hex = tmp.Write("image.hex", text);
  const auto gpdasm = RunGpdasm(hex, extended);

  Session d;
  d.SetInstructionSet(extended ? tolvane::InstructionSetChoice::kExtended : tolvane::InstructionSetChoice::kStandard);
  d.LoadHexLines(tolvane::TextLines(hexLines));
  struct Listed {
    std::string text;
    bool lone;
  };
  std::map<std::uint32_t, std::vector<Listed>> listed;
  const auto& refs = d.lineTable();
  for (std::size_t i = 0; i < refs.size(); ++i)
    if (refs[i].kind == LineKind::kInstruction)
      listed[static_cast<std::uint32_t>(refs[i].address)].push_back(
          {std::string(d.listing()[i]), d.items()[static_cast<std::size_t>(refs[i].item)].IsLone()});

  std::ostringstream why;
  std::size_t faults = 0;
  const auto fault = [&](std::uint32_t address, const std::string& what, const std::string& line,
                         const std::string& theirs) {
    if (++faults <= 10)
      why << std::hex << "0x" << address << std::dec << ": " << what << ": listing \"" << line << "\", gpdasm \""
          << theirs << "\"\n";
  };
  std::set<std::uint32_t> takenWithTheWordBefore;
  for (const auto& [address, g] : gpdasm) {
    const auto at = listed.find(address);
    if (g.mnemonic.empty()) {
      if (at != listed.end()) fault(address, "a line for gpdasm's second word", at->second[0].text, g.text);
      continue;
    }
    if (at == listed.end()) {
      if (!takenWithTheWordBefore.contains(address)) fault(address, "no line", "", g.text);
      continue;
    }
    ++tally.addresses;
    const auto nextLine = gpdasm.find(address + 2);
    const GpdasmLine* next = nextLine == gpdasm.end() ? nullptr : &nextLine->second;
    for (const Listed& line : at->second) {
      const Reading reading = Read(line.text);
      const std::string problem = Disagreement(reading, g);
      if (problem.empty()) {
        ++tally.alike;
        continue;
      }
      const Known known = reading.problem.empty() ? KnownDifference(reading, g, next) : Known::kNone;
      if (known == Known::kNone) {
        fault(address, problem, line.text, g.text);
        continue;
      }
      ++tally.known[known];
      if (known == Known::kUnusedBitsSet || known == Known::kNoSecondWordForm)
        takenWithTheWordBefore.insert(address + 2);
    }
  }
  for (const auto& [address, lines] : listed) {
    if (gpdasm.contains(address)) continue;
    for (const Listed& line : lines) {
      if (line.lone)
        ++tally.lone;
      else
        fault(address, "gpdasm has no line", line.text, "");
    }
  }
  if (faults > 10) why << "... " << faults << " in all\n";
  return why.str();
}

// The words the datasheet gives a second word: MOVFF, CALL, LFSR, GOTO, and
// of the extended set MOVSF and MOVSS.
bool TakesSecondWord(std::uint16_t w) {
  return (w & 0xF000) == 0xC000 || (w & 0xFE00) == 0xEC00 || (w & 0xFF00) == 0xEE00 || (w & 0xFF00) == 0xEF00 ||
         (w & 0xFF00) == 0xEB00;
}

// A program of about `count` words: first the words the two disassemblers
// read differently and those the listing writes as DW, then random words from
// a fixed seed; a word that takes a second word is followed by one
// (1111 xxxx xxxx xxxx), and the program never ends on a first word.
std::vector<std::uint8_t> Program(std::uint32_t seed, std::size_t count) {
  std::vector<std::uint16_t> words = {0x0001, 0x0002, 0x00E0, 0x00E1, 0x00F8, 0x0140, 0x01FF, 0xE800, 0xEBFF,
                                      0x0014, 0x0110, 0x013F, 0xFF00, 0xEE40, 0xF012, 0xEEC3, 0xF0FF, 0xEB85,
                                      0xF0A0, 0xEB05, 0xF123, 0xE8C5, 0xE9C1, 0xEA7F, 0xEC12, 0x0E41};
  std::mt19937 rng(seed);  // the raw outputs of mt19937 are fixed by the C++ standard
  while (words.size() < count) {
    const auto w = static_cast<std::uint16_t>(rng() >> 16);
    words.push_back(w);
    if (TakesSecondWord(w)) words.push_back(static_cast<std::uint16_t>(0xF000 | (rng() >> 20)));
  }
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

struct Image {
  const char* name;
  std::vector<std::string> lines;
  std::size_t lone = 0;  // listing lines of lone bytes
};

std::vector<Image> Images() {
  const std::vector<std::uint8_t> program = Program(0x18F452u, 1024);
  std::vector<Image> images;
  std::int64_t upper = -1;

  Image oneByte{"one byte per record", {}};
  AppendDataRecords(oneByte.lines, 0, program, {1}, upper);
  images.push_back(oneByte);

  // Records of 3, 5 and 7 bytes in turn; then lone bytes: a high byte at
  // 0x1001, a word at 0x1004 and a low byte at 0x1006.
  Image odd{"records of odd lengths", {}};
  upper = -1;
  AppendDataRecords(odd.lines, 0, program, {3, 5, 7}, upper);
  AppendDataRecords(odd.lines, 0x1001, {0x12}, {1}, upper);
  AppendDataRecords(odd.lines, 0x1004, {0x41, 0x0E, 0x12}, {3}, upper);
  odd.lone = 2;
  images.push_back(odd);

  // Code from 0x10000 on and in the last 16 bytes of the part's 128 KB, in
  // records of 7 and 9 bytes.
  Image high{"code above 64 KB", {}};
  upper = -1;
  AppendDataRecords(high.lines, 0x10000, Program(0x18F8722u, 96), {7, 9}, upper);
  // MOVLW, MOVWF, CALL, BRA and BNZ back to 0x1FFF0, MOVFF.
  const std::vector<std::uint8_t> top = {0x41, 0x0E, 0x81, 0x6E, 0x12, 0xEC, 0x34, 0xF0,
                                         0xFB, 0xD7, 0xFA, 0xE1, 0x20, 0xC0, 0xF3, 0xFF};
  AppendDataRecords(high.lines, 0x1FFF0, top, {7, 9}, upper);
  images.push_back(high);

  // Every word once, each followed by a second word, in two 128 KB images.
  for (const std::uint32_t half : {0u, 1u}) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w = half * 0x8000; w < (half + 1) * 0x8000; ++w) {
      const std::uint32_t second = 0xF000 | ((w * 7) & 0xFFF);
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8),
                                 static_cast<std::uint8_t>(second & 0xFF), static_cast<std::uint8_t>(second >> 8)});
    }
    Image every{half == 0 ? "every word 0000-7FFF" : "every word 8000-FFFF", {}};
    upper = -1;
    AppendDataRecords(every.lines, 0, bytes, {16}, upper);
    images.push_back(every);
  }
  for (Image& image : images) image.lines.push_back(tolvane::test::HexRecord(1, 0, {}));
  return images;
}

const char* KnownName(Known k) {
  switch (k) {
    case Known::kNone: return "none";
    case Known::kSecondWordAlone: return "second word alone";
    case Known::kDebuggerWord: return "HALT/TRAP/TRET";
    case Known::kMovlbSixBits: return "MOVLB 16-63";
    case Known::kTargetOutsidePart: return "target outside the part";
    case Known::kUnusedBitsSet: return "unused bits set";
    case Known::kNoSecondWordForm: return "next word no second word";
  }
  return "";
}

}  // namespace

TEST(GpdasmAgreement, EveryAddressDecodesAsGpdasmDecodesIt) {
  ASSERT_EQ(RunProgram("gpdasm", {"-v"}).status, 0) << tolvane::test::kNoGputils;
  for (const Image& image : Images()) {
    for (const bool extended : {false, true}) {
      SCOPED_TRACE(std::string(image.name) + (extended ? ", extended set" : ", standard set"));
      Tally tally;
      EXPECT_EQ(CompareWithGpdasm(image.lines, extended, tally), "");
      EXPECT_GT(tally.addresses, 0u);
      EXPECT_EQ(tally.lone, image.lone);
      std::cout << "[ gpdasm ] " << image.name << (extended ? " (extended)" : " (standard)") << ": " << tally.addresses
                << " addresses, " << tally.alike << " lines read alike";
      for (const auto& [known, n] : tally.known) std::cout << ", " << n << " " << KnownName(known);
      if (tally.lone > 0) std::cout << ", " << tally.lone << " lone bytes (gpdasm: none)";
      std::cout << "\n";
    }
  }
}
