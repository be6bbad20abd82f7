// The listing pass: the header, the walk over the word list with its sections,
// dumps and load-address warnings, the label pass and the finishing steps.
#include <charconv>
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

constexpr std::string_view kPcMarker = "PC:";
constexpr std::string_view kAddrMarker = "_addr_";

// A load address may move forward by this many bytes without a warning.
constexpr int kMaxSilentLoadGap = 16;

void AppendDecimal(std::string& s, long long v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, res.ptr);
}

// v in upper-case hex digits, at least four of them.
std::string Hex4(long long v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string digits(buf, res.ptr);
  for (char& c : digits)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

char FirstChar(std::string_view s) { return s.empty() ? '\0' : s[0]; }

// The value of a text of decimal digits, or -1 when it is empty or holds any
// other character. At most six digits are ever passed.
int DigitsValue(std::string_view s) {
  if (s.empty()) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The address a marker line carries as the label pass reads it (up to six
// digits after "PC:" or "_addr_"), or -1 for any other line.
int MarkerKey(std::string_view line) {
  std::size_t from;
  if (line.starts_with(kPcMarker))
    from = kPcMarker.size();
  else if (line.starts_with(kAddrMarker))
    from = kAddrMarker.size();
  else
    return -1;
  return DigitsValue(line.substr(from, 6));
}

bool IsMarkerLine(std::string_view line) {
  return line.starts_with(kPcMarker) || line.starts_with(kAddrMarker);
}

// The walk keeps its "PC:" and "_addr_" marker lines beside the listing
// instead of in it: a marker stands right before the listing line at index
// `pos` (after every line before that one), and `key` is what the label pass
// reads from its text (MarkerKey), -1 once a label has replaced it.
struct Marker {
  std::uint32_t pos;
  std::int32_t key;
};

// Label lines that replace markers, each with the index of its marker, in
// listing order.
using MarkerLabels = std::vector<std::pair<std::uint32_t, std::string>>;

// MarkerKey of the marker line that carries `value`: its first six digits.
std::int32_t MarkerKeyOf(int value) {
  if (value < 0) return -1;
  while (value >= 1000000) value /= 10;
  return value;
}

// The lines of a listing that read as marker lines. The walk's markers are
// kept apart, so normally there are none; any there are take part in the label
// pass and the finishing steps like the walk's markers.
std::vector<std::uint32_t> MarkerLikeLines(const std::vector<std::string>& listing) {
  std::vector<std::uint32_t> found;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const std::string& line = listing[i];
    if (!line.empty() && (line[0] == 'P' || line[0] == '_') && IsMarkerLine(line))
      found.push_back(static_cast<std::uint32_t>(i));
  }
  return found;
}

// The label pass over the places a label can go, 0 to count-1 in listing
// order: keyAt(i) is the address place i carries (-1 for none) and replace(i,
// text) puts a label line there (after which place i carries none). The first
// entry of each target in call-list order places its label at the first place
// at or after the last label placed that carries the target's address.
template <class KeyAt, class Replace>
void PlaceLabelsAt(const std::vector<std::string>& entries, std::size_t count, KeyAt keyAt,
                   Replace replace) {
  if (entries.empty()) return;
  // For every address, the last place that carries it. A target whose last
  // place lies before the search start is not there, so no search ever runs
  // to the end of the listing in vain.
  std::vector<std::int32_t> lastPlace;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t key = keyAt(i);
    if (key < 0) continue;
    if (static_cast<std::size_t>(key) >= lastPlace.size())
      lastPlace.resize(static_cast<std::size_t>(key) + 1, -1);
    lastPlace[static_cast<std::size_t>(key)] = static_cast<std::int32_t>(i);
  }

  std::string_view lastTarget;
  std::size_t searchStart = 0;
  for (const std::string& entry : entries) {
    const std::string_view t = Copy(entry, 1, 6);
    if (t == lastTarget) continue;  // only the first entry of a target places a label
    lastTarget = t;
    const int target = DigitsValue(t);
    if (target < 0 || static_cast<std::size_t>(target) >= lastPlace.size()) continue;
    const std::int32_t last = lastPlace[static_cast<std::size_t>(target)];
    if (last < 0 || static_cast<std::size_t>(last) < searchStart) continue;
    for (std::size_t i = searchStart; i <= static_cast<std::size_t>(last); ++i) {
      if (keyAt(i) != target) continue;
      std::string label = "L_";
      label += t;
      label += '_';
      label += Copy(entry, 8, 99);
      replace(i, std::move(label));
      searchStart = i;
      break;
    }
  }
}

// Places the labels on the walk's markers and on the listing's marker-like
// lines (markerLike), taken together in listing order. A listing line that
// gets a label is replaced at once; a marker's label goes to `labels`.
void ResolveLabels(const std::vector<std::string>& entries, std::vector<std::string>& listing,
                   const std::vector<std::uint32_t>& markerLike, std::vector<Marker>& markers,
                   MarkerLabels& labels) {
  auto labelMarker = [&](std::size_t m, std::string text) {
    markers[m].key = -1;
    labels.emplace_back(static_cast<std::uint32_t>(m), std::move(text));
  };
  if (markerLike.empty()) {
    PlaceLabelsAt(
        entries, markers.size(), [&](std::size_t i) { return markers[i].key; }, labelMarker);
    return;
  }
  // Both kinds in one sequence: ref >= 0 is a marker, ref < 0 the line ~ref.
  struct Place {
    std::int32_t key;
    std::int32_t ref;
  };
  std::vector<Place> places;
  places.reserve(markers.size() + markerLike.size());
  std::size_t m = 0;
  for (const std::uint32_t line : markerLike) {
    for (; m < markers.size() && markers[m].pos <= line; ++m)
      places.push_back({markers[m].key, static_cast<std::int32_t>(m)});
    places.push_back({MarkerKey(listing[line]), ~static_cast<std::int32_t>(line)});
  }
  for (; m < markers.size(); ++m) places.push_back({markers[m].key, static_cast<std::int32_t>(m)});
  PlaceLabelsAt(
      entries, places.size(), [&](std::size_t i) { return places[i].key; },
      [&](std::size_t i, std::string text) {
        Place& p = places[i];
        p.key = -1;
        if (p.ref >= 0)
          labelMarker(static_cast<std::size_t>(p.ref), std::move(text));
        else
          listing[static_cast<std::size_t>(~p.ref)] = std::move(text);
      });
}

// The finishing steps in one pass each: the listing's marker-like lines that
// are still marker lines go, the label lines of the walk's markers go in at
// their markers' places, and the closing ";" is appended.
void Finish(std::vector<std::string>& listing, const std::vector<std::uint32_t>& markerLike,
            std::vector<Marker>& markers, MarkerLabels& labels) {
  std::vector<std::uint32_t> drop;
  for (const std::uint32_t line : markerLike)
    if (IsMarkerLine(listing[line])) drop.push_back(line);
  if (!drop.empty()) {
    std::size_t w = 0, d = 0, m = 0;
    for (std::size_t r = 0; r < listing.size(); ++r) {
      for (; m < markers.size() && markers[m].pos <= r; ++m)
        markers[m].pos = static_cast<std::uint32_t>(w);
      if (d < drop.size() && drop[d] == r) {
        ++d;
        continue;
      }
      if (w != r) listing[w] = std::move(listing[r]);
      ++w;
    }
    for (; m < markers.size(); ++m) markers[m].pos = static_cast<std::uint32_t>(w);
    listing.resize(w);
  }

  // Labels in from the end, so that every line moves once.
  const std::size_t n = listing.size();
  listing.reserve(n + labels.size() + 1);
  listing.resize(n + labels.size());
  std::size_t w = listing.size(), r = n;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    const std::uint32_t pos = markers[it->first].pos;
    while (r > pos) listing[--w] = std::move(listing[--r]);
    listing[--w] = std::move(it->second);
  }
  listing.emplace_back(";");
}

// Value of a hex digit (either case), or -1.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Writes the four binary digits of character `pos` (1-based) of item, or
// nothing when there is no such character or it is no hex digit.
char* PutNibbleBits(char* out, std::string_view item, std::size_t pos) {
  if (pos > item.size()) return out;
  const int v = HexDigitValue(item[pos - 1]);
  if (v < 0) return out;
  static constexpr char kBits[] = "0000000100100011010001010110011110001001101010111100110111101111";
  std::memcpy(out, kBits + 4 * v, 4);
  return out + 4;
}

char* Put(char* out, std::string_view s) {
  s.copy(out, s.size());
  return out + s.size();
}

// The dump line of a word item: the item, its bits, and in a data view the
// decimal, hex and character columns of each byte (odd address first).
std::string DumpLine(std::string_view item, bool dataView) {
  // Item, " : ", 16 bits and a blank, two columns of at most 21 characters.
  std::string line(item.size() + 64, '\0');
  char* const start = line.data();
  char* out = Put(start, item);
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
      const int v = HexToInt(byte);                 // at most two hex digits: 0 to 255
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
  line.resize(static_cast<std::size_t>(out - start));
  return line;
}

void AppendWarningBlock(std::vector<std::string>& out, int prevPC, int pc) {
  out.emplace_back(";");
  out.emplace_back("; Non-consecutive load address change detected (more than 16 bytes).");
  std::string moved = "; Load address changed from ";
  AppendDecimal(moved, prevPC);
  moved += "($" + Hex4(prevPC) + ") to ";
  AppendDecimal(moved, pc);
  moved += "($" + Hex4(pc) + ")";
  out.push_back(std::move(moved));
  out.emplace_back("; Next block may be data in program memory.");
  out.emplace_back("; If instructions look like nonsense or plain gibberish,");
  out.emplace_back("; look for branches, gotos and calls to other parts of program memory.");
  out.emplace_back("; If they occur, check if code is really suspect.");
  out.emplace_back(";");
  out.emplace_back("; I am afraid you are on your own now...;-)");
  out.emplace_back(";");
}

}  // namespace

void Disassembler::BuildListing() {
  slListing.clear();
  lbCall.Clear();
  walk = WalkState{};
  std::string configAddrText;

  const std::vector<std::string>& items = slWords.items;
  const int count = static_cast<int>(items.size());
  // One line for most words, room for as many label lines, the header and the
  // closing line.
  slListing.reserve(static_cast<std::size_t>(count) * 2 + 32);

  for (auto line : kHeader) slListing.emplace_back(line);
  if (DeviceSelected) {
    slListing.push_back("; The selected device is " + Device + ".");
    slListing.emplace_back("; The names of the SFRs and SFR-bits are taken from the .inc file.");
    slListing.emplace_back("; Same for the configuration.");
  } else {
    for (auto line : kNoDeviceHeader) slListing.emplace_back(line);
  }
  slListing.emplace_back(";");

  std::vector<Marker> markers;
  markers.reserve(static_cast<std::size_t>(count));
  auto addMarker = [&](int value) {
    markers.push_back({static_cast<std::uint32_t>(slListing.size()), MarkerKeyOf(value)});
  };

  Decoder decoder(DecoderContext{items, slListing, lbCall, lbSFR, device.slBitNames,
                                 DeviceSelected, walk, decode});
  int& wi = walk.WordIndex;
  try {
    while (wi < count) {
      bool inSection = false, dataView = false, configSection = false;
      std::string_view sectionValue;
      decode.CurWord = items[wi];
      const std::string& cur = items[wi];

      if (cur.starts_with(">>04")) {
        sectionValue = Copy(cur, 6, 8);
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
      }

      if (inSection) {
        const bool configDecoded = configSection && DeviceSelected;
        bool listEnded = false;
        for (;;) {
          if (wi == count - 1) {
            listEnded = true;
            break;
          }
          ++wi;
          decode.CurWord = items[wi];
          const std::string& item = items[wi];
          const char c = FirstChar(item);
          if (c == '>') break;  // handled again outside the section
          if (c == '@') continue;
          if (c == '_') {
            const std::string_view addr = Copy(item, 15, 4);
            if (!configDecoded) {
              std::string line = "@ ";
              line += Copy(sectionValue, 1, 4);
              line += addr;
              slListing.push_back(std::move(line));
            }
            configAddrText = UpperCase(std::string(Copy(sectionValue, 3, 2)) + std::string(addr));
            continue;
          }
          if (configDecoded)
            DecodeConfigItem(item, configAddrText, device, slListing);
          else
            slListing.push_back(DumpLine(item, dataView));
        }
        if (listEnded) break;
        continue;  // the marker that ended the section starts the next iteration
      }

      const char c = FirstChar(cur);
      if (c == '_') {
        const std::string_view digits = Copy(cur, 6, 6);
        const int addr = DigitsValue(digits);
        if (addr < 0)
          throw ConversionError(std::string(digits),
                                "'" + std::string(digits) + "' is not a decimal number");
        walk.PrevPC = walk.PC;
        walk.PC = addr;
        if (walk.PC - walk.PrevPC > kMaxSilentLoadGap)
          AppendWarningBlock(slListing, walk.PrevPC, walk.PC);
        addMarker(walk.PC);  // the "_addr_" marker
      } else if (c != '>' && c != '@') {
        decoder.SplitWord();
        const int group = BinToInt(decode.Nib3);
        if (group >= 0 && group <= 15) decoder.DecodeGroup(group);
        walk.PC += 2;
        addMarker(walk.PC);  // the "PC:" marker
      }
      ++wi;
    }
  } catch (const ConversionError& e) {
    // A half-built listing is never shown.
    const std::size_t line =
        wi >= 0 && static_cast<std::size_t>(wi) < slWords.lines.size() ? slWords.lines[wi] : 0;
    slListing.clear();
    throw InputError(e.what(), line);
  }

  const std::vector<std::uint32_t> markerLike = MarkerLikeLines(slListing);
  MarkerLabels labels;
  ResolveLabels(lbCall.Items(), slListing, markerLike, markers, labels);
  Finish(slListing, markerLike, markers, labels);
}

// The label pass and the finishing steps on a listing that holds its marker
// lines itself.
void Disassembler::PlaceLabels() {
  std::vector<Marker> none;
  MarkerLabels labels;
  ResolveLabels(lbCall.Items(), slListing, MarkerLikeLines(slListing), none, labels);
}

void Disassembler::FinishListing() {
  std::vector<Marker> none;
  MarkerLabels labels;
  Finish(slListing, MarkerLikeLines(slListing), none, labels);
}

}  // namespace tolvane
