// The listing pass: the header, then the walk over the image's items in file
// order with its sections, dumps and load-address warnings. The walk runs
// twice: once to find the branch targets and the places their labels go, then
// to write the lines with the labels in place.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hex/address_space.h"
#include "hex/image_items.h"
#include "output/listing/config_bits.h"
#include "output/listing/label_pass.h"
#include "output/listing/listing.h"
#include "output/listing/listing_printer.h"
#include "text/convert.h"

namespace tolvane {

namespace {

constexpr std::string_view kHeader[] = {
    ";",
    "; Disclaimer",
    "; This disassembler only handles the standard PIC 18F code (75 instructions)",
    "; (a next version might also handle the extended instructions).",
    ";",
    "; Please note that data residing in program memory can not be detected 100% accurately.",
    "; If a load address change of more than 16 bytes is detected a message will be inserted,",
    "; but this is no guarantee since compilers and programmers may behave in mysterious ways,",
    "; ...unknown to me. ;-)",
    "; ",
    "; If you find any TBLxxx statement, be sure that there will be data somewhere in program memory,",
    "; even if not declared. If you are lucky, a load address change will be detected.",
    ";",
};

constexpr std::string_view kNoDeviceHeader[] = {
    "; No device was selected.",
    "; This means no .inc file was read.",
    "; The names of the SFRs and SFR-bits are generic.",
    "; No attempt was made to figure out the configuration.",
};

// The pieces of a dump line for each byte value, for items written in
// upper-case hex digits: its eight binary digits, and its data-view column
// (" ; ", the value right-aligned in three, "  ; $", the two digits, then the
// character or blanks).
struct DumpPieces {
  char bits[256][8];
  char column[256][19];
};

constexpr DumpPieces kDumpPieces = [] {
  constexpr char kHex[] = "0123456789ABCDEF";
  DumpPieces p{};
  for (int v = 0; v < 256; ++v) {
    for (int b = 0; b < 8; ++b) p.bits[v][b] = (v >> (7 - b)) & 1 ? '1' : '0';
    char* c = p.column[v];
    const std::string_view head = " ; ", dollar = "  ; $", quote = " ; '", none = " ;    ";
    for (std::size_t i = 0; i < head.size(); ++i) c[i] = head[i];
    c[3] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
    c[4] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
    c[5] = static_cast<char>('0' + v % 10);
    for (std::size_t i = 0; i < dollar.size(); ++i) c[6 + i] = dollar[i];
    c[11] = kHex[v >> 4];
    c[12] = kHex[v & 15];
    if (v >= 32 && v <= 126) {
      for (std::size_t i = 0; i < quote.size(); ++i) c[13 + i] = quote[i];
      c[17] = static_cast<char>(v);
      c[18] = '\'';
    } else {
      for (std::size_t i = 0; i < none.size(); ++i) c[13 + i] = none[i];
    }
  }
  return p;
}();

// Appends the dump line of a code item: its digits, its bits, and in a data
// view the decimal, hex and character columns of each byte, the byte at the
// odd address first. A lone byte's missing half has neither bits nor column.
void AppendDumpLine(const ImageItem& item, bool dataView, TextLines& listing) {
  const DumpPieces& pieces = kDumpPieces;
  constexpr std::size_t kFull = 4 + 3 + 8 + 1 + 8 + 2 * 19;
  char* const buf = listing.Room(kFull);
  char* out = PutItemText(buf, item);
  std::memcpy(out, " : ", 3);
  out += 3;
  // The bytes in the order of the item's characters: a word's high byte,
  // then its low one; a lone byte where its text has it ("12..", "..12").
  int first = item.value >> 8, second = item.value & 0xFF;
  if (item.kind == ItemKind::kLowByte) first = item.value & 0xFF, second = -1;
  if (item.kind == ItemKind::kHighByte) first = -1;
  if (first >= 0) {
    std::memcpy(out, pieces.bits[first], 8);
    out += 8;
  }
  *out++ = ' ';
  if (second >= 0) {
    std::memcpy(out, pieces.bits[second], 8);
    out += 8;
  }
  if (dataView) {
    for (const int v : {first, second}) {
      if (v < 0) continue;
      std::memcpy(out, pieces.column[v], 19);
      out += 19;
    }
  }
  listing.EndLine(out);
}

void AppendWarningBlock(TextLines& out, std::int64_t prevPC, std::int64_t pc) {
  out.emplace_back(";");
  out.emplace_back("; Non-consecutive load address change detected (more than 16 bytes).");
  std::string moved = "; Load address changed from ";
  AppendDecimal(moved, prevPC);
  moved += "($";
  AppendHex(moved, static_cast<std::uint32_t>(prevPC), 4);
  moved += ") to ";
  AppendDecimal(moved, pc);
  moved += "($";
  AppendHex(moved, static_cast<std::uint32_t>(pc), 4);
  moved += ")";
  out.push_back(moved);
  out.emplace_back("; Next block may be data in program memory.");
  out.emplace_back("; If instructions look like nonsense or plain gibberish,");
  out.emplace_back("; look for branches, gotos and calls to other parts of program memory.");
  out.emplace_back("; If they occur, check if code is really suspect.");
  out.emplace_back(";");
  out.emplace_back("; I am afraid you are on your own now...;-)");
  out.emplace_back(";");
}

// A load address may move forward by this many bytes without a warning.
constexpr std::int64_t kMaxSilentLoadGap = 16;

// What the listing makes of the bytes at an address: program memory is code,
// everything else a section of its own (ID locations among the data).
enum class Region : std::uint8_t { kCode, kConfig, kEeprom, kData };

Region RegionOf(std::uint32_t address) {
  switch (AreaOf(address)) {
    case AddressArea::kProgram: return Region::kCode;
    case AddressArea::kConfig: return Region::kConfig;
    case AddressArea::kEeprom: return Region::kEeprom;
    default: return Region::kData;
  }
}

// The walk over the items: sections, load-address checks, instructions and
// the places where labels may go, told to a sink.
template <class Sink>
void Walk(const std::vector<ImageItem>& items, const MemoryImage& image, DecodeOptions options, Sink& sink) {
  // The label walk needs the words of every instruction but decodes only
  // branches, calls and jumps in full.
  constexpr bool kBranchesOnly = Sink::kBranchesOnly;
  std::int64_t pc = 0;
  Region region = Region::kCode;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ImageItem& item = items[i];
    switch (item.kind) {
      case ItemKind::kMarker:
        // An address record chooses the region of the records after it.
        if (item.type == RecordType::kExtendedLinear || item.type == RecordType::kExtendedSegment) {
          region = RegionOf(item.address);
          if (region != Region::kCode) sink.Heading(region, i);
        }
        break;
      case ItemKind::kRecord:
        if (region == Region::kCode) {
          const std::int64_t prevPC = pc;
          pc = item.address;
          if (pc - prevPC > kMaxSilentLoadGap) sink.LoadWarning(prevPC, pc);
          sink.Place(pc);
        } else {
          sink.SectionRecord(region, i, image.Records()[item.record].address);
        }
        break;
      default:
        if (region == Region::kCode) {
          if constexpr (kBranchesOnly) {
            // Most words are plain one-word instructions: only the next place matters.
            if (item.kind == ItemKind::kWord && IsPlainWord(item.value)) {
              pc = std::int64_t{item.address} + 2;
              sink.Place(pc);
              break;
            }
          } else {
            // Most lines are those of plain words and branches, written
            // without a choice by form.
            if (item.kind == ItemKind::kWord && sink.PlainWord(item, options, i)) {
              pc = std::int64_t{item.address} + 2;
              sink.Place(pc);
              break;
            }
          }
          const FetchedInstruction fetched = FetchInstruction(items, i, image, options, kBranchesOnly);
          sink.Instruction(fetched, i);
          i = fetched.last;
          pc = std::int64_t{item.address} + 2 * fetched.words;
          sink.Place(pc);
        } else {
          sink.SectionWord(region, item, i);
        }
        break;
    }
  }
}

// The first walk: the branch targets and the places labels may go.
struct LabelFinder {
  static constexpr bool kBranchesOnly = true;
  std::vector<CallEntry> calls;
  std::vector<std::int32_t> places;  // the address each carries
  void Heading(Region, std::size_t) {}
  void SectionRecord(Region, std::size_t, std::uint32_t) {}
  void SectionWord(Region, const ImageItem&, std::size_t) {}
  void LoadWarning(std::int64_t, std::int64_t) {}
  void Place(std::int64_t pc) { places.push_back(static_cast<std::int32_t>(pc)); }
  void Instruction(const FetchedInstruction& fetched, std::size_t) {
    if (const auto entry = ReferenceOf(fetched, fetched.first.address)) calls.push_back(*entry);
  }
};

// The second walk: the lines.
class LineWriter {
 public:
  static constexpr bool kBranchesOnly = false;
  LineWriter(TextLines& out, std::vector<ListingLineRef>* refs, const std::vector<CallEntry>& calls,
             const LabelPlacement& labels, ListingPrinter& printer, const DeviceData* configDevice,
             ListingSummary& summary, const Project& project)
      : out_(out),
        refs_(refs),
        calls_(calls),
        labels_(labels.labels),
        byAddress_(labels.byAddress),
        printer_(printer),
        configDevice_(configDevice),
        summary_(summary),
        project_(project) {}

  void Heading(Region region, std::size_t item) {
    out_.emplace_back();
    out_.emplace_back(region == Region::kConfig   ? "Configuration Bits"
                      : region == Region::kEeprom ? "EEProm Data"
                                                  : "Data in Program Memory");
    Refs(LineKind::kHeading, -1, static_cast<std::int64_t>(item), -1);
  }
  void SectionRecord(Region region, std::size_t item, std::uint32_t address) {
    if (region == Region::kConfig && configDevice_) return;
    char line[16] = {'@', ' '};
    out_.push_back(std::string_view(line, static_cast<std::size_t>(PutHex(line + 2, address, 8) - line)));
    Refs(LineKind::kAddress, -1, static_cast<std::int64_t>(item), -1);
  }
  void SectionWord(Region region, const ImageItem& word, std::size_t item) {
    summary_.words += word.kind == ItemKind::kWord;
    if (region == Region::kConfig && configDevice_) {
      // Each byte the item holds, the low one first.
      if (word.kind != ItemKind::kHighByte)
        DecodeConfigByte(word.address, static_cast<std::uint8_t>(word.value & 0xFF), *configDevice_, out_);
      if (word.kind == ItemKind::kWord)
        DecodeConfigByte(word.address + 1, static_cast<std::uint8_t>(word.value >> 8), *configDevice_, out_);
      if (word.kind == ItemKind::kHighByte)
        DecodeConfigByte(word.address + 1, static_cast<std::uint8_t>(word.value & 0xFF), *configDevice_, out_);
      Refs(LineKind::kConfig, word.address, static_cast<std::int64_t>(item), -1);
    } else {
      AppendDumpLine(word, region != Region::kConfig, out_);
      Refs(LineKind::kDump, word.address, static_cast<std::int64_t>(item), -1);
    }
    Flush();
  }
  void LoadWarning(std::int64_t prevPC, std::int64_t pc) {
    AppendWarningBlock(out_, prevPC, pc);
    ++summary_.warnings;
    Refs(LineKind::kWarning, -1, -1, -1);
  }
  // Hands the lines written so far to emit, and starts again, whenever they
  // hold kFlushChars characters (at the end of an item, where no line is
  // half written). Only without references.
  void FlushTo(const LineBlockSink* emit) { flush_ = emit; }
  static constexpr std::size_t kFlushChars = kListingBlockChars;

  // Called after every instruction: kept small, the label line apart.
  void Place(std::int64_t pc) {
    Flush();
    // Where the places come in address order, labels are placed by address.
    const auto at = byAddress_ ? static_cast<std::uint64_t>(pc) : std::uint64_t{nextPlace_};
    ++nextPlace_;
    if (at == nextLabelAt_) LabelLine();
  }
  bool PlainWord(const ImageItem& word, DecodeOptions options, std::size_t item) {
    std::int64_t target = -1;
    if (!printer_.PrintPlainWord(word.value, options, out_)) {
      target = printer_.PrintBranchWord(word.value, word.address, options, out_);
      if (target == ListingPrinter::kNoBranch) return false;
    }
    ++summary_.instructions;
    ++summary_.words;
    Refs(LineKind::kInstruction, word.address, static_cast<std::int64_t>(item), target);
    return true;
  }
  void Instruction(const FetchedInstruction& fetched, std::size_t item) {
    const PrintedLine printed = printer_.Print(fetched, fetched.first.address, out_);
    if (printed.instruction) ++summary_.instructions;
    // The words the instruction took from the items (a second word may come
    // from the image instead).
    summary_.words += std::size_t{fetched.first.kind == ItemKind::kWord} +
                      std::size_t{fetched.last != item && fetched.second.kind == ItemKind::kWord};
    Refs(LineKind::kInstruction, fetched.first.address, static_cast<std::int64_t>(item), printed.target);
  }

 private:
  [[gnu::noinline]] void LabelLine() {
    const CallEntry& entry = calls_[labels_[nextLabel_].entry];
    ++nextLabel_;
    nextLabelAt_ = nextLabel_ < labels_.size() ? labels_[nextLabel_].at : UINT64_MAX;
    out_.EndLine(PutNamedLabelLine(out_.Room(kNamedLabelLineRoom), entry, project_));
    ++summary_.labels;
    Refs(LineKind::kLabel, entry.target, -1, -1);
  }
  void Flush() {
    if (flush_ == nullptr || out_.chars().size() < kFlushChars) return;
    (*flush_)(out_);
    out_.clear();
  }
  // References for the lines appended since the last call.
  void Refs(LineKind kind, std::int64_t address, std::int64_t item, std::int64_t target) {
    if (refs_ == nullptr) return;
    const ListingLineRef ref{static_cast<std::int32_t>(address), static_cast<std::int32_t>(item),
                             static_cast<std::int32_t>(target), kind};
    for (std::size_t n = refs_->size(), lines = out_.size(); n < lines; ++n) refs_->push_back(ref);
  }

  TextLines& out_;
  std::vector<ListingLineRef>* refs_;
  const std::vector<CallEntry>& calls_;
  const std::vector<PlacedLabel>& labels_;
  bool byAddress_;
  ListingPrinter& printer_;
  const DeviceData* configDevice_;
  ListingSummary& summary_;
  const Project& project_;
  std::size_t nextPlace_ = 0;
  // The label to write next, and where it stands (beyond every place when none is left).
  std::size_t nextLabel_ = 0;
  std::uint64_t nextLabelAt_ = labels_.empty() ? UINT64_MAX : labels_[0].at;
  const LineBlockSink* flush_ = nullptr;
};

}  // namespace

// A label line with the reader's name of the place, behind the address the
// label line's comment shows.
char* PutNamedLabelLine(char* out, const CallEntry& entry, const Project& project) {
  char* end = PutLabelLine(out, entry);
  if (const std::string* name = project.LabelNameAt(static_cast<std::uint32_t>(entry.target));
      name && NameRefusal(*name).empty()) {
    *end++ = ' ';
    end = std::copy(name->begin(), name->end(), end);
  }
  return end;
}

ListingResult ListImage(const ListingInput& input, TextLines& listing, std::vector<ListingLineRef>* refs,
                        const LineBlockSink* emit) {
  static const std::vector<std::string> kNoBitNames;
  const std::size_t count = input.items.size();

  for (auto line : kHeader) listing.emplace_back(line);
  if (input.device) {
    listing.push_back("; The selected device is " + std::string(input.deviceName) + ".");
    listing.emplace_back("; The names of the SFRs and SFR-bits are taken from the .inc file.");
    listing.emplace_back("; Same for the configuration.");
  } else {
    for (auto line : kNoDeviceHeader) listing.emplace_back(line);
  }
  // The standard set leaves the header as it always was.
  if (input.set.extended) listing.push_back("; Decoded with the extended instruction set: " + input.set.reason + ".");
  listing.emplace_back(";");
  if (refs) refs->resize(listing.size());

  const DecodeOptions decodeOptions{input.set.extended};
  LabelFinder finder;
  finder.places.reserve(count);
  // About one word in ten branches, calls or jumps; the list grows beyond that.
  finder.calls.reserve(count / 8 + 16);
  Walk(input.items, input.image, decodeOptions, finder);
  SortCallList(finder.calls);
  const LabelPlacement labels = PlaceLabels(finder.calls, finder.places);

  // The table of labels by target, sized once for the highest.
  PlacedLabels placed;
  std::int64_t highest = -1;
  for (const PlacedLabel& label : labels.labels) highest = std::max(highest, finder.calls[label.entry].target);
  placed.Reserve(highest + 1);
  for (const PlacedLabel& label : labels.labels)
    placed.Add(finder.calls[label.entry].target, finder.calls[label.entry].opcode);

  // The printer's tables (some 50 KB) on the heap: the stack would be
  // faulted in for them page by page.
  const auto printer = std::make_unique<ListingPrinter>(
      ListingNames{input.sfr, input.device != nullptr, input.device ? input.device->bitNames : kNoBitNames}, &placed);
  ListingResult result;
  LineWriter writer(listing, refs, finder.calls, labels, *printer, input.device, result.summary, input.project);
  if (!refs) writer.FlushTo(emit);
  Walk(input.items, input.image, decodeOptions, writer);
  listing.push_back(";");
  if (refs) refs->emplace_back();
  result.calls = std::move(finder.calls);
  return result;
}

}  // namespace tolvane
