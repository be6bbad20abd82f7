// The listing and the source (--source) tell of one image. For every image of
// the corpus, the fixture written for the extended set and a set of edge
// files, each with its device and without:
//   - both are made in the same instruction set: the listing's header line
//     "; Decoded with the extended instruction set: ..." stands exactly where
//     the source's header says "; Extended instruction set" (and not
//     "; Standard instruction set");
//   - every byte the listing shows comes back at its address with its value
//     when gpasm assembles the source, and nothing else comes back (but 0xFF
//     beside a lone byte, which gpasm writes as a whole word). The bytes the
//     listing shows are read from its line table: the item of every line that
//     has one, and the second word of each two-word instruction; a code item
//     with neither is a word the listing lost.
// The edge files are written here; tests/data/edge keeps copies of them for
// running the program over by hand (its README says what each shows), and
// each copy must be the file written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hex/memory_image.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/corpus.h"
#include "support/gpasm.h"
#include "support/test_support.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::ItemKind;
using tolvane::LineKind;
using tolvane::MemoryImage;
using tolvane::Session;
using tolvane::test::HexRecord;
using tolvane::test::TempDir;

namespace {

// Records of `size` bytes (the last may be shorter) holding `bytes` from
// `address` on, below 64 KB.
std::vector<std::string> Records(std::uint32_t address, const std::vector<std::uint8_t>& bytes, std::size_t size = 16) {
  std::vector<std::string> lines;
  std::int64_t upper = 0;
  tolvane::test::AppendDataRecords(lines, address, bytes, {size}, upper);
  return lines;
}

std::string Text(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

struct EdgeFile {
  std::string name, text;
};

std::vector<EdgeFile> EdgeFiles() {
  const std::string eof = ":00000001FF";
  // GOTO 0x40 at the reset vector; at 0x40 MOVLW, MOVWF, CALL 0x60, BRA back,
  // LFSR, MOVFF, a word of no instruction and RETURN.
  const std::vector<std::string> vector = Records(0, {0x20, 0xEF, 0x00, 0xF0});
  const std::vector<std::uint8_t> code = {0x41, 0x0E, 0x81, 0x6E, 0x30, 0xEC, 0x00, 0xF0, 0xFB, 0xD7, 0x00,
                                          0xEE, 0x80, 0xF0, 0x20, 0xC0, 0xF3, 0xFF, 0x01, 0x00, 0x12, 0x00};
  std::vector<std::string> program = vector;
  for (const auto& line : Records(0x40, code)) program.push_back(line);
  program.push_back(eof);

  std::vector<EdgeFile> files;
  {
    std::vector<std::string> l(program);
    // After the end: a record over the program's bytes, one elsewhere, and
    // a second end-of-file record.
    for (const auto& line : {HexRecord(0, 0x40, {0x42, 0x0E}), HexRecord(0, 0x100, {0x00, 0x00}), eof})
      l.push_back(line);
    files.push_back({"after_eof.hex", Text(l)});
  }
  {
    std::vector<std::string> l(vector);
    for (const auto& line : Records(0x40, code)) l.push_back(line);
    // Later records write bytes again: a whole word (MOVWF becomes CLRF), the
    // high byte of a word alone (MOVLW 0x41 becomes ADDLW 0x41) and two
    // bytes across two words.
    for (const auto& line :
         {HexRecord(0, 0x42, {0x81, 0x6A}), HexRecord(0, 0x41, {0x0F}), HexRecord(0, 0x4D, {0xF0, 0x22}), eof})
      l.push_back(line);
    files.push_back({"overlapping.hex", Text(l)});
  }
  {
    // Records at odd addresses: a lone high byte at 0x41; six bytes from 0x45
    // (a lone high byte, two words, the low byte of a third), two from 0x4B
    // (that word's high byte, a lone low byte); a lone low byte at 0x50.
    const std::vector<std::string> l = {HexRecord(0, 0x41, {0x0E}),
                                        HexRecord(0, 0x45, {0x6E, 0x30, 0xEC, 0x00, 0xF0, 0xFB}),
                                        HexRecord(0, 0x4B, {0xD7, 0x00}), HexRecord(0, 0x50, {0x12}), eof};
    files.push_back({"odd_start.hex", Text(l)});
  }
  {
    std::vector<std::string> l = Records(0, {0x20, 0xEF, 0x00, 0xF0}, 1);
    for (const auto& line : Records(0x40, code, 1)) l.push_back(line);
    l.push_back(eof);
    files.push_back({"one_byte_records.hex", Text(l)});
  }
  {
    std::string text;
    const std::string around[] = {" ", "\t", " \t ", ""};
    for (std::size_t i = 0; i < program.size(); ++i)
      text += around[i % 4] + program[i] + around[(i + 1) % 4] + "\n" + (i == 1 ? "\n \t\n" : "");
    files.push_back({"blanks_tabs.hex", text});
  }
  files.push_back({"bom.hex", "\xEF\xBB\xBF" + Text(program)});
  files.push_back({"cr_cr_lf.hex", Text(program, "\r\r\n")});
  {
    std::vector<std::string> l(program);
    std::string& line = l[2];  // the checksum of the second code record, one too high
    const int checksum = std::stoi(line.substr(line.size() - 2), nullptr, 16);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", (checksum + 1) & 0xFF);
    line.replace(line.size() - 2, 2, digits);
    files.push_back({"bad_checksum.hex", Text(l)});
  }
  {
    std::vector<std::string> l(program);
    l[1] = l[1].substr(0, 9 + 2 * 9);  // 16 bytes said, 8 and a checksum held
    files.push_back({"cut_short.hex", Text(l)});
  }
  {
    std::string text = Text(program);
    text.erase(text.rfind(eof));
    text += Text({HexRecord(4, 0, {0x00, 0x30}), HexRecord(0, 0, {0x00, 0x22, 0x0E, 0x0E}),
                  HexRecord(4, 0, {0x00, 0xF0}), HexRecord(0, 0, {0xAB, 0xCD, 0xEF}), eof});
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    files.push_back({"lower_case.hex", text});
  }
  {
    // BRA to itself at 0x10000 and at 0x1FFFF0, whose label has seven
    // digits, and a CALL to 0x10000 in the last two words of program memory.
    const std::vector<std::string> l = {HexRecord(4, 0, {0x00, 0x01}),
                                        HexRecord(0, 0, {0xFF, 0xD7, 0x41, 0x0E}),
                                        HexRecord(4, 0, {0x00, 0x1F}),
                                        HexRecord(0, 0xFFF0, {0xFF, 0xD7, 0x41, 0x0E}),
                                        HexRecord(0, 0xFFFC, {0x00, 0xEC, 0x80, 0xF0}),
                                        eof};
    files.push_back({"above_64k.hex", Text(l)});
  }
  files.push_back({"ccs_comments.hex", Text(program) + ";PIC18F452\n;CRC=4E2A  CREATED=\"16-Dec-26 10:00\"\n"});
  return files;
}

struct Image {
  std::string name;
  fs::path hex;
  std::string device;  // "18F452"; empty: none
  std::vector<std::string> setArgs;
  std::string gpasmPart;  // -p for the source without a device
};

// The bytes the listing shows: the item of every line that has one, and the
// second word of each two-word instruction (the code item the walk took with
// the item of the instruction line before it). `lost` names each code item
// that is neither.
MemoryImage ShownBytes(const Session& d, std::string& lost) {
  const auto& items = d.items();
  const auto& refs = d.lineTable();
  std::vector<bool> shown(items.size());
  for (const auto& ref : refs)
    if (ref.item >= 0) shown[static_cast<std::size_t>(ref.item)] = true;
  std::set<std::size_t> instructions;
  for (const auto& ref : refs)
    if (ref.item >= 0 && ref.kind == LineKind::kInstruction) instructions.insert(static_cast<std::size_t>(ref.item));

  MemoryImage image;
  std::ptrdiff_t lastCode = -1;  // the code item before, in file order
  for (std::size_t i = 0; i < items.size(); ++i) {
    const tolvane::ImageItem& item = items[i];
    if (!item.IsCode()) continue;
    const bool secondWord = !shown[i] && lastCode >= 0 && instructions.contains(static_cast<std::size_t>(lastCode)) &&
                            item.address == items[static_cast<std::size_t>(lastCode)].address + 2;
    if (!shown[i] && !secondWord) {
      char what[64];
      std::snprintf(what, sizeof what, "item %zu (%s at 0x%X) has no line; ", i, tolvane::ItemText(item).c_str(),
                    item.address);
      lost += what;
    }
    lastCode = static_cast<std::ptrdiff_t>(i);
    const auto low = static_cast<std::uint8_t>(item.value & 0xFF), high = static_cast<std::uint8_t>(item.value >> 8);
    if (item.kind == ItemKind::kWord) {
      const std::uint8_t bytes[2] = {low, high};
      image.Write(item.address, bytes, 2);
    } else {
      image.Write(item.address + (item.kind == ItemKind::kHighByte ? 1 : 0), &low, 1);
    }
  }
  return image;
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const auto& line : lines)
    if (line.starts_with(start)) return true;
  return false;
}

}  // namespace

TEST(ListingSourceAgreement, SameInstructionSetAndEveryByteTheListingShows) {
  ASSERT_TRUE(tolvane::test::HaveGpasm()) << tolvane::test::kNoGputils;
  const fs::path headers = tolvane::test::GputilsHeaderDir();
  ASSERT_FALSE(headers.empty()) << tolvane::test::kNoGputils;
  TempDir tmp;

  std::vector<Image> images;
  const auto digests = tolvane::test::ReadCorpusDigests();
  for (const auto& image : tolvane::test::CorpusImages()) {
    bool known = false;
    const std::string part = tolvane::test::GpasmPart(image.device, known);
    const std::string name = image.hex.filename().string();
    images.push_back({name, image.hex, "", {}, part});
    const auto device = tolvane::test::DeviceToListWith(image, digests, headers);
    if (!device.name.empty())
      images.push_back({name, image.hex, device.name,
                        device.standIn ? std::vector<std::string>{"--standard"} : std::vector<std::string>{}, part});
  }
  // Its configuration sets XINST: with the device both are extended.
  const fs::path extended = fs::path(TOLVANE_TEST_DATA) / "source" / "extended_18f4550.hex";
  images.push_back({"extended_18f4550.hex", extended, "", {}, "p18f4550"});
  images.push_back({"extended_18f4550.hex", extended, "", {"--extended"}, "p18f4550"});
  images.push_back({"extended_18f4550.hex", extended, "18F4550", {}, "p18f4550"});
  for (const EdgeFile& edge : EdgeFiles()) {
    const fs::path hex = tmp.Write(edge.name, edge.text);
    const fs::path kept = fs::path(TOLVANE_TEST_DATA) / "edge" / edge.name;
    ASSERT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(tolvane::test::ReadFile(kept), edge.text) << kept << " is not the file written here";
    images.push_back({edge.name, hex, "", {}, "p18f8722"});
    images.push_back({edge.name, hex, "18F452", {}, "p18f452"});
  }

  std::size_t extendedSeen = 0, bytes = 0;
  for (std::size_t n = 0; n < images.size(); ++n) {
    const Image& image = images[n];
    std::string setArgs;
    for (const auto& a : image.setArgs) setArgs += " " + a;
    SCOPED_TRACE(image.name + (image.device.empty() ? " without a device" : " with " + image.device) + setArgs);

    Session d;
    if (!image.device.empty()) d.SelectDevice(headers.string() + "/", image.device);
    if (!image.setArgs.empty())
      d.SetInstructionSet(image.setArgs[0] == "--extended" ? tolvane::InstructionSetChoice::kExtended
                                                           : tolvane::InstructionSetChoice::kStandard);
    d.LoadHexFile(image.hex);
    std::string lost;
    const MemoryImage shown = ShownBytes(d, lost);
    EXPECT_EQ(lost, "");

    const fs::path source = tmp.path() / ("source" + std::to_string(n) + ".asm");
    std::vector<std::string> args = {image.hex.string(), "--source", "-o", source.string()};
    if (!image.device.empty()) args.insert(args.end(), {"--device", image.device, "--inc-dir", headers.string()});
    args.insert(args.end(), image.setArgs.begin(), image.setArgs.end());
    const auto cli = tolvane::test::RunCli(args);
    ASSERT_EQ(cli.status, 0) << cli.err;
    const std::vector<std::string> sourceLines = tolvane::ReadTextLines(source).ToStrings();

    const bool listingExtended =
        HasLineStarting(d.listing().ToStrings(), "; Decoded with the extended instruction set: ");
    EXPECT_EQ(HasLineStarting(sourceLines, "; Extended instruction set"), listingExtended);
    EXPECT_EQ(HasLineStarting(sourceLines, "; Standard instruction set"), !listingExtended);
    extendedSeen += listingExtended;

    const auto back = tolvane::test::Assemble(
        source, image.device.empty() ? std::vector<std::string>{"-p", image.gpasmPart} : std::vector<std::string>{});
    EXPECT_EQ(back.problem, "");
    if (back.problem.empty()) {
      EXPECT_EQ(tolvane::test::CompareImages(shown, back.image), "");
    }
    bytes += shown.ByteCount();
  }
  std::cout << "[ listing and source ] " << images.size() << " images, " << extendedSeen
            << " of them in the extended set, " << bytes << " bytes shown by the listing and given back by gpasm\n";
  EXPECT_GT(extendedSeen, 0u);
}
