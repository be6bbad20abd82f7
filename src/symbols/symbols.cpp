#include "symbols/symbols.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "symbols/readers.h"
#include "text/convert.h"
#include "text/textfile.h"

namespace tolvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kElfMagic =
    "\x7F"
    "ELF";
constexpr std::array<const char*, 3> kSpaceNames = {"code", "data", "eeprom"};
constexpr std::array<const char*, 4> kKindNames = {"function", "label", "variable", "constant"};
constexpr std::array<const char*, 7> kFormatNames = {"cod",     "linker-map", "xc8-sym", "xc8-map",
                                                     "ccs-sym", "elf",        "coff"};

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && UpperCase(s.substr(s.size() - tail.size())) == UpperCase(tail);
}

// XC8's symbol file: "NAME VALUE FLAGS CLASS SPACE" lines, then "%segments".
bool LooksLikeXc8Sym(const TextLines& lines) {
  for (std::size_t i = 0; i < lines.size() && i < 8; ++i) {
    const std::string_view line = lines[i];
    if (line.rfind("%segments", 0) == 0 || line.rfind("%locals", 0) == 0) return true;
    const auto f = symbols::Fields(line);
    if (f.empty()) continue;
    return f.size() == 5 && symbols::HexField(f[1]) && symbols::HexField(f[2]) && symbols::DecimalField(f[4]);
  }
  return false;
}

std::optional<SymbolFormat> DetectText(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096));
  const std::string_view first = TrimView(head.substr(0, head.find('\n')));
  if (first.rfind("gplink", 0) == 0 || first.rfind("MPLINK", 0) == 0) return SymbolFormat::kLinkerMap;
  if (first.rfind("Microchip MPLAB XC8", 0) == 0 || first.rfind("HI-TECH", 0) == 0) return SymbolFormat::kXc8Map;
  if (bytes.find("\nROM Allocation:") != std::string_view::npos) return SymbolFormat::kCcsSym;
  if (LooksLikeXc8Sym(SplitLines(head.substr(0, head.rfind('\n') + 1)))) return SymbolFormat::kXc8Sym;
  return std::nullopt;
}

// A message as a terminal may show it: every byte that is no printable
// ASCII character (a control character, a piece of a character beyond
// ASCII) as \xNN, so that nothing a file holds can act on the terminal.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
      continue;
    }
    out += "\\x";
    AppendHex(out, b, 2);
  }
  return out;
}

std::string ReadBytes(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) throw SymbolFileError(path.string(), "no such file", 0);
  if (fs::is_directory(st)) throw SymbolFileError(path.string(), "is a folder, not a file", 0);
  if (!fs::is_regular_file(st)) throw SymbolFileError(path.string(), "not a regular file", 0);
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMaxInputFileBytes)
    throw SymbolFileError(path.string(), "file too large; at most 64 MiB are read", 0);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SymbolFileError(path.string(), "cannot open the file", 0);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw SymbolFileError(path.string(), "cannot read the file", 0);
  if (bytes.size() > kMaxInputFileBytes)
    throw SymbolFileError(path.string(), "file too large; at most 64 MiB are read", 0);
  return bytes;
}

}  // namespace

const char* SymbolSpaceName(SymbolSpace space) { return kSpaceNames[static_cast<std::size_t>(space)]; }
const char* SymbolKindName(SymbolKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }
const char* SymbolFormatName(SymbolFormat format) { return kFormatNames[static_cast<std::size_t>(format)]; }

std::optional<SymbolFormat> SymbolFormatNamed(std::string_view name) {
  for (std::size_t i = 0; i < kFormatNames.size(); ++i)
    if (name == kFormatNames[i]) return static_cast<SymbolFormat>(i);
  return std::nullopt;
}

std::string SymbolMessage::Format() const {
  std::string s = file;
  if (line > 0) {
    s += ':';
    AppendDecimal(s, static_cast<long long>(line));
  } else if (offset) {
    s += ": byte ";
    AppendDecimal(s, static_cast<long long>(*offset));
  }
  return s + ": warning: " + Printable(text);
}

SymbolFileError::SymbolFileError(std::string file, const std::string& message, std::size_t line,
                                 std::optional<std::uint64_t> offset)
    : InputError(Printable(offset ? "byte " + std::to_string(*offset) + ": " + message : message), line),
      file_(std::move(file)),
      offset_(offset) {}

std::optional<SymbolFormat> DetectSymbolFormat(std::string_view bytes, std::string_view fileName) {
  if (bytes.starts_with(kElfMagic)) return SymbolFormat::kElf;
  if (bytes.size() >= 2) {
    const unsigned magic =
        unsigned{static_cast<unsigned char>(bytes[0])} | unsigned{static_cast<unsigned char>(bytes[1])} << 8;
    if (magic == 0x1234 || magic == 0x1240) return SymbolFormat::kCoff;
  }
  if (EndsWithNoCase(fileName, ".cod")) return SymbolFormat::kCod;
  if (const auto text = DetectText(bytes)) return text;
  // A .cod by another name: whole blocks, and a directory naming its compiler in text.
  if (!bytes.empty() && bytes.size() % 512 == 0 && bytes.find('\0') != std::string_view::npos)
    return SymbolFormat::kCod;
  return std::nullopt;
}

SymbolFile ParseSymbolFile(std::string_view bytes, const std::string& fileName, std::optional<SymbolFormat> format) {
  if (!format) format = DetectSymbolFormat(bytes, fileName);
  if (!format)
    throw SymbolFileError(fileName, "not a symbol file this program reads (.cod, .map, .sym, ELF or COFF)", 0);
  SymbolFile out;
  out.fileName = fileName;
  out.format = *format;
  switch (*format) {
    case SymbolFormat::kCod: symbols::ReadCod(bytes, out); break;
    case SymbolFormat::kElf: symbols::ReadElf(bytes, out); break;
    case SymbolFormat::kCoff: symbols::ReadCoff(bytes, out); break;
    case SymbolFormat::kLinkerMap: symbols::ReadLinkerMap(SplitLines(bytes), out); break;
    case SymbolFormat::kXc8Sym: symbols::ReadXc8Sym(SplitLines(bytes), out); break;
    case SymbolFormat::kXc8Map: symbols::ReadXc8Map(SplitLines(bytes), out); break;
    case SymbolFormat::kCcsSym: symbols::ReadCcsSym(SplitLines(bytes), out); break;
  }
  symbols::SettleLines(out);
  return out;
}

SymbolFile ReadSymbolFile(const fs::path& path, std::optional<SymbolFormat> format) {
  return ParseSymbolFile(ReadBytes(path), path.string(), format);
}

std::vector<fs::path> SymbolFilesBeside(const fs::path& image) {
  std::vector<fs::path> found;
  for (const char* ext : {".cod", ".map", ".sym", ".elf", ".cof"}) {
    fs::path p = image;
    p.replace_extension(ext);
    std::error_code ec;
    if (p != image && fs::is_regular_file(p, ec)) found.push_back(p);
  }
  return found;
}

namespace symbols {

std::size_t ByteReader::Need(std::uint64_t at, std::uint64_t count, const char* what) const {
  // A read that starts past the end is told at the end: the place where the file stops.
  if (!Has(at, count))
    Fail(std::min<std::uint64_t>(at, bytes_.size()),
         std::string(what) + " runs past the end of the file (" + std::to_string(bytes_.size()) + " bytes)");
  return static_cast<std::size_t>(at);
}

void ByteReader::Fail(std::uint64_t at, const std::string& why) const { throw SymbolFileError(file_, why, 0, at); }

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t from = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > from) fields.push_back(line.substr(from, i - from));
  }
  return fields;
}

std::optional<std::uint32_t> HexField(std::string_view field) {
  if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) field.remove_prefix(2);
  if (field.size() > 1 && (field.back() == 'h' || field.back() == 'H')) field.remove_suffix(1);
  while (field.size() > 8 && field.front() == '0') field.remove_prefix(1);
  return HexDigitsValue(field);
}

std::optional<std::uint32_t> DecimalField(std::string_view field) {
  if (field.empty() || field.size() > 9) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

std::string Opening(const TextLines& lines, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < lines.size() && i < count; ++i) (s += lines[i]) += '\n';
  return s;
}

SymbolMessage LineMessage(const SymbolFile& file, std::size_t line, std::string text) {
  return SymbolMessage{file.fileName, line, std::nullopt, std::move(text)};
}

void FailAtLine(const SymbolFile& file, std::size_t line, const std::string& why) {
  throw SymbolFileError(file.fileName, why, line);
}

void SettleLines(SymbolFile& out) {
  std::stable_sort(out.lines.begin(), out.lines.end(),
                   [](const SourceLine& a, const SourceLine& b) { return a.address < b.address; });
  out.lines.erase(std::unique(out.lines.begin(), out.lines.end(),
                              [](const SourceLine& a, const SourceLine& b) { return a.address == b.address; }),
                  out.lines.end());
}

}  // namespace symbols

}  // namespace tolvane
