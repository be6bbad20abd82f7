#pragma once
// What the files of the user's own build say about an image: the names of
// its functions, labels, variables and constants with their addresses (and
// sizes and banks where the file tells them), which source line made each
// address, and what the file records of program memory, so that it can be
// checked against the image it is used with.
//
// Readers (one file each, a reader per format):
//   .cod   gputils' gpasm/gplink and MPLINK's MP2COD (binary, 512-byte blocks)
//   .map   gplink and MPLINK linker maps; XC8 v1, v2 and v3 linker maps
//   .sym   XC8 (and pic-as) symbol files; CCS symbol files
//   .elf   ELF symbol tables and DWARF (through elfutils' libelf and libdw)
//   .cof   Microchip's COFF, as MPLAB C18, XC8 v1, MPLINK and gplink write it
//
// A reader takes what the file says as it says it: names are kept byte for
// byte (turning them into names a project holds is import.h's work), nothing
// is dropped for not fitting an image (CheckAgainstImage says what does not).
// A file the reader cannot make sense of is refused whole with a
// SymbolFileError that names the file and the line (text formats) or byte
// offset (binary formats); no input makes a reader crash or hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hex/memory_image.h"
#include "text/errors.h"

namespace tolvane {

// Which memory an address is in.
enum class SymbolSpace : std::uint8_t {
  kCode,    // program memory (and the ID and configuration areas above it): byte addresses
  kData,    // registers: RAM and SFRs
  kEeprom,  // data EEPROM: offsets from its first byte
};
const char* SymbolSpaceName(SymbolSpace space);  // "code", "data", "eeprom"

enum class SymbolKind : std::uint8_t {
  kFunction,  // code a call reaches: a C function, an exported routine
  kLabel,     // a place in code that is no function the file knows of
  kVariable,  // a register or block of registers in data memory
  kConstant,  // data in program memory or EEPROM, or a value with no memory (an equate)
};
const char* SymbolKindName(SymbolKind kind);  // "function", "label", "variable", "constant"

enum class SymbolFormat : std::uint8_t { kCod, kLinkerMap, kXc8Sym, kXc8Map, kCcsSym, kElf, kCoff };
// "cod", "linker-map", "xc8-sym", "xc8-map", "ccs-sym", "elf", "coff".
const char* SymbolFormatName(SymbolFormat format);
// A format from its name (as SymbolFormatName gives it), or nothing.
std::optional<SymbolFormat> SymbolFormatNamed(std::string_view name);

struct Symbol {
  std::string name;  // as the file spells it
  std::uint32_t address = 0;
  SymbolSpace space = SymbolSpace::kCode;
  SymbolKind kind = SymbolKind::kLabel;
  std::optional<std::uint32_t> size;  // in bytes, where the file tells
  std::optional<std::uint8_t> bank;   // data: the bank, where the file tells or the address does
  std::optional<bool> global;         // exported (extern) or local (static), where the file tells
  std::size_t line = 0;               // text formats: the 1-based line it was read from
  std::uint64_t offset = 0;           // binary formats: the byte offset of its entry
  bool outside = false;               // set by CheckAgainstImage: the image holds nothing there
  friend bool operator==(const Symbol&, const Symbol&) = default;
};

// The source line that made the code at `address`.
struct SourceLine {
  std::uint32_t address = 0;  // program memory, byte address
  std::string file;           // as the symbol file names it
  std::uint32_t line = 0;     // 1-based
  std::string text;           // the line's text, where known (FillSourceText)
  friend bool operator==(const SourceLine&, const SourceLine&) = default;
};

// A warning about a symbol file, with its place in the file where it has one.
struct SymbolMessage {
  std::string file;
  std::size_t line = 0;                 // text formats; 0: none
  std::optional<std::uint64_t> offset;  // binary formats
  std::string text;
  // "FILE:LINE: warning: text", "FILE: byte N: warning: text" or "FILE:
  // warning: text", the text's bytes that are no printable ASCII as \xNN.
  std::string Format() const;
  friend bool operator==(const SymbolMessage&, const SymbolMessage&) = default;
};

// Bytes of program memory (or of the ID, configuration and EEPROM areas, at
// their HEX image addresses) that the file holds: a .cod's code blocks, a
// COFF or ELF file's sections.
struct RecordedBytes {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

// [start, end) of program memory that a file says is used (a map's table of it).
struct UsedRange {
  std::uint32_t start = 0, end = 0;
};

struct SymbolFile {
  std::string fileName;
  SymbolFormat format = SymbolFormat::kCod;
  std::string producer;   // the tool that wrote it, where the file says ("gplink 1.4.0")
  std::string processor;  // where the file names one ("18f452")
  std::vector<Symbol> symbols;
  std::vector<SourceLine> lines;  // by address, one per address
  std::vector<SymbolMessage> messages;
  std::vector<RecordedBytes> recorded;
  std::vector<UsedRange> used;
};

// A symbol file that cannot be read. what() is the message (for a binary
// format led by "byte N: "; bytes that are no printable ASCII as \xNN);
// line() the 1-based line of a text format, 0 otherwise; offset() the byte
// offset of a binary format.
class SymbolFileError : public InputError {
 public:
  SymbolFileError(std::string file, const std::string& message, std::size_t line,
                  std::optional<std::uint64_t> offset = std::nullopt);
  const std::string& file() const { return file_; }
  std::optional<std::uint64_t> offset() const { return offset_; }

 private:
  std::string file_;
  std::optional<std::uint64_t> offset_;
};

// The format of a file from its first bytes, and, for a .cod (which carries
// no magic number), from its name; nothing when neither tells.
std::optional<SymbolFormat> DetectSymbolFormat(std::string_view bytes, std::string_view fileName);

// Reads a symbol file of the format given, or of the format it is found to
// be. `fileName` names it in messages. Throws SymbolFileError.
SymbolFile ParseSymbolFile(std::string_view bytes, const std::string& fileName,
                           std::optional<SymbolFormat> format = std::nullopt);
// Reads the file at path (a regular file of at most kMaxInputFileBytes).
SymbolFile ReadSymbolFile(const std::filesystem::path& path, std::optional<SymbolFormat> format = std::nullopt);

// The symbol files beside an image that share its base name: for fw.hex
// those of fw.cod, fw.map, fw.sym, fw.elf, fw.cof that exist, in that order.
std::vector<std::filesystem::path> SymbolFilesBeside(const std::filesystem::path& image);

// Compares the file with the image it is to be used with and adds a warning
// (naming the file) for each disagreement: symbols of program memory or
// EEPROM where the image holds no byte (those are marked `outside`), bytes
// the file records that differ from the image's, used ranges of program
// memory the image holds nothing of, and a processor other than `device`
// (when both are known; compared without "PIC"/"P" and case).
void CheckAgainstImage(SymbolFile& file, const MemoryImage& image, std::string_view device = {});

// Fills the text of the file's source lines from the source files, where
// they can be found: by the name the symbol file gives (relative to the
// symbol file's folder), else by that name's last part in that folder.
// Texts are cut at the line end and kept to printable characters.
void FillSourceText(SymbolFile& file, const std::filesystem::path& symbolFileFolder);

}  // namespace tolvane
