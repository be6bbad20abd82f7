#pragma once
// What the program in an image does, as far as its flow tells: which words are
// code (reached from the vectors and the entries a reader adds), which are data,
// text or erased memory, what BSR holds before each instruction, the tables
// its table reads point at, who refers to every target, who reads and writes
// every register, and the routines with their extent and calls.
//
// Code by flow: from each entry, fall-through, BRA/RCALL/CALL/GOTO, the
// conditional branches, both ways of every skip (over a two-word instruction
// to after both its words), and the cases of a computed jump (ADDWF PCL or
// MOVWF PCL followed by a run of BRA, GOTO and RETLW); RETURN, RETFIE and
// RETLW end a path. Words no flow reaches are data, never decoded as code.
// Data a reader marks as bytes or as a table of addresses keeps that form,
// and each word of such a table refers to the address it holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decoder/instruction.h"
#include "device/sfr_table.h"
#include "hex/memory_image.h"

namespace tolvane {

// What a word of program memory is to the analysis.
enum class WordRole : std::uint8_t {
  kAbsent,   // not in the image (or only one of its bytes is)
  kCode,     // the first word of an instruction the flow reaches
  kOperand,  // the second word of a two-word instruction the flow reaches
  kData,     // reached by no flow
  kText,     // reached by no flow, and printable characters
  kErased,   // reached by no flow, in a long run of 0xFFFF
};

// A reader's knowledge that the analysis takes as given.
struct AnalysisHints {
  // kData: data of no particular form (words); kBytes: data read byte by byte;
  // kAddressTable: a table of addresses (see DataForm).
  enum class Mark : std::uint8_t { kCode, kData, kText, kErased, kBytes, kAddressTable };
  struct Range {
    std::uint32_t start = 0, end = 0;  // byte addresses, end excluded
    Mark mark = Mark::kData;
  };
  std::vector<std::uint32_t> entries;  // code starts no flow from the vectors reaches
  std::vector<Range> ranges;           // code is followed from its start; data is never decoded
  struct Bsr {
    std::uint32_t at = 0;  // before the instruction at this address
    std::uint8_t value = 0;
  };
  std::vector<Bsr> bsr;
};

struct AnalysisOptions {
  DecodeOptions decode;
  // Register names and the access bank's split; the device's when one is given.
  const SfrTable* sfr = nullptr;
  bool deviceSelected = false;
  AnalysisHints hints;
};

enum class RefKind : std::uint8_t {
  kCall,        // CALL, RCALL
  kGoto,        // GOTO
  kBranch,      // BRA and the conditional branches
  kSkip,        // where a skip lands when it skips
  kTableEntry,  // a case of a computed jump, or an address in a table a reader marked
  kTableRead,   // a table read that points here
};
const char* RefKindName(RefKind kind);

struct Reference {
  std::uint32_t from = 0;  // the instruction's address (of a table entry a reader marked: the word's)
  std::uint32_t to = 0;    // the target
  RefKind kind = RefKind::kBranch;
  friend bool operator==(const Reference&, const Reference&) = default;
};

enum class Access : std::uint8_t { kRead, kWrite, kReadWrite };
const char* AccessName(Access access);

// An instruction's use of a register at its full twelve-bit address.
struct RegisterAccess {
  std::uint16_t reg = 0;
  std::uint32_t at = 0;  // the instruction's address
  Access access = Access::kRead;
  friend bool operator==(const RegisterAccess&, const RegisterAccess&) = default;
};

struct AddressRange {
  std::uint32_t start = 0, end = 0;  // end excluded
  friend bool operator==(const AddressRange&, const AddressRange&) = default;
};

// A CALL or RCALL target, a vector or an entry a reader named. Its lists are
// views into the analysis that made it.
struct Routine {
  std::uint32_t entry = 0;
  bool vector = false;                     // the reset or an interrupt vector
  bool changesBsr = false;                 // some path through it (or a routine it calls) writes BSR
  std::span<const AddressRange> extent;    // the instructions it owns, merged into ranges
  std::span<const std::uint32_t> calls;    // entries of the routines it calls, ascending
  std::span<const std::uint32_t> callers;  // addresses of the calls to it, ascending
};

// Data a table read points at: from its address to the next code or label.
struct Table {
  std::uint32_t start = 0, end = 0;
  std::vector<std::uint32_t> reads;  // the TBLRD instructions, ascending
};

// A MOVLW whose literal is a byte of a table's address (it then goes to
// TBLPTRU, TBLPTRH or TBLPTRL).
struct TableLoad {
  enum class Part : std::uint8_t { kUpper, kHigh, kLow };
  std::uint32_t at = 0;     // the MOVLW
  std::uint32_t table = 0;  // the table's address
  Part part = Part::kLow;
};

// How data a reader marked is laid out. kWords: as words, the form of data
// nobody said more of. kBytes: byte by byte. kAddressTable: a table of
// addresses as a table read walks it: 16-bit words, low byte first, each the
// byte address of what it points at (in the first 64 KB of program memory).
enum class DataForm : std::uint8_t { kWords, kBytes, kAddressTable };

// Data a reader marked as bytes or as a table of addresses: words no flow
// reaches (a mark over code the flow would reach keeps the flow out).
struct DataMark {
  std::uint32_t start = 0, end = 0;  // end excluded, both even
  DataForm form = DataForm::kBytes;
  friend bool operator==(const DataMark&, const DataMark&) = default;
};

// kBytes and kAddressTable: data a reader marked so (DataMark).
enum class RegionKind : std::uint8_t {
  kCode,
  kData,
  kText,
  kErased,
  kConfig,
  kId,
  kEeprom,
  kOther,
  kBytes,
  kAddressTable
};
const char* RegionKindName(RegionKind kind);

struct Region {
  std::uint32_t start = 0, end = 0;  // bytes of the image, end excluded
  RegionKind kind = RegionKind::kData;
  friend bool operator==(const Region&, const Region&) = default;
};

class Analysis {
 public:
  Analysis() = default;
  // Its routines' lists are views into it: a copy points them at its own.
  Analysis(Analysis&&) noexcept = default;
  Analysis& operator=(Analysis&&) noexcept = default;
  Analysis(const Analysis& other);
  Analysis& operator=(const Analysis& other) {
    if (this != &other) *this = Analysis(other);
    return *this;
  }

  static Analysis Run(const MemoryImage& image, const AnalysisOptions& options);

  // --- program memory, word by word (address even; an odd one is rounded down)
  WordRole RoleAt(std::uint32_t address) const;
  // BSR before the instruction at address, when the flow tells it.
  std::optional<std::uint8_t> BsrAt(std::uint32_t address) const;
  // The entry points the flow started from: the vectors in the image (or, with
  // no reset vector, the image's first word of program memory), then a reader's.
  const std::vector<std::uint32_t>& Entries() const { return entries_; }

  // --- what refers to what
  // Sorted by target, then by the referring address.
  const std::vector<Reference>& References() const { return references_; }
  std::span<const Reference> ReferencesTo(std::uint32_t target) const;
  // Sorted by register, then by address.
  const std::vector<RegisterAccess>& RegisterAccesses() const { return accesses_; }
  std::span<const RegisterAccess> AccessesOf(std::uint16_t reg) const;
  // The register a file operand of the instruction at `address` addresses:
  // access bank by the split, banked with BSR when known. Nothing for an
  // indexed operand or an unknown BSR.
  std::optional<std::uint16_t> RegisterOf(std::uint32_t address, const Instruction& insn) const;

  // --- routines, tables, regions
  // By entry address.
  const std::vector<Routine>& Routines() const { return routines_; }
  const Routine* RoutineAt(std::uint32_t entry) const;
  // By start address.
  const std::vector<Table>& Tables() const { return tables_; }
  const Table* TableAt(std::uint32_t start) const;
  // By MOVLW address.
  const std::vector<TableLoad>& TableLoads() const { return tableLoads_; }
  const TableLoad* TableLoadAt(std::uint32_t at) const;
  // The whole image in address order: program memory by role, then the other areas.
  const std::vector<Region>& Regions() const { return regions_; }
  // The data a reader marked as bytes or as a table of addresses, by address.
  // Every word of a table whose value is an address a label can stand at (an
  // even one of program memory in the image, no instruction's second word) is
  // a reference of kind kTableEntry from the word to that address.
  const std::vector<DataMark>& DataMarks() const { return dataMarks_; }
  // The form of the data word at address: kWords where no such mark is.
  DataForm DataFormAt(std::uint32_t address) const;
  // Words reached both as an instruction's second word and as an instruction.
  const std::vector<std::uint32_t>& Overlaps() const { return overlaps_; }
  // Instructions the flow reached that are none (no instruction of the set).
  const std::vector<std::uint32_t>& InvalidReached() const { return invalid_; }
  // Access-bank addresses from this one up name SFRs (F00 + f).
  unsigned AccessSplit() const { return accessSplit_; }

 private:
  friend class Analyzer;
  std::uint32_t limit_ = 0;        // one past the last word of program memory covered
  std::vector<WordRole> roles_;    // by word (address / 2)
  std::vector<std::int16_t> bsr_;  // by word: the value, or -1 unknown, -2 never reached
  std::vector<std::uint32_t> entries_;
  std::vector<Reference> references_;
  std::vector<RegisterAccess> accesses_;
  std::vector<Routine> routines_;
  std::vector<AddressRange> extents_;           // the routines' extents, one after the other
  std::vector<std::uint32_t> calls_, callers_;  // the same for their calls and callers
  std::vector<Table> tables_;
  std::vector<TableLoad> tableLoads_;
  std::vector<Region> regions_;
  std::vector<DataMark> dataMarks_;
  std::vector<std::uint32_t> overlaps_;
  std::vector<std::uint32_t> invalid_;
  unsigned accessSplit_ = 0x60;
};

}  // namespace tolvane
