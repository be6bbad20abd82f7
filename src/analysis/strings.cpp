#include "analysis/strings.h"

#include <algorithm>

#include "hex/address_space.h"

namespace tolvane {

namespace {

constexpr std::uint8_t kStringDescriptor = 0x03;  // bDescriptorType of a USB string descriptor

bool IsAsciiChar(std::uint8_t b) { return (b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r'; }

// A character of a descriptor's text.
bool IsTextUnit(std::uint16_t u) {
  return (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF) || (u >= 0x2010 && u <= 0x2026) || u == 0x2122;
}

// A character of UTF-16LE text without a header: printable Latin-1 but for
// U+00FF (the word 0x00FF is RESET, and erased bytes meet NULs as it).
bool IsPlainUnit(std::uint16_t u) { return (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFE); }

bool IsLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether characters without a header that tells their length look like
// text: an ASCII letter among them, not one character over and over, not
// eight or more in rising order (a table of values), and (of bytes) not a
// column of one byte in every high byte of their words, as
// a run of one instruction with different operands has.
template <class Char>
bool LooksLikeText(const Char* chars, std::size_t n, bool firstIsLow) {
  if (n == 0 || std::none_of(chars, chars + n, [](Char c) { return IsLetter(c); })) return false;
  if (std::all_of(chars, chars + n, [&](Char c) { return c == chars[0]; })) return false;
  if (n >= 8 && std::is_sorted(chars, chars + n)) return false;  // a table of rising values
  if constexpr (sizeof(Char) == 1) {
    const std::size_t high = firstIsLow ? 1 : 0;
    bool column = n >= 6;
    for (std::size_t k = high + 2; column && k < n; k += 2) column = chars[k] == chars[high];
    if (column) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, std::uint16_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | u >> 6);
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | u >> 12);
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Bytes in a row that no flow made code, in an area that holds strings.
struct Piece {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

bool HoldsStrings(std::uint64_t a) { return a < kProgramMemoryEnd || (a >= kEepromAddress && a < kEepromEnd); }

std::vector<Piece> FreePieces(const MemoryImage& image, const Analysis& analysis) {
  std::vector<Piece> pieces;
  for (const MemoryRun& run : image.Runs()) {
    bool open = false;
    for (std::uint64_t a = run.address; a < run.end(); ++a) {
      const auto at = static_cast<std::uint32_t>(a);
      const WordRole role = analysis.RoleAt(at);
      const bool free = HoldsStrings(a) && role != WordRole::kCode && role != WordRole::kOperand;
      if (!free) {
        open = false;
        continue;
      }
      if (!open) pieces.push_back({at, {}});
      open = true;
      pieces.back().bytes.push_back(run.bytes[a - run.address]);
    }
  }
  return pieces;
}

class PieceScanner {
 public:
  PieceScanner(const Piece& piece, const StringOptions& options, std::vector<FoundString>& out)
      : piece_(piece), options_(options), out_(out), taken_(piece.bytes.size(), false) {}

  void Scan() {
    for (std::size_t i = 0; i + 2 <= Size();) i += Descriptor(i) ? std::size_t{piece_.bytes[i]} : 1;
    for (std::size_t i = 0; i + 2 <= Size();) i += std::max<std::size_t>(Utf16(i), 1);
    for (std::size_t i = 0; i < Size();) i += std::max<std::size_t>(Ascii(i), 1);
  }

 private:
  std::size_t Size() const { return piece_.bytes.size(); }
  std::uint16_t UnitAt(std::size_t i) const {
    return static_cast<std::uint16_t>(piece_.bytes[i] | piece_.bytes[i + 1] << 8);
  }
  bool Free(std::size_t i, std::size_t n) const {
    return i + n <= Size() &&
           std::none_of(taken_.begin() + static_cast<std::ptrdiff_t>(i),
                        taken_.begin() + static_cast<std::ptrdiff_t>(i + n), [](bool t) { return t; });
  }
  // How many units of `ok` run from i on (not taken).
  template <class Ok>
  std::size_t UnitRun(std::size_t i, std::size_t limit, Ok ok) const {
    std::size_t n = 0;
    while (n < limit && Free(i + 2 * n, 2) && ok(UnitAt(i + 2 * n))) ++n;
    return n;
  }

  void Add(std::size_t i, std::size_t size, StringKind kind, std::string text) {
    std::fill(taken_.begin() + static_cast<std::ptrdiff_t>(i), taken_.begin() + static_cast<std::ptrdiff_t>(i + size),
              true);
    out_.push_back({piece_.address + static_cast<std::uint32_t>(i),
                    static_cast<std::uint32_t>(size),
                    kind,
                    std::move(text),
                    {},
                    {}});
  }

  std::string UnitsText(std::size_t i, std::size_t n) const {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) AppendUtf8(text, UnitAt(i + 2 * k));
    return text;
  }

  // A string descriptor at i: its length byte tells exactly where its text ends.
  bool Descriptor(std::size_t i) {
    const std::size_t length = piece_.bytes[i];
    if (piece_.bytes[i + 1] != kStringDescriptor || length % 2 != 0 || length < 2 + 2 * options_.minDescriptor ||
        length < 4 || !Free(i, length))
      return false;
    const std::size_t units = (length - 2) / 2;
    if (UnitRun(i + 2, units, IsTextUnit) != units) return false;
    Add(i, length, StringKind::kUsbDescriptor, UnitsText(i + 2, units));
    return true;
  }

  std::size_t Utf16(std::size_t i) {
    const std::size_t n = UnitRun(i, Size(), IsPlainUnit);
    if (n < options_.minUtf16) return 0;
    std::vector<std::uint16_t> units;
    for (std::size_t k = 0; k < n; ++k) units.push_back(UnitAt(i + 2 * k));
    if (!LooksLikeText(units.data(), n, true)) return 0;
    std::size_t size = 2 * n;
    if (Free(i + size, 2) && UnitAt(i + size) == 0) size += 2;
    Add(i, size, StringKind::kUtf16le, UnitsText(i, n));
    return size;
  }

  std::size_t Ascii(std::size_t i) {
    std::size_t n = 0;
    while (i + n < Size() && !taken_[i + n] && IsAsciiChar(piece_.bytes[i + n])) ++n;
    const bool lowFirst = (piece_.address + i) % 2 == 0;
    if (n < options_.minAscii || !LooksLikeText(piece_.bytes.data() + i, n, lowFirst)) return n;
    std::size_t size = n;
    if (Free(i + size, 1) && piece_.bytes[i + size] == 0) ++size;
    Add(i, size, StringKind::kAscii,
        std::string(piece_.bytes.begin() + static_cast<std::ptrdiff_t>(i),
                    piece_.bytes.begin() + static_cast<std::ptrdiff_t>(i + n)));
    return size;
  }

  const Piece& piece_;
  const StringOptions& options_;
  std::vector<FoundString>& out_;
  std::vector<bool> taken_;
};

// The string that holds `address`, if any.
FoundString* StringHolding(std::vector<FoundString>& strings, std::uint32_t address) {
  const auto it = std::upper_bound(strings.begin(), strings.end(), address,
                                   [](std::uint32_t a, const FoundString& s) { return a < s.address; });
  if (it == strings.begin() || address >= (it - 1)->address + (it - 1)->size) return nullptr;
  return &*(it - 1);
}

void FindReaders(std::vector<FoundString>& strings, const Analysis& analysis) {
  for (const Reference& r : analysis.References())
    if (r.kind == RefKind::kTableRead)
      if (FoundString* s = StringHolding(strings, r.to)) s->reads.push_back(r.from);
  for (const TableLoad& load : analysis.TableLoads())
    if (FoundString* s = StringHolding(strings, load.table)) s->loads.push_back(load.at);
  for (FoundString& s : strings)
    for (std::vector<std::uint32_t>* list : {&s.reads, &s.loads}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
}

}  // namespace

const char* StringKindName(StringKind kind) {
  switch (kind) {
    case StringKind::kAscii: return "ascii";
    case StringKind::kUtf16le: return "utf16le";
    case StringKind::kUsbDescriptor: return "usb descriptor";
  }
  return "";
}

std::vector<FoundString> FindStrings(const MemoryImage& image, const Analysis& analysis, const StringOptions& options) {
  std::vector<FoundString> strings;
  for (const Piece& piece : FreePieces(image, analysis)) PieceScanner(piece, options, strings).Scan();
  std::sort(strings.begin(), strings.end(),
            [](const FoundString& x, const FoundString& y) { return x.address < y.address; });
  FindReaders(strings, analysis);
  return strings;
}

}  // namespace tolvane
