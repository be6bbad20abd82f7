// The JSON document of the analysis on small hand-made images, one row each:
// what a call target, a banked register, a table of text and a skip say in
// it, and that the document is one JSON value with a line per element.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "device/sfr_table.h"
#include "hex/memory_image.h"
#include "output/json/json_printer.h"
#include "support/program_image.h"

namespace tolvane {
namespace {

using Json = nlohmann::json;

using test::ImageOf;
using test::Words;

// The element of an array whose member `key` is `value`; null when none.
Json Find(const Json& list, const char* key, std::uint32_t value) {
  for (const Json& e : list)
    if (e.at(key) == value) return e;
  return nullptr;
}

struct JsonCase {
  const char* name;
  std::vector<Words> image;
  bool withDevice;  // a small device: ANCON0 at F25 (a banked SFR), PORTB at F81
  std::function<void(const Json&)> expect;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

const JsonCase kCases[] = {
    {"CallTargetHasItsCallersAsReferrers",
     {{0x0000, {0xEF20, 0xF000}},  // GOTO 0x40
      {0x0040,
       {0xEC80, 0xF000,                     // CALL 0x100
        0xD85F,                             // RCALL 0x104
        0xEC82, 0xF000,                     // CALL 0x104
        0xD7FF}},                           // BRA $ (0x4A)
      {0x0100, {0x0012, 0x0000, 0x0012}}},  // R_000100: RETURN; NOP; R_000104: RETURN
     false,
     [](const Json& doc) {
       const Json label = Find(doc["labels"], "address", 0x104);
       ASSERT_FALSE(label.is_null());
       EXPECT_EQ(label["name"], "R_000104");
       EXPECT_EQ(label["kind"], "routine");
       EXPECT_EQ(label["referrers"],
                 Json::parse(R"([{"address": 68, "kind": "call"}, {"address": 70, "kind": "call"}])"));
       const Json routine = Find(doc["routines"], "entry", 0x104);
       EXPECT_EQ(routine["name"], "R_000104");
       EXPECT_EQ(routine["callers"], Json::parse("[68, 70]"));
       EXPECT_EQ(routine["extent"], Json::parse(R"([{"start": 260, "end": 262}])"));
       // The reset vector's routine runs on to 0x40 and calls both.
       EXPECT_EQ(Find(doc["routines"], "entry", 0)["calls"], Json::parse("[256, 260]"));
       const Json call = Find(doc["instructions"], "address", 0x46);
       EXPECT_EQ(call["words"], Json::parse("[60546, 61440]"));  // 0xEC82, 0xF000
       EXPECT_EQ(call["mnemonic"], "call");
       EXPECT_EQ(call["operands"], Json::parse(R"({"k": 130, "fast": false})"));
       EXPECT_EQ(call["target"], 0x104);
       EXPECT_EQ(Find(doc["instructions"], "address", 0x44)["operands"], Json::parse(R"({"n": 95})"));
       // The NOP between the routines is reached by nothing: data, no instruction.
       EXPECT_TRUE(Find(doc["instructions"], "address", 0x102).is_null());
       EXPECT_EQ(Find(doc["regions"], "start", 0x102)["kind"], "data");
       EXPECT_EQ(Find(doc["references"], "to", 0x4A),
                 Json::parse(R"({"from": 74, "from_hex": "0x00004A", "to": 74, "to_hex": "0x00004A",
                                  "kind": "branch"})"));
     }},
    {"BankedRegisterWithKnownBsrIsNamedByTheDevice",
     {{0x0000,
       {0x010F,     // MOVLB 15
        0x8725,     // BSF 0x25, 3, BANKED: ANCON0
        0x0101,     // MOVLB 1
        0x6B20,     // CLRF 0x20, BANKED: RAM at 0x120
        0x6E81,     // MOVWF PORTB, ACCESS
        0x0012}}},  // RETURN
     true,
     [](const Json& doc) {
       EXPECT_EQ(doc["device"], Json::parse(R"({"name": "18FTEST"})"));
       const Json bsf = Find(doc["instructions"], "address", 2);
       EXPECT_EQ(bsf["mnemonic"], "bsf");
       EXPECT_EQ(bsf["operands"], Json::parse(R"({"f": 37, "b": 3, "a": "banked"})"));
       EXPECT_EQ(bsf["bsr"], 15);
       EXPECT_EQ(bsf["register"], 0xF25);
       EXPECT_EQ(Find(doc["registers"], "address", 0xF25),
                 Json::parse(R"({"address": 3877, "address_hex": "0xF25", "name": "ANCON0",
                                 "accesses": [{"address": 2, "access": "read-modify-write"}]})"));
       // Banked RAM: the full address, no name.
       EXPECT_EQ(Find(doc["instructions"], "address", 6)["register"], 0x120);
       EXPECT_EQ(
           Find(doc["registers"], "address", 0x120),
           Json::parse(R"({"address": 288, "address_hex": "0x120", "accesses": [{"address": 6, "access": "write"}]})"));
       EXPECT_EQ(Find(doc["registers"], "address", 0xF81)["name"], "PORTB");
     }},
    {"BankedOperandWithUnknownBsrHasNoRegister",
     {{0x0000, {0xEF20, 0xF000}},  // GOTO 0x40
      {0x0008,
       {0x8725,             // HIGH_INT: BSF 0x25, 3, BANKED (BSR unknown at an interrupt)
        0x0011}},           // RETFIE
      {0x0040, {0xD7FF}}},  // BRA $
     true,
     [](const Json& doc) {
       const Json bsf = Find(doc["instructions"], "address", 8);
       EXPECT_FALSE(bsf.contains("bsr"));
       EXPECT_FALSE(bsf.contains("register"));
       EXPECT_EQ(Find(doc["labels"], "address", 8)["name"], "HIGH_INT");
       EXPECT_EQ(Find(doc["routines"], "entry", 8)["vector"], true);
     }},
    {"TableOfTextReachedByItsTblptrLoad",
     {{0x0000,
       {0x0E00, 0x6EF8,                     // MOVLW 0, MOVWF TBLPTRU
        0x0E02, 0x6EF7,                     // MOVLW 2, MOVWF TBLPTRH
        0x0E00, 0x6EF6,                     // MOVLW 0, MOVWF TBLPTRL
        0x0009,                             // TBLRD*+
        0x0012}},                           // RETURN
      {0x0200, {0x6C42, 0x6E69, 0x216B}}},  // "Blink!"
     false,
     [](const Json& doc) {
       EXPECT_EQ(Find(doc["regions"], "start", 0x200),
                 Json::parse(R"({"start": 512, "start_hex": "0x000200", "end": 518,
                                 "end_hex": "0x000206", "kind": "text"})"));
       EXPECT_EQ(Find(doc["tables"], "start", 0x200),
                 Json::parse(R"({"start": 512, "start_hex": "0x000200", "end": 518, "name": "T_000200",
                                 "reads": [12]})"));
       EXPECT_EQ(Find(doc["labels"], "address", 0x200)["referrers"],
                 Json::parse(R"([{"address": 12, "kind": "table read"}])"));
       EXPECT_EQ(Find(doc["instructions"], "address", 4)["table_load"],
                 Json::parse(R"({"table": 512, "part": "high"})"));
       EXPECT_EQ(Find(doc["instructions"], "address", 12)["operands"], Json::parse(R"({"mode": "*+"})"));
       // Built-in names without a device.
       EXPECT_EQ(Find(doc["registers"], "address", 0xFF7)["name"], "TBLPTRH");
       EXPECT_TRUE(doc["device"].is_null());
       for (const Json& i : doc["instructions"]) EXPECT_LT(i["address"], 0x200) << i;
     }},
    {"SkipOverTwoWordInstructionAndAnOverlap",
     {{0x0000,
       {0xB020,          // BTFSC 0x20, 0, ACCESS
        0xEF03, 0xF000,  // GOTO 6: skipped to 6
        0x0012}}},       // RETURN
     false,
     [](const Json& doc) {
       EXPECT_EQ(Find(doc["references"], "to", 6),
                 Json::parse(R"({"from": 0, "from_hex": "0x000000", "to": 6, "to_hex": "0x000006",
                                 "kind": "skip"})"));
       EXPECT_EQ(Find(doc["instructions"], "address", 0)["register"], 0x20);
       EXPECT_EQ(Find(doc["instructions"], "address", 2)["words"], Json::parse("[61187, 61440]"));
       EXPECT_TRUE(doc["overlaps"].empty());
       EXPECT_EQ(doc["instructions"].size(), 3u);
     }},
};

class JsonDocument : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonDocument, Says) {
  const JsonCase& c = GetParam();
  const MemoryImage image = ImageOf(c.image);
  SfrTable sfr;
  sfr.AddDeviceEntry("F25 ANCON0");
  sfr.AddDeviceEntry("F81 PORTB");
  AnalysisOptions analysisOptions;
  analysisOptions.sfr = c.withDevice ? &sfr : nullptr;
  analysisOptions.deviceSelected = c.withDevice;
  const Analysis analysis = Analysis::Run(image, analysisOptions);
  JsonOptions options;
  options.fileName = "test.hex";
  if (c.withDevice) {
    options.deviceName = "18FTEST";
    options.sfr = &sfr;
  }
  const TextLines lines = BuildJson(image, analysis, options);
  std::string text;
  for (const std::string_view line : lines) text.append(line).append("\n");
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc["format"], "tolvane-analysis");
  EXPECT_EQ(doc["image"]["bytes"], image.ByteCount());
  // One element a line: as many lines as elements, plus two for each array
  // and one for every other member and the braces.
  std::size_t elements = 0, arrays = 0;
  for (const auto& [key, value] : doc.items())
    if (value.is_array()) {
      elements += value.size();
      ++arrays;
    }
  EXPECT_EQ(lines.size(), elements + 2 * arrays + (doc.size() - arrays) + 2) << text;
  c.expect(doc);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonDocument, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JsonCase>& test) { return std::string(test.param.name); });

// Text from outside that is not UTF-8 (a file name) is written with U+FFFD,
// never as bytes that make the document unreadable.
TEST(JsonDocumentText, FileNameThatIsNotUtf8) {
  const MemoryImage image = ImageOf({{0x0000, {0x0012}}});
  const Analysis analysis = Analysis::Run(image, {});
  JsonOptions options;
  options.fileName = "bad\xFF\"name\n.hex";
  std::string text;
  for (const std::string_view line : BuildJson(image, analysis, options)) text.append(line).append("\n");
  EXPECT_EQ(Json::parse(text)["image"]["file"], "bad\xEF\xBF\xBD\"name\n.hex");
}

// The document of an image analysed with a reader's project.
Json DocumentWith(const MemoryImage& image, const Project& project) {
  AnalysisOptions analysisOptions;
  analysisOptions.hints = project.Hints();
  const Analysis analysis = Analysis::Run(image, analysisOptions);
  JsonOptions options;
  options.project = &project;
  std::string text;
  for (const std::string_view line : BuildJson(image, analysis, options)) text.append(line).append("\n");
  return Json::parse(text);
}

// A reader's project names labels (at their definition and in routines) and
// registers in the document as it does in the source.
TEST(JsonDocumentText, ReaderNamesLabelsAndRegisters) {
  const MemoryImage image = ImageOf({{0x0000,
                                      {0xEC80, 0xF000,      // CALL 0x100
                                       0x6E20,              // MOVWF 0x20, ACCESS
                                       0xD7FF}},            // BRA $
                                     {0x0100, {0x0012}}});  // RETURN
  Project project;
  project.Apply(ProjectEdit::SetName(NameKind::kCode, 0x100, "delay"));
  project.Apply(ProjectEdit::SetName(NameKind::kRegister, 0x20, "counter"));
  const Json doc = DocumentWith(image, project);
  EXPECT_EQ(Find(doc["labels"], "address", 0x100)["name"], "delay");
  EXPECT_EQ(Find(doc["routines"], "entry", 0x100)["name"], "delay");
  EXPECT_EQ(Find(doc["registers"], "address", 0x20)["name"], "counter");
}

// A reader's comments and headers, and data marked as bytes and as a table of
// addresses, where the document carries them: one row each.
TEST(JsonDocumentText, ReaderTextsAndMarkedData) {
  const MemoryImage image = ImageOf({{0x0000,
                                      {0xEC80, 0xF000,    // CALL 0x100 (0x02: its second word)
                                       0xD7FF}},          // 0x04 BRA $
                                     {0x0100, {0x0012}},  // RETURN
                                     {0x0200,
                                      {0x0100, 0x0004,  // a table of addresses
                                       0x4241}}});      // bytes
  Project project;
  project.Apply(ProjectEdit::Mark(0x200, 0x204, RangeMark::kAddressTable));
  project.Apply(ProjectEdit::Mark(0x204, 0x206, RangeMark::kBytes));
  project.Apply(ProjectEdit::SetComment(0x04, "waits \"here\" \\ for ever"));
  project.Apply(ProjectEdit::SetComment(0x02, "inside the call"));
  project.Apply(ProjectEdit::SetComment(0x204, "caf\xC3\xA9"));
  project.Apply(ProjectEdit::SetComment(0x300, "past the image"));
  project.Apply(ProjectEdit::SetHeader(0x100, "the routine"));
  project.Apply(ProjectEdit::SetHeader(0x04, "a label"));
  project.Apply(ProjectEdit::SetHeader(0x204, "no label here"));
  const Json doc = DocumentWith(image, project);
  const auto comment = [&](std::uint32_t a, const char* kind) {
    for (const Json& c : doc["comments"])
      if (c["address"] == a && c["kind"] == kind) return c;
    return Json();
  };
  struct Row {
    const char* what;
    Json got, expected;
  };
  const Row rows[] = {
      {"a comment on an instruction", Find(doc["instructions"], "address", 0x04)["comment"],
       "waits \"here\" \\ for ever"},
      {"in an instruction's second word", comment(0x02, "comment"),
       Json::parse(R"({"address": 2, "address_hex": "0x000002", "kind": "comment", "text": "inside the call",
                    "region": "code"})")},
      {"on marked bytes", comment(0x204, "comment"),
       Json::parse(R"({"address": 516, "address_hex": "0x000204", "kind": "comment", "text": "caf\u00e9",
                    "region": "bytes"})")},
      {"past the image", comment(0x300, "comment")["region"], nullptr},
      {"a routine's header", Find(doc["routines"], "entry", 0x100)["header"], "the routine"},
      {"on its label", Find(doc["labels"], "address", 0x100)["header"], "the routine"},
      {"a label's header", Find(doc["labels"], "address", 0x04)["header"], "a label"},
      {"a header where no label stands", comment(0x204, "header")["text"], "no label here"},
      {"no comment twice", doc["comments"].size(), 4},
      {"the table's region", Find(doc["regions"], "start", 0x200),
       Json::parse(R"({"start": 512, "start_hex": "0x000200", "end": 516, "end_hex": "0x000204",
                    "kind": "address table"})")},
      {"the bytes' region", Find(doc["regions"], "start", 0x204)["kind"], "bytes"},
      {"a table entry's referrer", Find(doc["labels"], "address", 0x100)["referrers"],
       Json::parse(R"([{"address": 0, "kind": "call"}, {"address": 512, "kind": "table entry"}])")},
      {"a table entry's reference", Find(doc["references"], "from", 0x202),
       Json::parse(R"({"from": 514, "from_hex": "0x000202", "to": 4, "to_hex": "0x000004",
                    "kind": "table entry"})")},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;
}

}  // namespace
}  // namespace tolvane
