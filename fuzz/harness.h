#pragma once
// What the fuzz targets do with one input, shared by the libFuzzer targets in
// this folder and by the regression test that replays their saved inputs
// (tests/reliability/fuzz_regression_test.cpp).
//
// Each Run* function feeds one arbitrary input through a part of the core and
// checks what must hold for every input. A broken rule throws HarnessFailure;
// any other exception escaping a Run* function is a fault of the core as well
// (the only exception the core may raise on bad input is InputError, and only
// where the caller can report it).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "device/inc_reader.h"
#include "device/instruction_set.h"
#include "device/sfr_table.h"
#include "hex/memory_image.h"
#include "names/reserved_names.h"
#include "output/json/json_printer.h"
#include "output/listing/config_bits.h"
#include "output/source/source_printer.h"
#include "project/project.h"
#include "session/outputs.h"
#include "session/session.h"
#include "symbols/import.h"
#include "symbols/symbols.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/sorted_list.h"
#include "text/textfile.h"

namespace tolvane::fuzz {

class HarnessFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline void Require(bool ok, const std::string& what) {
  if (!ok) throw HarnessFailure(what);
}

// A small device of our own: a few registers, bit groups and two configuration
// registers with options, laid out the way the include-file reader expects.
inline constexpr std::string_view kSmallDeviceInc =
    "        LIST\n"
    "; P18FZZ.INC  register and bit names of a made-up test device\n"
    ";==========================================================================\n"
    ";       Register Definitions\n"
    ";==========================================================================\n"
    "W            EQU  H'0000'\n"
    "F            EQU  H'0001'\n"
    ";----- Register Files -----------------------------------------------------\n"
    "PORTA        EQU  H'0F80'\n"
    "PORTB        EQU  H'0F81'   ; port B\n"
    "LATB\tEQU\tH'0F8A'\n"
    "TRISB        EQU  H'0F93'\n"
    "STATUS       EQU  H'0FD8'\n"
    "INTCON       EQU  H'0FF2'\n"
    "TOSU         EQU  H'0FFF'\n"
    "\n"
    ";----- PORTB Bits ---------------------------------------------------------\n"
    "RB0          EQU  H'0000'\n"
    "RB7          EQU  H'0007'\n"
    "\n"
    ";----- STATUS Bits --------------------------------------------------------\n"
    "C            EQU  H'0000'\n"
    "Z            EQU  H'0002'\n"
    ";----- INTCON Bits --------------------------------------------------------\n"
    "GIE          EQU  H'0007'\n"
    "TMR0IF       EQU  H'0002'\n"
    ";==========================================================================\n"
    ";       Configuration Bits\n"
    "_CONFIG1H    EQU  H'300001'\n"
    "_CONFIG2L    EQU  H'300002'\n"
    "_CONFIG4L    EQU  H'300006'\n"
    "\n"
    ";----- CONFIG1H Options --------------------------------------------------\n"
    "_OSC_LP_1H   EQU  H'F8'  ; LP oscillator\n"
    "_OSC_XT_1H   EQU  H'F9'  ; XT oscillator\n"
    "_OSC_HS_1H   EQU  H'FA'  ; HS oscillator\n"
    "_OSC_RC_1H   EQU  H'FB'  ; RC oscillator\n"
    "\n"
    "_OSCS_ON_1H  EQU  H'DF'  ; Oscillator switch enabled\n"
    "_OSCS_OFF_1H EQU  H'FF'  ; Oscillator switch disabled\n"
    "\n"
    ";----- CONFIG2L Options --------------------------------------------------\n"
    "_BOR_ON_2L   EQU  H'FF'  ; Brown-out reset enabled\n"
    "_BOR_OFF_2L  EQU  H'FD'  ; Brown-out reset disabled\n"
    "\n"
    ";----- CONFIG4L Options --------------------------------------------------\n"
    "_LVP_ON_4L   EQU  H'FF'  ; Low voltage programming enabled\n"
    "_LVP_OFF_4L  EQU  H'FB'  ; Low voltage programming disabled\n"
    "\n"
    ";       Device ID\n"
    "_DEVID1      EQU  H'3FFFFE'\n";

// The lines a listing must start with: the header's first lines are fixed.
inline void CheckFinishedListing(const TextLines& listing) {
  Require(listing.size() >= 18, "listing shorter than its header");
  Require(listing.front() == ";", "listing does not start with ';'");
  Require(listing.back() == ";", "listing does not end with ';'");
  for (const auto& line : listing) {
    Require(line.rfind("PC:", 0) != 0, "a \"PC:\" marker line is left in the listing");
    Require(line.rfind("_addr_", 0) != 0, "an \"_addr_\" marker line is left in the listing");
  }
}

// Tells whether an image's analysis and its JSON document are consistent:
// regions in order and covering every byte, references from reached code
// and in their order, and a document that parses, with one instruction for
// every word the flow reached as an instruction.
inline void CheckAnalysis(const MemoryImage& image, const Analysis& analysis, const JsonOptions& options) {
  std::uint64_t covered = 0, lastEnd = 0;
  for (const Region& r : analysis.Regions()) {
    // A region that runs to the end of the address space ends at 2^32, kept as 0.
    const std::uint64_t end = r.end > r.start ? r.end : std::uint64_t{1} << 32;
    Require(r.start >= lastEnd, "regions out of order or overlapping");
    lastEnd = end;
    covered += end - r.start;
  }
  Require(covered == image.ByteCount(), "the regions do not cover the image's bytes");
  std::size_t codeWords = 0;
  for (const Region& r : analysis.Regions())
    if (r.kind == RegionKind::kCode)
      for (std::uint32_t a = r.start & ~1u; a < r.end; a += 2) codeWords += analysis.RoleAt(a) == WordRole::kCode;
  const auto& refs = analysis.References();
  for (std::size_t i = 0; i < refs.size(); ++i) {
    // A reader's table of addresses refers from its words.
    const bool tableWord =
        refs[i].kind == RefKind::kTableEntry && analysis.DataFormAt(refs[i].from) == DataForm::kAddressTable;
    Require(analysis.RoleAt(refs[i].from) == WordRole::kCode || tableWord,
            "a reference from a word that is no instruction");
    Require(i == 0 || std::pair(refs[i - 1].to, refs[i - 1].from) <= std::pair(refs[i].to, refs[i].from),
            "references out of order");
  }
  for (const std::uint32_t a : analysis.Overlaps())
    Require(analysis.RoleAt(a) != WordRole::kAbsent, "an overlap outside the image");

  const TextLines lines = BuildJson(image, analysis, options);
  std::string text;
  for (const std::string_view line : lines) {
    Require(line.find('\n') == std::string_view::npos, "a JSON line holds a line end");
    text += line;
    text += '\n';
  }
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  Require(!doc.is_discarded(), "the JSON document does not parse");
  Require(doc.at("instructions").size() == codeWords, "the JSON document's instructions are not the reached ones");
  Require(doc.at("regions").size() == analysis.Regions().size(), "the JSON document's regions differ");
  Require(doc.at("image").at("bytes") == image.ByteCount(), "the JSON document's byte count differs");
}

// The analysis of the image HEX text describes, in both instruction sets,
// without a device and with the small one, and its JSON document.
inline void RunAnalysis(std::string_view data) {
  const TextLines lines = SplitLines(data);
  MemoryImage image;
  try {
    image = MemoryImage::FromHexLines(lines);
  } catch (const InputError&) {
    return;  // RunHexSource checks the message
  }
  SfrTable sfr;
  DeviceData dev;
  ProcessIncLines(SplitLines(kSmallDeviceInc), sfr, dev);
  for (const bool extended : {false, true})
    for (const bool withDevice : {false, true}) {
      AnalysisOptions analysisOptions;
      analysisOptions.decode.extended = extended;
      analysisOptions.sfr = withDevice ? &sfr : nullptr;
      analysisOptions.deviceSelected = withDevice;
      const Analysis analysis = Analysis::Run(image, analysisOptions);
      JsonOptions options;
      options.decode = analysisOptions.decode;
      options.fileName = "fuzz\xFF.hex";  // not UTF-8: written with a replacement character
      if (withDevice) {
        options.deviceName = "18FZZ";
        options.sfr = &sfr;
      }
      CheckAnalysis(image, analysis, options);
    }
}

// (a) HEX text to the finished listing, without a device and with a small one,
// in the instruction set the image asks for and in the extended set.
inline void RunHexListing(std::string_view data) {
  const TextLines lines = SplitLines(data);
  for (const int run : {0, 1, 2}) {
    const bool withDevice = run > 0;
    Session dis;
    if (run == 2) dis.SetInstructionSet(InstructionSetChoice::kExtended);
    if (withDevice) {
      dis.SelectDeviceFromLines("18FZZ", SplitLines(kSmallDeviceInc));
      Require(!dis.deviceData().configRegisters.empty(), "the small device gave no configuration registers");
    }
    try {
      dis.LoadHexLines(lines);
    } catch (const InputError& e) {
      Require(*e.what() != '\0', "an InputError without a message");
      Require(e.line() <= lines.size(), "an InputError names a line the file does not have");
      continue;
    }
    const WordList& words = dis.words();
    Require(words.items.size() == words.lines.size(), "word list items and their line numbers differ in count");
    for (std::size_t l : words.lines)
      Require(l >= 1 && l <= lines.size(), "a word list item names a line the file does not have");
    CheckFinishedListing(dis.listing());
    Require(dis.lineTable().size() == dis.listing().size(), "the line table and the listing differ in length");
    for (const auto& ref : dis.lineTable())
      Require(ref.item < static_cast<std::int64_t>(words.size()),
              "a listing line names an item the word list does not have");
    // Every item's line is a line of the file, every word item's address is
    // where the image holds at least one of its bytes.
    for (const auto& item : dis.items()) {
      if (!item.IsCode()) continue;
      Require(dis.image().At(item.address) || dis.image().At(item.address + 1),
              "a word item stands where the image holds none of its bytes");
    }
  }
}

// (b) Include-file text to the four stores, then configuration bytes decoded
// against them.
inline void RunIncConfig(std::string_view data) {
  const TextLines lines = SplitLines(data);
  SfrTable sfr;
  DeviceData dev;
  ProcessIncLines(lines, sfr, dev);

  Require(sfr.DeviceEntryCount() <= lines.size(), "more device entries than lines");
  Require(dev.bitNames.size() <= lines.size(), "more bit-name items than lines");
  Require(dev.configRegisters.size() <= lines.size(), "more configuration registers than lines");
  Require(dev.configOptions.size() <= lines.size(), "more option lines than lines");

  // The table stays in order and both lookups agree.
  const auto& items = sfr.Items();
  for (std::size_t i = 1; i < items.size(); ++i)
    Require(CompareText(items[i - 1], items[i]) <= 0, "the SFR table is out of order");
  std::vector<std::string> keys = {"80", "F80", "D8", "FD8", "ff", "0"};
  for (std::size_t i = 0; i < items.size() && keys.size() < 16; ++i)
    if (items[i].size() > 3 && items[i][3] != ' ') keys.push_back(items[i].substr(0, 3));
  for (const auto& k : keys)
    for (const bool selected : {false, true})
      Require(sfr.LookupSfrName(k, selected) == sfr.LookupSfrNameView(k, selected),
              "LookupSfrName and LookupSfrNameView disagree on '" + k + "'");

  // The bit-name index answers as the plain lookup does.
  const BitNameIndex index(dev.bitNames);
  std::vector<std::string> regs = {"", "STATUS", "PORTB"};
  for (const auto& item : dev.bitNames) {
    if (regs.size() >= 8) break;
    if (item.size() != 1 && (item.size() < 2 || item[1] != ' ')) regs.push_back(item);
  }
  for (const auto& reg : regs)
    for (const char* bit : {"0", "3", "7", "9"})
      Require(LookupBitName(dev.bitNames, reg, bit) == index.Lookup(reg, bit),
              "LookupBitName and BitNameIndex disagree on " + reg + "." + bit);

  // Configuration bytes: the input's own, at the addresses the register lines
  // name and at the start of the configuration area.
  std::vector<std::string> addrs = {"", "300000"};
  for (const auto& reg : dev.configRegisters) {
    if (addrs.size() >= 6) break;
    const std::size_t q = reg.find("H'");
    if (q != std::string::npos) addrs.push_back(UpperCase(Slice(reg, q + 2, 6)));
  }
  TextLines listing;
  for (const auto& start : addrs) {
    const auto address = HexDigitsValue(start);
    if (!address) continue;
    for (std::size_t i = 0; i < data.size() && i < 8; ++i) {
      const std::size_t before = listing.size();
      DecodeConfigByte(*address + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(data[i]), dev, listing);
      Require(listing.size() - before <= 1 + dev.configOptions.size(),
              "a configuration byte gave more lines than its register has options");
    }
  }
}

// HEX text to gpasm source: the memory image's runs are in order, apart and
// hold every byte; the source, in either instruction set, without a device
// and with the small one, made with the image's analysis, is whole lines
// closed by "end".
inline void RunHexSource(std::string_view data) {
  const TextLines lines = SplitLines(data);
  MemoryImage image;
  try {
    image = MemoryImage::FromHexLines(lines);
  } catch (const InputError& e) {
    Require(*e.what() != '\0', "an InputError without a message");
    // Line 0: the file as a whole (no record in it at all).
    Require(e.line() <= lines.size(), "an InputError names a line the file does not have");
    return;
  }
  std::size_t total = 0;
  std::uint64_t lastEnd = 0;
  for (const auto& run : image.Runs()) {
    Require(!run.bytes.empty(), "an empty run");
    Require(total == 0 || run.address > lastEnd, "runs out of order, overlapping or touching");
    lastEnd = run.end();
    total += run.bytes.size();
  }
  Require(total == image.ByteCount(), "the runs do not hold ByteCount bytes");
  SfrTable sfr;
  DeviceData dev;
  ProcessIncLines(SplitLines(kSmallDeviceInc), sfr, dev);
  for (const bool extended : {false, true})
    for (const bool withDevice : {false, true}) {
      SourceOptions options;
      options.decode.extended = extended;
      SourceDevice device;
      if (withDevice) device = {"18FZZ", &sfr, &dev};
      AnalysisOptions analysisOptions;
      analysisOptions.decode = options.decode;
      analysisOptions.sfr = withDevice ? &sfr : nullptr;
      analysisOptions.deviceSelected = withDevice;
      const Analysis analysis = Analysis::Run(image, analysisOptions);
      const TextLines source = BuildSource(image, analysis, options, device);
      Require(!source.empty() && source.back() == "\tend", "the source does not end with end");
      for (const auto& line : source)
        Require(line.find_first_of("\r\n") == std::string::npos, "a source line holds a line end");
    }
}

// Tells whether the lines of a source give back every byte of the image once,
// in address order (an image with no byte gpasm leaves out).
inline void CheckSourceLines(const MemoryImage& image, const std::vector<SourceLineRef>& refs) {
  std::uint64_t next = 0, given = 0;
  for (const SourceLineRef& r : refs) {
    if (r.kind == SourceLineKind::kOther || r.kind == SourceLineKind::kLabel) continue;
    Require(r.address >= 0 && r.size > 0, "a line of code or data that gives back no byte");
    const auto from = static_cast<std::uint64_t>(r.address);
    Require(from >= next, "lines of the source give bytes back out of order or twice");
    for (std::uint64_t a = from; a < from + r.size; ++a)
      Require(image.At(static_cast<std::uint32_t>(a)).has_value(), "a line gives back a byte the image does not have");
    next = from + r.size;
    given += r.size;
  }
  Require(given == image.ByteCount(), "the lines of the source do not give back every byte of the image");
}

// The image project files are tried on: examples/blink.hex.
inline constexpr std::string_view kProjectImageHex =
    ":020000040000FA\n:0400000020EF00F0FD\n:020008001100E5\n"
    ":100040008A6AFE0E936E206A00EE80F08A7007D8EE\n:10005000202A20500A08FAE137EC00F0F7D7C80E42\n"
    ":10006000216E2268222EFED7212EFBD71200000E11\n:10007000F86E020EF76E000EF66E20C0F3FF090058\n"
    ":0E008000F55002E0EE6EFBD7D8A4F28E12000F\n:08020000426C696E6B210000E5\n:020000040030CA\n"
    ":0300010022060EC6\n:02000500018177\n:060008000FC00FE00F40E5\n:0200000400F00A\n"
    ":0A000000546F6C76616E65001020ED\n:00000001FF\n";

// A project file over kProjectImageHex: refused (nothing), or accepted, when
// it is read back the same from the text it is written as, gives the source
// of the image (without a device; gpasm -y where the project says extended),
// in which a reader's comment stands only behind a ';' and whose lines give
// back every byte once, and a JSON document that holds together. The
// source's promise that gpasm gives back the image is checked over the
// saved inputs by tests/project/project_fuzz_corpus_test.cpp.
inline std::optional<TextLines> RunProjectSource(std::string_view data) {
  Project project;
  try {
    project = ParseProject(data, "fuzz.tolvane");
    CheckReservedNames(project, ReservedNamesFor(SfrTable{}, nullptr), "fuzz.tolvane");
  } catch (const InputError& e) {
    Require(*e.what() != '\0', "an InputError without a message");
    return std::nullopt;
  }
  std::string written;
  const TextLines text = FormatProject(project);
  for (std::size_t i = 0; i < text.size(); ++i) (written += text[i]) += '\n';
  const Project again = ParseProject(written, "again.tolvane");
  Require(again == project, "a project reads back otherwise than it was written");
  // The file's own comments stand where a second save writes them again.
  Require(FormatProject(again) == text, "a project's text changes when it is saved a second time");

  const MemoryImage image = MemoryImage::FromHexLines(SplitLines(kProjectImageHex));
  AnalysisOptions analysisOptions;
  analysisOptions.decode.extended = project.extended.value_or(false);
  analysisOptions.hints = project.Hints();
  const Analysis analysis = Analysis::Run(image, analysisOptions);
  SourceOptions options;
  options.decode = analysisOptions.decode;
  options.fileName = "fuzz.hex";
  options.project = &project;
  std::vector<SourceLineRef> refs;
  TextLines source = BuildSource(image, analysis, options, SourceDevice{}, nullptr, &refs);
  CheckSourceLines(image, refs);
  JsonOptions jsonOptions;
  jsonOptions.decode = analysisOptions.decode;
  jsonOptions.project = &project;
  CheckAnalysis(image, analysis, jsonOptions);
  // The code (what stands before a ';') of the source without the reader's
  // comments: a comment's text that is found there anyway (a piece of a
  // name, of an operand) proves nothing where it stands and is not checked.
  Project bare = project;
  for (const auto& [a, t] : project.Comments()) bare.Apply(ProjectEdit::SetComment(a, std::nullopt));
  for (const auto& [a, t] : project.Headers()) bare.Apply(ProjectEdit::SetHeader(a, std::nullopt));
  options.project = &bare;
  std::string bareCode;
  for (const std::string_view line : BuildSource(image, analysis, options, SourceDevice{}))
    (bareCode += line.substr(0, line.find(';'))) += '\n';
  std::vector<std::string_view> texts;
  for (const auto& [a, t] : project.Comments())
    if (bareCode.find(t) == std::string::npos) texts.push_back(t);
  for (const auto& [a, t] : project.Headers())
    if (bareCode.find(t) == std::string::npos) texts.push_back(t);
  for (const std::string_view line : source) {
    Require(line.find_first_of("\r\n") == std::string_view::npos, "a source line holds a line end");
    for (const std::string_view t : texts) {
      const std::size_t at = t.empty() ? std::string_view::npos : line.find(t);
      if (at != std::string_view::npos)
        Require(line.substr(0, at).find(';') != std::string_view::npos, "a reader's comment outside a comment");
    }
  }
  return source;
}

inline void RunProject(std::string_view data) { RunProjectSource(data); }

// What must hold of a symbol file that was read: its places within the
// input, its source lines by address; against kProjectImageHex, names a
// project takes whole (every edit allowed), comments it allows, function
// starts ascending on even addresses.
inline void CheckSymbolFile(tolvane::SymbolFile& f, std::string_view data, std::size_t lineCount) {
  for (const Symbol& s : f.symbols) {
    Require(s.line <= lineCount, "a symbol names a line the file does not have");
    Require(s.offset <= data.size(), "a symbol names a byte the file does not have");
  }
  for (std::size_t i = 1; i < f.lines.size(); ++i)
    Require(f.lines[i - 1].address < f.lines[i].address, "source lines not one an address in order");
  const MemoryImage image = MemoryImage::FromHexLines(SplitLines(kProjectImageHex));
  CheckAgainstImage(f, image, "18F452");
  for (const SymbolMessage& m : f.messages) {
    Require(m.file == f.fileName, "a warning names another file");
    for (const char c : m.Format()) Require(c >= 0x20 && c < 0x7F, "a warning holds a byte a terminal would act on");
  }
  const std::vector<SymbolFile> files{f};
  Project project;
  for (const ProjectEdit& e : NameEdits(NamesForProject(files, project))) {
    Require(project.Refusal(e).empty(), "an imported name the project refuses: " + project.Refusal(e));
    project.Apply(e);
  }
  for (const auto& [a, text] : SourceLineComments(files))
    Require(CommentRefusal(text).empty(), "a source line's comment the project refuses");
  const std::vector<std::uint32_t> starts = FunctionStarts(files);
  for (std::size_t i = 0; i < starts.size(); ++i)
    Require(starts[i] % 2 == 0 && (i == 0 || starts[i - 1] < starts[i]), "function starts not even and ascending");
}

// Symbol files of every format, and of the format their contents tell:
// refused with a message and a place inside the input, or read whole.
inline void RunSymbols(std::string_view data) {
  const std::size_t lineCount = SplitLines(data).size();
  std::vector<std::optional<SymbolFormat>> formats = {std::nullopt};
  for (const char* name : {"cod", "linker-map", "xc8-sym", "xc8-map", "ccs-sym", "elf", "coff"})
    formats.push_back(SymbolFormatNamed(name));
  for (const auto& format : formats) {
    SymbolFile f;
    try {
      f = ParseSymbolFile(data, "fuzz.sym", format);
    } catch (const SymbolFileError& e) {
      Require(*e.what() != '\0', "a SymbolFileError without a message");
      Require(e.file() == "fuzz.sym", "a SymbolFileError names another file");
      Require(e.line() <= lineCount, "a SymbolFileError names a line the file does not have");
      Require(!e.offset() || *e.offset() <= data.size(), "a SymbolFileError names a byte the file does not have");
      continue;
    }
    CheckSymbolFile(f, data, lineCount);
  }
}

}  // namespace tolvane::fuzz
