// The listing pass: the header, the walk over the word list with its sections,
// dumps and load-address warnings, the label pass and the finishing steps.
#include <algorithm>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/errors.h"
#include "listing/config_bits.h"
#include "listing/disassembler.h"
#include "listing/label_pass.h"
#include "listing/listing_printer.h"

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

// Writes the four binary digits of character `pos` (1-based) of item, or
// nothing when there is no such character or it is no hex digit.
char* PutNibbleBits(char* out, std::string_view item, std::size_t pos) {
  if (pos > item.size()) return out;
  const int v = HexDigitValue(item[pos - 1]);
  if (v < 0) return out;
  std::memcpy(out, Quartet(v).data(), 4);
  return out + 4;
}

char* Put(char* out, std::string_view s) {
  s.copy(out, s.size());
  return out + s.size();
}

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

// Appends the dump line of a word item: the item, its bits, and in a data view the
// decimal, hex and character columns of each byte (odd address first). Returns
// whether the line can read as a marker line: only an item that is no word of
// four hex digits starts it with something else than a digit.
bool AppendDumpLine(std::string_view item, bool dataView, TextLines& listing) {
  const ImageItem word = ItemOf(item);
  if (word.kind == ItemKind::kWord && word.upperDigits) {
    const DumpPieces& pieces = kDumpPieces;
    const int hi = word.value >> 8, lo = word.value & 0xFF;
    constexpr std::size_t kFull = 4 + 3 + 8 + 1 + 8 + 2 * 19;
    char* const buf = listing.Room(kFull);
    std::memcpy(buf, item.data(), 4);
    std::memcpy(buf + 4, " : ", 3);
    std::memcpy(buf + 7, pieces.bits[hi], 8);
    buf[15] = ' ';
    std::memcpy(buf + 16, pieces.bits[lo], 8);
    std::size_t n = 24;
    if (dataView) {
      std::memcpy(buf + 24, pieces.column[hi], 19);
      std::memcpy(buf + 43, pieces.column[lo], 19);
      n = kFull;
    }
    listing.EndLine(buf + n);
    return false;
  }
  // Item, " : ", 16 bits and a blank, two columns of at most 21 characters.
  char* out = Put(listing.Room(item.size() + 64), item);
  out = Put(out, " : ");
  out = PutNibbleBits(out, item, 1);
  out = PutNibbleBits(out, item, 2);
  *out++ = ' ';
  out = PutNibbleBits(out, item, 3);
  out = PutNibbleBits(out, item, 4);
  if (dataView) {
    for (std::size_t pos : {std::size_t{1}, std::size_t{3}}) {
      const std::string_view byte = Copy(item, pos, 2);
      if (byte.empty() || byte == "..") continue;  // the missing half of a lone byte
      const int hi = HexDigitValue(byte[0]), lo = byte.size() == 2 ? HexDigitValue(byte[1]) : 0;
      // At most two hex digits: 0 to 255. Other characters raise the error.
      const int v = hi >= 0 && lo >= 0 ? (byte.size() == 2 ? hi * 16 + lo : hi) : HexToInt(byte);
      out = Put(out, " ; ");
      *out++ = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
      *out++ = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
      *out++ = static_cast<char>('0' + v % 10);
      out = Put(out, "  ; $");
      out = Put(out, byte);
      if (v >= 32 && v <= 126) {
        out = Put(out, " ; '");
        *out++ = static_cast<char>(v);
        *out++ = '\'';
      } else {
        out = Put(out, " ;    ");
      }
    }
  }
  listing.EndLine(out);
  return true;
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

char FirstChar(std::string_view s) { return s.empty() ? '\0' : s[0]; }

// The key of the marker that carries `value`: the first six of its digits, as
// the label pass reads them from a marker line.
std::int32_t MarkerKeyOf(std::int64_t value) {
  if (value < 0) return -1;
  while (value >= 1000000) value /= 10;
  return static_cast<std::int32_t>(value);
}

// The hex value of a text of one to eight hex digits, or -1.
std::int64_t HexValueOr(std::string_view s) {
  const auto v = HexDigitsValue(s);
  return v ? std::int64_t{*v} : -1;
}

// The walk's "PC:" and "_addr_" marker lines are kept beside the listing
// instead of in it: a marker stands right before the listing line at index
// `pos` (after every line before that one).
struct Markers {
  std::vector<std::uint32_t> pos;
  std::vector<LabelPlace> places;
  // Lines of the listing that read as marker lines themselves: a dump of an
  // item such as "PC:2" makes one. Only dump and configuration lines can;
  // every instruction line starts with a TAB.
  std::vector<std::uint32_t> markerLike;
  void Add(std::size_t at, std::int64_t value) {
    pos.push_back(static_cast<std::uint32_t>(at));
    places.push_back({value >= 0 && value < 1000000 ? static_cast<std::int32_t>(value) : MarkerKeyOf(value), -1});
  }
  // Notes the lines from `from` on that read as marker lines.
  void NoteMarkerLike(const TextLines& listing, std::size_t from) {
    for (std::size_t i = from; i < listing.size(); ++i) {
      const std::string_view line = listing[i];
      if (!line.empty() && (line[0] == 'P' || line[0] == '_') && IsMarkerLine(line))
        markerLike.push_back(static_cast<std::uint32_t>(i));
    }
  }
};

// The label pass over the walk's markers and the listing's own marker-like
// lines (normally none) in listing order, then the finishing steps: marker
// lines go, label lines go in, the closing ";" is appended. The references
// follow their lines.
void PlaceLabelsAndFinish(const std::vector<CallEntry>& calls, TextLines& listing,
                          std::vector<ListingLineRef>& refs, Markers& markers) {
  const std::vector<std::uint32_t>& markerLike = markers.markerLike;
  // Both kinds of place in one sequence: ref >= 0 is a marker, ref < 0 the line ~ref.
  std::vector<LabelPlace> merged;
  std::vector<std::int32_t> mergedRef;
  std::vector<LabelPlace>* places = &markers.places;
  if (!markerLike.empty()) {
    merged.reserve(markers.pos.size() + markerLike.size());
    std::size_t m = 0;
    for (const std::uint32_t line : markerLike) {
      for (; m < markers.pos.size() && markers.pos[m] <= line; ++m) {
        merged.push_back(markers.places[m]);
        mergedRef.push_back(static_cast<std::int32_t>(m));
      }
      merged.push_back({MarkerKey(listing[line]), -1});
      mergedRef.push_back(~static_cast<std::int32_t>(line));
    }
    for (; m < markers.pos.size(); ++m) {
      merged.push_back(markers.places[m]);
      mergedRef.push_back(static_cast<std::int32_t>(m));
    }
    places = &merged;
  }
  PlaceLabels(calls, *places);

  // Labels of the places, in listing order, with the line each goes before
  // (a marker-like line that gets a label is replaced by it).
  struct Label {
    std::uint32_t before;
    std::int32_t entry;
  };
  std::vector<Label> labels;
  std::vector<std::uint32_t> dropped;  // marker-like lines, all of which go
  for (std::size_t p = 0; p < places->size(); ++p) {
    const std::int32_t entry = (*places)[p].label;
    const std::int32_t ref = places == &merged ? mergedRef[p] : static_cast<std::int32_t>(p);
    if (ref < 0) dropped.push_back(static_cast<std::uint32_t>(~ref));
    if (entry < 0) continue;
    labels.push_back({ref >= 0 ? markers.pos[static_cast<std::size_t>(ref)]
                               : static_cast<std::uint32_t>(~ref),
                      entry});
  }

  // The references follow their lines when there are any.
  const bool withRefs = refs.size() == listing.size();
  if (!dropped.empty()) {
    // Marker-like lines are rare (only dumps of odd items make them): the
    // listing is built anew without them.
    TextLines kept;
    std::vector<ListingLineRef> keptRefs;
    kept.reserve(listing.size(), listing.chars().size());
    std::size_t d = 0, l = 0;
    for (std::size_t r = 0; r < listing.size(); ++r) {
      for (; l < labels.size() && labels[l].before == r; ++l) labels[l].before = static_cast<std::uint32_t>(kept.size());
      if (d < dropped.size() && dropped[d] == r) {
        ++d;
        continue;
      }
      kept.push_back(listing[r]);
      if (withRefs) keptRefs.push_back(refs[r]);
    }
    for (; l < labels.size(); ++l) labels[l].before = static_cast<std::uint32_t>(kept.size());
    listing = std::move(kept);
    refs = std::move(keptRefs);
  }

  // The label lines go in where their markers stood, every line moving once.
  std::vector<std::uint32_t> before;
  std::vector<std::uint32_t> textEnds;
  std::string labelText;
  before.reserve(labels.size());
  textEnds.reserve(labels.size());
  labelText.reserve(labels.size() * 24);
  for (const Label& label : labels) {
    before.push_back(label.before);
    AppendLabelLine(labelText, calls[static_cast<std::size_t>(label.entry)]);
    textEnds.push_back(static_cast<std::uint32_t>(labelText.size()));
  }
  std::vector<std::string_view> texts;
  texts.reserve(labels.size());
  for (std::size_t j = 0; j < textEnds.size(); ++j) {
    const std::uint32_t from = j == 0 ? 0 : textEnds[j - 1];
    texts.emplace_back(labelText.data() + from, textEnds[j] - from);
  }
  listing.insert_before(before, texts);
  if (withRefs && !labels.empty()) {
    const std::size_t n = refs.size();
    refs.resize(n + labels.size());
    std::size_t lineEnd = n, shift = labels.size();
    for (std::size_t j = labels.size(); j-- > 0;) {
      const std::size_t b = labels[j].before;
      std::copy_backward(refs.begin() + static_cast<std::ptrdiff_t>(b),
                         refs.begin() + static_cast<std::ptrdiff_t>(lineEnd),
                         refs.begin() + static_cast<std::ptrdiff_t>(lineEnd + shift));
      --shift;
      refs[b + shift] = {static_cast<std::int32_t>(calls[static_cast<std::size_t>(labels[j].entry)].target), -1, -1,
                         LineKind::kLabel};
      lineEnd = b;
    }
  }
  listing.push_back(";");
  if (withRefs) refs.emplace_back();
}

}  // namespace

void Disassembler::BuildListing() {
  ClearFile(FilePart::Listing);
  // The configuration address digits of the last "_" item of a section, made
  // into text only when a configuration word is decoded.
  std::string_view configHigh, configLow;
  std::string configAddrText;
  bool configAddrStale = false;

  const std::size_t count = slWords.size();
  // One line for most words, room for label lines, the header and the
  // closing line; a dump line of a data view, the longest kind, has 62
  // characters. What is reserved and not written takes no memory.
  slListing.reserve(count + count / 4 + 32, count * 64 + 4096);
  if (keepLineRefs) lineRefs.reserve(count + count / 4 + 32);

  for (auto line : kHeader) slListing.emplace_back(line);
  if (DeviceSelected) {
    slListing.push_back("; The selected device is " + Device + ".");
    slListing.emplace_back("; The names of the SFRs and SFR-bits are taken from the .inc file.");
    slListing.emplace_back("; Same for the configuration.");
  } else {
    for (auto line : kNoDeviceHeader) slListing.emplace_back(line);
  }
  usedSet = DecideInstructionSet(instructionSet, DeviceSelected ? &device : nullptr,
                                 [&](std::uint32_t a) { return ByteInWordList(slWords, a); });
  // The standard set leaves the header as it always was.
  if (usedSet.extended)
    slListing.push_back("; Decoded with the extended instruction set: " + usedSet.reason + ".");
  slListing.emplace_back(";");
  if (keepLineRefs) lineRefs.resize(slListing.size());
  // References for the lines appended since the last call.
  std::vector<ListingLineRef>* const refs = keepLineRefs ? &lineRefs : nullptr;
  const auto refLines = [refs, this](LineKind kind, std::int64_t address, std::int64_t item,
                                     std::int64_t target) {
    if (refs == nullptr) return;
    const ListingLineRef ref{static_cast<std::int32_t>(address), static_cast<std::int32_t>(item),
                             static_cast<std::int32_t>(target), kind};
    // Nearly always one line, with room reserved.
    for (std::size_t n = refs->size(), lines = slListing.size(); n < lines; ++n) refs->push_back(ref);
  };

  Markers markers;
  markers.pos.reserve(count);
  markers.places.reserve(count);
  // About one word in ten branches, calls or jumps; the list grows beyond that.
  lbCall.reserve(count / 8 + 16);

  ListingPrinter printer({lbSFR, DeviceSelected, device.slBitNames});
  const DecodeOptions decodeOptions{usedSet.extended};
  std::int64_t pc = 0;
  std::size_t wi = 0;
  std::size_t faultItem = 0;  // the item a conversion error is about
  try {
    while (wi < count) {
      faultItem = wi;
      bool inSection = false, dataView = false, configSection = false;
      std::string_view sectionValue;
      const std::string_view text = slWords.items[wi];
      const char first = FirstChar(text);

      if (first == '>' && text.starts_with(">>04")) {
        sectionValue = Copy(text, 6, 8);
        if (sectionValue == "00300000") {
          slListing.emplace_back();
          slListing.emplace_back("Configuration Bits");
          configSection = inSection = true;
        } else if (sectionValue == "00F00000") {
          slListing.emplace_back();
          slListing.emplace_back("EEProm Data");
          dataView = inSection = true;
        } else if (sectionValue != "00000000") {
          slListing.emplace_back();
          slListing.emplace_back("Data in Program Memory");
          dataView = inSection = true;
        }
        refLines(LineKind::kHeading, -1, static_cast<std::int64_t>(wi), -1);
      }

      if (inSection) {
        const bool configDecoded = configSection && DeviceSelected;
        const std::int64_t sectionBase = HexValueOr(Copy(sectionValue, 1, 4));
        std::int64_t address = -1;  // of the next dump word
        bool listEnded = false;
        for (;;) {
          if (wi + 1 == count) {
            listEnded = true;
            break;
          }
          faultItem = ++wi;
          const std::string_view item = slWords.items[wi];
          const char c = FirstChar(item);
          if (c == '>') break;  // handled again outside the section
          if (c == '@') continue;
          if (c == '_') {
            const std::string_view addr = Copy(item, 15, 4);
            if (!configDecoded) {
              std::string line = "@ ";
              line += Copy(sectionValue, 1, 4);
              line += addr;
              slListing.push_back(line);
              refLines(LineKind::kAddress, -1, static_cast<std::int64_t>(wi), -1);
            }
            configHigh = Copy(sectionValue, 3, 2);
            configLow = addr;
            configAddrStale = true;
            const std::int64_t low = HexValueOr(addr);
            address = sectionBase >= 0 && low >= 0 ? sectionBase << 16 | low : -1;
            continue;
          }
          const std::size_t firstLine = slListing.size();
          bool markerLike = true;
          if (configDecoded) {
            if (configAddrStale) {
              configAddrText = UpperCase(std::string(configHigh) + std::string(configLow));
              configAddrStale = false;
            }
            DecodeConfigItem(item, configAddrText, device, slListing);
          } else {
            markerLike = AppendDumpLine(item, dataView, slListing);
          }
          if (markerLike) markers.NoteMarkerLike(slListing, firstLine);
          refLines(configDecoded ? LineKind::kConfig : LineKind::kDump, address,
                   static_cast<std::int64_t>(wi), -1);
          if (address >= 0) address += 2;
        }
        if (listEnded) break;
        continue;  // the marker that ended the section starts the next iteration
      }

      if (first == '_') {
        const ImageItem cur = ItemOf(text);
        if (cur.number < 0) {
          const std::string digits(Copy(cur.text, 6, 6));
          throw ConversionError(digits, "'" + digits + "' is not a decimal number");
        }
        const std::int64_t prevPC = pc;
        pc = cur.number;
        if (pc - prevPC > kMaxSilentLoadGap) {
          AppendWarningBlock(slListing, prevPC, pc);
          refLines(LineKind::kWarning, -1, -1, -1);
        }
        markers.Add(slListing.size(), pc);  // the "_addr_" marker
      } else if (first != '>' && first != '@') {
        const CodeStep step = ListCodeWord(slWords, wi, pc, decodeOptions, printer, slListing, lbCall);
        refLines(LineKind::kInstruction, pc, static_cast<std::int64_t>(wi), step.target);
        wi = step.last;
        pc += 2 * step.words;
        markers.Add(slListing.size(), pc);  // the "PC:" marker
      }
      ++wi;
    }
  } catch (const ConversionError& e) {
    // A half-built listing is never shown.
    const std::size_t line = faultItem < slWords.lines.size() ? slWords.lines[faultItem] : 0;
    ClearFile(FilePart::Listing);
    throw InputError(e.what(), line);
  } catch (const InputError&) {
    ClearFile(FilePart::Listing);
    throw;
  }

  SortCallList(lbCall);
  PlaceLabelsAndFinish(lbCall, slListing, lineRefs, markers);
}

}  // namespace tolvane
