// The analysis held to the sources of the example programs: gpasm's listing
// of each example (NAME.lst, written beside NAME.hex when the tests' build
// assembles examples/NAME.asm) says for every word of the image which source
// line made it, and so whether it is an instruction's word or data (db, dw,
// data, de, da). Every word must be what its source makes it: the examples
// hold no code that only a computed address reaches, so the flow from the
// vectors finds all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "hex/address_space.h"
#include "hex/memory_image.h"
#include "support/corpus.h"
#include "text/textfile.h"

namespace fs = std::filesystem;

namespace tolvane {
namespace {

// A routine's list as a vector, to compare with one.
template <class T>
std::vector<T> ToVector(std::span<const T> list) {
  return {list.begin(), list.end()};
}

// A word of program memory as the listing shows it.
struct SourceWord {
  enum class Kind { kInstruction, kSecondWord, kData };
  std::uint32_t address = 0;
  Kind kind = Kind::kInstruction;
  std::string text;  // the source line that made it
};

struct GpasmListing {
  std::vector<SourceWord> words;                 // in listing order
  std::map<std::string, std::uint32_t> symbols;  // the symbol table: labels and constants
  std::vector<std::string> diagnostics;          // errors, warnings and messages

  std::uint32_t Symbol(const std::string& name) const {
    const auto it = symbols.find(name);
    if (it == symbols.end()) throw std::runtime_error("no symbol " + name + " in the listing");
    return it->second;
  }
  // The address of the one instruction whose source line holds `text`.
  std::uint32_t InstructionWith(std::string_view text) const {
    std::vector<std::uint32_t> found;
    for (const SourceWord& w : words)
      if (w.kind == SourceWord::Kind::kInstruction && w.text.find(text) != std::string::npos)
        found.push_back(w.address);
    if (found.size() != 1)
      throw std::runtime_error(std::to_string(found.size()) + " instructions in the listing hold " + std::string(text));
    return found[0];
  }
};

bool AllHex(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}
bool AllDigits(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Whether a source line's statement is a data directive: its first word
// after a label (in the first column, or anywhere with a colon).
bool IsDataLine(std::string_view text) {
  std::istringstream in{std::string(text.substr(0, text.find(';')))};
  std::string word;
  const bool label = !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
  if (!(in >> word)) return false;
  if (label || word.back() == ':')
    if (!(in >> word)) return false;
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::set<std::string> kData = {"db", "dw", "data", "de", "da"};
  return kData.count(word) != 0;
}

// Reads gpasm 1.4's listing: "LOC(6) OBJECT(3 words) LINE(5) SOURCE" lines,
// continuation lines that carry only further words of the line above, and
// the symbol table at the end.
GpasmListing ReadGpasmListing(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path.string() + ": cannot be read");
  GpasmListing out;
  std::string line;
  bool inSymbols = false;
  bool haveLine = false, data = false;
  std::uint32_t next = 0;  // where the words of a continuation line go
  std::string text;
  const auto addWords = [&](std::string_view object, bool first) {
    std::istringstream fields{std::string(object)};
    std::string token;
    for (bool firstWord = first; fields >> token; firstWord = false) {
      const std::uint32_t at = next;
      next += 2;
      if (token.size() != 4 || !AllHex(token) || at >= kProgramMemoryEnd) continue;
      const SourceWord::Kind kind = data        ? SourceWord::Kind::kData
                                    : firstWord ? SourceWord::Kind::kInstruction
                                                : SourceWord::Kind::kSecondWord;
      out.words.push_back({at, kind, text});
    }
  };
  while (std::getline(in, line)) {
    if (line.starts_with("Error[") || line.starts_with("Warning[") || line.starts_with("Message[")) {
      out.diagnostics.push_back(line);
      continue;
    }
    if (line.starts_with("SYMBOL TABLE")) inSymbols = true;
    if (inSymbols) {
      std::istringstream fields(line);
      std::string name, value;
      if (fields >> name >> value && value.size() == 8 && AllHex(value))
        out.symbols[name] = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
      continue;
    }
    if (line.size() >= 28 && AllHex(std::string_view(line).substr(0, 6)) && line[6] == ' ' &&
        AllDigits(std::string_view(line).substr(22, 5))) {
      next = static_cast<std::uint32_t>(std::stoul(line.substr(0, 6), nullptr, 16));
      text = line.substr(28);
      data = IsDataLine(text);
      haveLine = true;
      addWords(std::string_view(line).substr(7, 15), true);
    } else if (haveLine && line.size() > 7 && line.starts_with("       ") && AllHex(line.substr(7, 2))) {
      addWords(std::string_view(line).substr(7), false);
    } else {
      haveLine = false;
    }
  }
  return out;
}

struct Example {
  std::string name;
  GpasmListing listing;
  MemoryImage image;
  Analysis analysis;
};

Example LoadExample(const fs::path& hex) {
  Example e;
  e.name = hex.filename().string();
  e.listing = ReadGpasmListing(fs::path(hex).replace_extension(".lst"));
  e.image = MemoryImage::FromHexLines(ReadTextLines(hex));
  e.analysis = Analysis::Run(e.image, AnalysisOptions{});
  return e;
}

// An example by the name of its image, as the tests' build made it.
Example LoadBuiltExample(const std::string& name) { return LoadExample(fs::path(TOLVANE_EXAMPLES_BUILT) / name); }

std::string Hex(std::uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << std::setw(6) << std::setfill('0') << v;
  return s.str();
}

const char* RoleName(WordRole role) {
  switch (role) {
    case WordRole::kAbsent: return "absent";
    case WordRole::kCode: return "code";
    case WordRole::kOperand: return "a second word";
    case WordRole::kData: return "data";
    case WordRole::kText: return "text";
    case WordRole::kErased: return "erased";
  }
  return "";
}

bool AsTheSourceSays(SourceWord::Kind kind, WordRole role) {
  switch (kind) {
    case SourceWord::Kind::kInstruction: return role == WordRole::kCode;
    case SourceWord::Kind::kSecondWord: return role == WordRole::kOperand;
    case SourceWord::Kind::kData:
      return role == WordRole::kData || role == WordRole::kText || role == WordRole::kErased;
  }
  return false;
}

std::vector<Reference> RefsTo(const Analysis& a, std::uint32_t target) {
  const auto refs = a.ReferencesTo(target);
  return {refs.begin(), refs.end()};
}

bool HasRef(const Analysis& a, const Reference& ref) {
  const auto refs = a.ReferencesTo(ref.to);
  return std::find(refs.begin(), refs.end(), ref) != refs.end();
}

// Table entries of the computed jump at `jump`, in address order.
std::vector<std::uint32_t> CasesOf(const Analysis& a, std::uint32_t jump) {
  std::vector<std::uint32_t> cases;
  for (const Reference& r : a.References())
    if (r.kind == RefKind::kTableEntry && r.from == jump) cases.push_back(r.to);
  std::sort(cases.begin(), cases.end());
  return cases;
}

std::vector<std::uint32_t> Steps(std::uint32_t from, int count, std::uint32_t step) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(from + static_cast<std::uint32_t>(i) * step);
  return out;
}

TEST(ExampleRoles, EveryWordIsWhatItsSourceMakesIt) {
  int examples = 0;
  for (const test::CorpusImage& image : test::CorpusImages()) {
    if (image.origin != test::CorpusImage::Origin::kExample) continue;
    ++examples;
    const Example e = LoadExample(image.hex);
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(e.listing.diagnostics.empty()) << "gpasm: " << e.listing.diagnostics.front();

    // The listing accounts for every program word of the image.
    std::size_t programBytes = 0;
    for (const MemoryRun& run : e.image.Runs())
      if (run.address < kProgramMemoryEnd)
        programBytes += static_cast<std::size_t>(std::min<std::uint64_t>(run.end(), kProgramMemoryEnd) - run.address);
    ASSERT_FALSE(e.listing.words.empty());
    EXPECT_EQ(e.listing.words.size() * 2, programBytes);

    std::size_t same = 0, code = 0;
    std::string wrong;
    for (const SourceWord& w : e.listing.words) {
      const WordRole role = e.analysis.RoleAt(w.address);
      if (w.kind != SourceWord::Kind::kData) ++code;
      if (AsTheSourceSays(w.kind, role)) {
        ++same;
        continue;
      }
      const char* said = w.kind == SourceWord::Kind::kInstruction  ? "an instruction"
                         : w.kind == SourceWord::Kind::kSecondWord ? "an instruction's second word"
                                                                   : "data";
      wrong += "  " + Hex(w.address) + ": the source makes it " + said + " (`" + w.text + "`), the analysis " +
               RoleName(role) + "\n";
    }
    const std::size_t total = e.listing.words.size();
    std::cout << "[ examples ] " << e.name << ": " << same << " of " << total << " words as the source says ("
              << std::fixed << std::setprecision(1) << 100.0 * static_cast<double>(same) / static_cast<double>(total)
              << "%; " << code << " instruction words, " << total - code << " data words)\n";
    EXPECT_EQ(same, total) << "words the analysis takes otherwise than the source:\n" << wrong;
  }
  EXPECT_GT(examples, 0);
}

TEST(ExampleRoles, BlinkMessageIsTextReadByItsTableRead) {
  const Example e = LoadBuiltExample("blink.hex");
  const Analysis& a = e.analysis;
  const std::uint32_t msg = e.listing.Symbol("msg"), read = e.listing.Symbol("next");
  EXPECT_EQ(msg, 0x200u);
  for (std::uint32_t at = msg; at < msg + 8; at += 2) EXPECT_EQ(a.RoleAt(at), WordRole::kText) << Hex(at);
  const Table* table = a.TableAt(msg);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->reads, std::vector<std::uint32_t>{read});
  EXPECT_EQ(RefsTo(a, msg), (std::vector<Reference>{{read, msg, RefKind::kTableRead}}));
}

TEST(ExampleRoles, UartMenuBanksInterruptsTablesAndComputedJumps) {
  const Example e = LoadBuiltExample("uart_menu.hex");
  const Analysis& a = e.analysis;
  const GpasmListing& l = e.listing;

  // ANCON0..2 in bank 15, written with MOVLB 15 and the banked operand.
  const struct {
    std::uint16_t reg;
    const char* line;
  } ancon[] = {{0xF25, "clrf    ANCON0, BANKED"}, {0xF24, "clrf    ANCON1, BANKED"}, {0xF23, "clrf    ANCON2, BANKED"}};
  for (const auto& r : ancon) {
    const std::uint32_t at = l.InstructionWith(r.line);
    EXPECT_EQ(a.BsrAt(at), std::optional<std::uint8_t>(15)) << r.line;
    const auto acc = a.AccessesOf(r.reg);
    EXPECT_EQ(std::vector<RegisterAccess>(acc.begin(), acc.end()),
              (std::vector<RegisterAccess>{{r.reg, at, Access::kWrite}}))
        << r.line;
  }
  // The byte counter in bank 1: cleared by main, counted by the low-priority
  // interrupt after its own MOVLB (it starts with BSR unknown).
  const std::uint32_t count = l.InstructionWith("incf    rx_count"), clear = l.InstructionWith("clrf    rx_count");
  EXPECT_EQ(a.BsrAt(0x18), std::nullopt);
  const auto rx = a.AccessesOf(0x100);
  EXPECT_EQ(std::vector<RegisterAccess>(rx.begin(), rx.end()),
            (std::vector<RegisterAccess>{{0x100, count, Access::kReadWrite}, {0x100, clear, Access::kWrite}}));

  // Both interrupt routines: the low one at its vector, the high one behind a GOTO.
  for (const std::uint32_t vector : {0x08u, 0x18u}) {
    const Routine* r = a.RoutineAt(vector);
    ASSERT_NE(r, nullptr) << Hex(vector);
    EXPECT_TRUE(r->vector);
  }
  const std::uint32_t highIsr = l.Symbol("high_isr");
  EXPECT_EQ(ToVector(a.RoutineAt(0x08)->extent), (std::vector<AddressRange>{{0x08, 0x0C}, {highIsr, highIsr + 8}}));

  // The greeting, with TBLPTR loaded in front of the sender it falls into.
  const std::uint32_t greeting = l.Symbol("greeting");
  ASSERT_NE(a.TableAt(greeting), nullptr);
  EXPECT_EQ(a.TableAt(greeting)->reads, std::vector<std::uint32_t>{l.Symbol("send_text")});

  // ADDWF PCL after ANDLW and RLNCF: four BRA cases, sixteen RETLW cases.
  const std::uint32_t command = l.Symbol("command"), hexDigit = l.Symbol("hex_digit");
  EXPECT_EQ(CasesOf(a, command + 4), Steps(command + 6, 4, 2));
  EXPECT_EQ(CasesOf(a, hexDigit + 4), Steps(hexDigit + 6, 16, 2));
  for (const char* target : {"greet", "send_ticks", "leds_on", "leds_off"})
    EXPECT_EQ(a.RoleAt(l.Symbol(target)), WordRole::kCode) << target;
}

TEST(ExampleRoles, TrafficLightSkipsGotoTableAndOddString) {
  const Example e = LoadBuiltExample("traffic_light.hex");
  const Analysis& a = e.analysis;
  const GpasmListing& l = e.listing;

  // Skips over a two-word CALL and a two-word MOVFF land after both words.
  const std::uint32_t loop = l.Symbol("loop");
  EXPECT_TRUE(HasRef(a, {loop, loop + 6, RefKind::kSkip}));
  EXPECT_EQ(a.RoleAt(loop + 4), WordRole::kOperand);
  const std::uint32_t walk = l.InstructionWith("btfsc   flags, WALK_REQ");
  EXPECT_TRUE(HasRef(a, {walk, walk + 6, RefKind::kSkip}));
  EXPECT_EQ(a.RoleAt(walk + 4), WordRole::kOperand);

  // MOVWF PCL (PCLATU and PCLATH written before it) into five GOTO cases.
  const std::uint32_t phases = l.Symbol("phases");
  EXPECT_EQ(CasesOf(a, phases - 2), Steps(phases, 5, 4));
  const char* const targets[] = {"phase_red", "phase_red_amber", "phase_green", "phase_amber", "phase_walk"};
  for (std::uint32_t i = 0; i < 5; ++i) {
    const std::uint32_t target = l.Symbol(targets[i]);
    EXPECT_EQ(RefsTo(a, target), (std::vector<Reference>{{phases + 4 * i, target, RefKind::kGoto}})) << targets[i];
  }

  // The banner, 19 bytes with its NUL, is text up to the padding byte, read
  // by the copy loop whose TBLPTR is loaded low, high, then cleared upper.
  const std::uint32_t banner = l.Symbol("banner");
  for (std::uint32_t at = banner; at < banner + 20; at += 2) EXPECT_EQ(a.RoleAt(at), WordRole::kText) << Hex(at);
  ASSERT_NE(a.TableAt(banner), nullptr);
  EXPECT_EQ(a.TableAt(banner)->reads, std::vector<std::uint32_t>{l.Symbol("copy_next")});
}

}  // namespace
}  // namespace tolvane
