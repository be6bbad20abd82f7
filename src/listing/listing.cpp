// The listing pass: the header, the walk over the word list with its sections,
// dumps and load-address warnings, the label pass and the finishing steps.
#include <charconv>
#include <cstring>
#include <cstddef>
#include <string>
#include <string_view>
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

std::string MarkerLine(std::string_view prefix, int value) {
  std::string s(prefix);
  AppendDecimal(s, value);
  return s;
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
  // One line and one marker for most words, plus the header and the closing line.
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
        slListing.push_back(MarkerLine(kAddrMarker, walk.PC));
      } else if (c != '>' && c != '@') {
        decoder.SplitWord();
        const int group = BinToInt(decode.Nib3);
        if (group >= 0 && group <= 15) decoder.DecodeGroup(group);
        walk.PC += 2;
        slListing.push_back(MarkerLine(kPcMarker, walk.PC));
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

  PlaceLabels();
  FinishListing();
}

void Disassembler::PlaceLabels() {
  const std::vector<std::string>& entries = lbCall.Items();
  if (entries.empty()) return;

  // The address of each marker line (-1 for other lines), and for every
  // address the last line that carries it. A target whose last marker lies
  // before the search start is not there, so no search ever runs to the end of
  // the listing in vain.
  std::vector<int> keys(slListing.size());
  std::vector<int> lastMarker;
  for (std::size_t i = 0; i < slListing.size(); ++i) {
    const int key = MarkerKey(slListing[i]);
    keys[i] = key;
    if (key < 0) continue;
    if (static_cast<std::size_t>(key) >= lastMarker.size())
      lastMarker.resize(static_cast<std::size_t>(key) + 1, -1);
    lastMarker[static_cast<std::size_t>(key)] = static_cast<int>(i);
  }

  std::string_view lastTarget;
  std::size_t searchStart = 0;
  for (const std::string& entry : entries) {
    const std::string_view t = Copy(entry, 1, 6);
    if (t == lastTarget) continue;  // only the first entry of a target places a label
    lastTarget = t;
    const int target = DigitsValue(t);
    if (target < 0 || static_cast<std::size_t>(target) >= lastMarker.size()) continue;
    const int last = lastMarker[static_cast<std::size_t>(target)];
    if (last < 0 || static_cast<std::size_t>(last) < searchStart) continue;
    for (std::size_t i = searchStart; i <= static_cast<std::size_t>(last); ++i) {
      if (keys[i] != target) continue;
      std::string label = "L_";
      label += t;
      label += '_';
      label += Copy(entry, 8, 99);
      slListing[i] = std::move(label);
      keys[i] = -1;
      searchStart = i;
      break;
    }
  }
}

void Disassembler::FinishListing() {
  std::erase_if(slListing, [](const std::string& line) { return IsMarkerLine(line); });
  slListing.emplace_back(";");
}

}  // namespace tolvane
