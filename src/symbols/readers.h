#pragma once
// The readers of the symbol file formats, and what they share: reads of a
// binary file's bytes that never go past its end, and the fields of a text
// file's lines. Only symbols.cpp calls the readers (through ParseSymbolFile).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/symbols.h"
#include "text/text_lines.h"

namespace tolvane::symbols {

// A binary file's bytes, read at offsets that are checked against its size.
// A read past the end refuses the file with the offset and what was read.
class ByteReader {
 public:
  ByteReader(std::string_view bytes, const std::string& file) : bytes_(bytes), file_(file) {}
  std::uint64_t size() const { return bytes_.size(); }
  bool Has(std::uint64_t at, std::uint64_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
  std::uint8_t U8(std::uint64_t at, const char* what) const { return Byte(Need(at, 1, what)); }
  std::uint16_t U16(std::uint64_t at, const char* what) const {  // little-endian
    const std::size_t i = Need(at, 2, what);
    return static_cast<std::uint16_t>(Byte(i) | Byte(i + 1) << 8);
  }
  std::uint32_t U32(std::uint64_t at, const char* what) const {  // little-endian
    const std::size_t i = Need(at, 4, what);
    return static_cast<std::uint32_t>(Byte(i)) | static_cast<std::uint32_t>(Byte(i + 1)) << 8 |
           static_cast<std::uint32_t>(Byte(i + 2)) << 16 | static_cast<std::uint32_t>(Byte(i + 3)) << 24;
  }
  std::uint32_t U32be(std::uint64_t at, const char* what) const {
    const std::size_t i = Need(at, 4, what);
    return static_cast<std::uint32_t>(Byte(i)) << 24 | static_cast<std::uint32_t>(Byte(i + 1)) << 16 |
           static_cast<std::uint32_t>(Byte(i + 2)) << 8 | static_cast<std::uint32_t>(Byte(i + 3));
  }
  std::string_view Bytes(std::uint64_t at, std::uint64_t count, const char* what) const {
    return bytes_.substr(Need(at, count, what), static_cast<std::size_t>(count));
  }
  // The text of a field of `count` bytes, up to its first NUL.
  std::string_view Text(std::uint64_t at, std::uint64_t count, const char* what) const {
    const std::string_view field = Bytes(at, count, what);
    return field.substr(0, field.find('\0'));
  }
  [[noreturn]] void Fail(std::uint64_t at, const std::string& why) const;
  const std::string& file() const { return file_; }

 private:
  std::size_t Need(std::uint64_t at, std::uint64_t count, const char* what) const;
  std::uint8_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }
  std::string_view bytes_;
  const std::string& file_;
};

// --- text files

// The fields of a line split at blanks and TABs.
std::vector<std::string_view> Fields(std::string_view line);
// "0x1F", "1F", "1Fh" and "0001F" as their hex value (at most eight digits); nothing otherwise.
std::optional<std::uint32_t> HexField(std::string_view field);
// A decimal number of at most nine digits, or nothing.
std::optional<std::uint32_t> DecimalField(std::string_view field);
// The first `count` lines joined (for finding a format by its heading).
std::string Opening(const TextLines& lines, std::size_t count);
// A warning for line `line` of the file.
SymbolMessage LineMessage(const SymbolFile& file, std::size_t line, std::string text);
[[noreturn]] void FailAtLine(const SymbolFile& file, std::size_t line, const std::string& why);

// --- the readers: each fills `out` (whose fileName and format are set)

void ReadCod(std::string_view bytes, SymbolFile& out);
void ReadLinkerMap(const TextLines& lines, SymbolFile& out);
void ReadXc8Sym(const TextLines& lines, SymbolFile& out);
void ReadXc8Map(const TextLines& lines, SymbolFile& out);
void ReadCcsSym(const TextLines& lines, SymbolFile& out);
void ReadElf(std::string_view bytes, SymbolFile& out);
void ReadCoff(std::string_view bytes, SymbolFile& out);

// Keeps the first source line of each address, sorted by address.
void SettleLines(SymbolFile& out);

}  // namespace tolvane::symbols
