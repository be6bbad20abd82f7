// How far a symbol file fits the image it is used with, and the text of the
// source lines it names.
#include <algorithm>
#include <map>
#include <system_error>

#include "hex/address_space.h"
#include "symbols/symbols.h"
#include "text/convert.h"
#include "text/textfile.h"

namespace tolvane {

namespace fs = std::filesystem;

namespace {

// No PIC18 has registers at or above this address.
constexpr std::uint32_t kRegisterLimit = 0x4000;

std::string Hex6(std::uint32_t v) {
  std::string s = "0x";
  AppendHex(s, v, 6);
  return s;
}

bool ImageHoldsWord(const MemoryImage& image, std::uint32_t address) {
  if (address >= kProgramMemoryEnd) return image.At(address).has_value();
  const std::uint32_t word = address & ~1u;
  return image.At(word) || image.At(word + 1);
}

// Whether the image holds the place of a symbol; nothing when it cannot tell.
std::optional<bool> Holds(const MemoryImage& image, const Symbol& s) {
  switch (s.space) {
    case SymbolSpace::kCode: return ImageHoldsWord(image, s.address);
    case SymbolSpace::kEeprom:
      return s.address < kEepromEnd - kEepromAddress && image.At(kEepromAddress + s.address).has_value();
    case SymbolSpace::kData:
      if (s.kind == SymbolKind::kConstant) return std::nullopt;  // a value, not a place
      return s.address < kRegisterLimit;
  }
  return std::nullopt;
}

std::string NormalDevice(std::string_view name) {
  std::string upper = UpperCase(TrimView(name));
  if (upper.rfind("PIC", 0) == 0) upper.erase(0, 3);
  if (upper.rfind("P", 0) == 0) upper.erase(0, 1);
  return upper;
}

void CheckSymbols(SymbolFile& file, const MemoryImage& image) {
  std::size_t placed = 0, outside = 0;
  std::string first;
  for (Symbol& s : file.symbols) {
    const auto holds = Holds(image, s);
    if (!holds) continue;
    ++placed;
    s.outside = !*holds;
    if (!s.outside) continue;
    if (++outside <= 3) first += (first.empty() ? "" : ", ") + s.name + " at " + Hex6(s.address);
  }
  if (outside == 0) return;
  file.messages.push_back({file.fileName, 0, std::nullopt,
                           std::to_string(outside) + " of its " + std::to_string(placed) +
                               " symbols lie where the image holds nothing (" + first + (outside > 3 ? ", ..." : "") +
                               "); they are not used"});
}

void CheckRecorded(SymbolFile& file, const MemoryImage& image) {
  std::size_t compared = 0, differ = 0, missing = 0;
  std::string firstDiffer, firstMissing;
  for (const RecordedBytes& run : file.recorded)
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const std::uint32_t a = run.address + static_cast<std::uint32_t>(i);
      const auto b = image.At(a);
      ++compared;
      if (!b) {
        // gpasm and the linkers fill a word's second byte the image may leave out.
        if (a < kProgramMemoryEnd && ImageHoldsWord(image, a)) continue;
        if (missing++ == 0) firstMissing = Hex6(a);
      } else if (*b != run.bytes[i] && differ++ == 0) {
        firstDiffer = Hex6(a) + ": ";
        AppendHex(firstDiffer, run.bytes[i], 2);
        firstDiffer += " in the file, ";
        AppendHex(firstDiffer, *b, 2);
        firstDiffer += " in the image";
      }
    }
  if (differ > 0)
    file.messages.push_back({file.fileName, 0, std::nullopt,
                             "it was made for another image: " + std::to_string(differ) + " of the " +
                                 std::to_string(compared) + " bytes of program memory it holds differ (first at " +
                                 firstDiffer + ")"});
  if (missing > 0)
    file.messages.push_back({file.fileName, 0, std::nullopt,
                             std::to_string(missing) + " of the " + std::to_string(compared) +
                                 " bytes of program memory it holds are not in the image (first at " + firstMissing +
                                 ")"});
}

void CheckUsed(SymbolFile& file, const MemoryImage& image) {
  std::size_t empty = 0;
  std::string first;
  for (const UsedRange& r : file.used) {
    bool any = false;
    for (std::uint32_t a = r.start; a < r.end && !any; ++a) any = image.At(a).has_value();
    if (!any && empty++ == 0) first = Hex6(r.start) + "-" + Hex6(r.end - 1);
  }
  if (empty > 0)
    file.messages.push_back({file.fileName, 0, std::nullopt,
                             std::to_string(empty) + " of the " + std::to_string(file.used.size()) +
                                 " ranges of program memory it says are used hold nothing in the image (first " +
                                 first + ")"});
}

// A source line's text as a comment may show it: TABs as blanks, no other
// control characters, and bytes that are no UTF-8 as '?'.
std::string CleanText(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      out += b < 0x20 || b == 0x7F ? ' ' : static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    bool ok = n > 0 && i + n <= line.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3 && b == 0xE0) ok = static_cast<unsigned char>(line[i + 1]) >= 0xA0;
    if (ok && n == 3 && b == 0xED) ok = static_cast<unsigned char>(line[i + 1]) < 0xA0;
    if (ok && n == 4 && b == 0xF0) ok = static_cast<unsigned char>(line[i + 1]) >= 0x90;
    if (ok && n == 4 && b == 0xF4) ok = static_cast<unsigned char>(line[i + 1]) < 0x90;
    if (ok)
      out.append(line.substr(i, n));
    else
      out += '?';
    i += ok ? n : 1;
  }
  return Trim(out);
}

std::optional<TextLines> OpenSource(const std::string& name, const fs::path& folder) {
  const std::size_t cut = name.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  for (const fs::path& p : {folder / name, folder / base}) {
    std::error_code ec;
    if (base.empty() || !fs::is_regular_file(p, ec)) continue;
    try {
      return ReadTextLines(p);
    } catch (const InputError&) {
    }
  }
  return std::nullopt;
}

}  // namespace

void CheckAgainstImage(SymbolFile& file, const MemoryImage& image, std::string_view device) {
  CheckSymbols(file, image);
  CheckRecorded(file, image);
  if (file.recorded.empty()) CheckUsed(file, image);
  if (!device.empty() && !file.processor.empty() && NormalDevice(device) != NormalDevice(file.processor))
    file.messages.push_back(
        {file.fileName, 0, std::nullopt,
         "it was made for the " + NormalDevice(file.processor) + ", not the " + NormalDevice(device)});
}

void FillSourceText(SymbolFile& file, const fs::path& symbolFileFolder) {
  std::map<std::string, std::optional<TextLines>> sources;
  for (SourceLine& line : file.lines) {
    auto it = sources.find(line.file);
    if (it == sources.end()) it = sources.emplace(line.file, OpenSource(line.file, symbolFileFolder)).first;
    if (it->second && line.line >= 1 && line.line <= it->second->size())
      line.text = CleanText((*it->second)[line.line - 1]);
  }
}

}  // namespace tolvane
