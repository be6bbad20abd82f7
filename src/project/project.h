#pragma once
// A reader's project: what someone reading an image has learnt about it, kept
// apart from the image in a small TOML file beside it (FILE.hex.tolvane):
// names for code and data addresses and for registers, a comment per address
// and a header comment per routine, ranges marked as code, data or erased,
// extra entry points, BSR values asserted before an instruction, the device
// and instruction set chosen, and the identity of the image it was made for.
//
// Every name is a gpasm identifier and every text a single line of printable
// characters, so nothing in a project can add lines or symbols to the source
// it names. A project is checked whole when read: one fault refuses it.
//
// The file is ASCII (other characters stand in strings as \uXXXX escapes)
// and holds, in order (keys of a table by address, so that a change is one
// line of a diff):
//
//   format = 1
//   device = "18F452"                  # optional
//   instruction_set = "standard"       # or "extended"; optional
//   entries = [0x000100]
//   [image]   size = 1234, sha256 = "<64 hex digits>"
//   [names.code]       0x000040 = "main"
//   [names.data]       0x000200 = "message"
//   [names.registers]  0x020 = "counter"
//   [comments]         0x000046 = "toggles the LED"
//   [headers]          0x000040 = "the main loop"
//   [bsr]              0x000100 = 1
//   [[ranges]]         start = 0x000200, end = 0x000210, mark = "text"
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/analysis.h"
#include "hex/memory_image.h"
#include "text/output_guard.h"
#include "text/text_lines.h"
#include "text/textfile.h"

namespace tolvane {

inline constexpr int kProjectFormat = 1;
inline constexpr std::size_t kMaxNameLength = 64;
inline constexpr std::size_t kMaxCommentLength = 200;
// Program memory ends here; registers (RAM and SFRs) have twelve-bit addresses.
inline constexpr std::uint32_t kProjectCodeEnd = 0x200000;
inline constexpr std::uint32_t kProjectRegisterEnd = 0x1000;

// The project file of a HEX file: its name + ".tolvane".
std::filesystem::path ProjectPath(const std::filesystem::path& hexFile);

// The files no output may be written over while `hexFile` is open with the
// project `projectFile` (empty: none): the HEX file, the project and its
// lock. For OutputTargetRefusal (text/output_guard.h).
std::vector<KeptFile> KeptFilesOf(const std::filesystem::path& hexFile, const std::filesystem::path& projectFile);

// What a name stands for.
enum class NameKind : std::uint8_t { kCode, kData, kRegister };
// "code", "data", "registers": the table of the file that holds them.
const char* NameKindKey(NameKind kind);

enum class RangeMark : std::uint8_t { kCode, kBytes, kWords, kText, kAddressTable, kErased };
// "code", "bytes", "words", "text", "table", "erased".
const char* RangeMarkName(RangeMark mark);

struct MarkedRange {
  std::uint32_t start = 0, end = 0;  // byte addresses, end excluded, both even
  RangeMark mark = RangeMark::kCode;
  friend bool operator==(const MarkedRange&, const MarkedRange&) = default;
};

// Which image a project was made for: its byte count and the SHA-256 of its
// runs of bytes, each as its address (four bytes, most significant first),
// its length (the same) and its bytes, in address order.
struct ImageIdentity {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  friend bool operator==(const ImageIdentity&, const ImageIdentity&) = default;
};
ImageIdentity IdentityOf(const MemoryImage& image);

// Words a name may not be besides gpasm's directives and the program's own
// label names: the instruction set's mnemonics and the device's symbols.
// Held in upper case (gpasm reads mnemonics and directives in any case).
struct ReservedNames {
  std::unordered_set<std::string> upper;
};

// Why `name` cannot be a name in a project, or empty when it can.
std::string NameRefusal(std::string_view name, const ReservedNames* reserved = nullptr);
// Why `text` cannot be a comment, or empty when it can.
std::string CommentRefusal(std::string_view text);

// One change to a project, which Apply makes and answers with the change that
// undoes it. A text or value left out removes the entry.
struct ProjectEdit {
  enum class Kind : std::uint8_t { kName, kComment, kHeader, kEntry, kBsr, kRanges };
  Kind kind = Kind::kName;
  NameKind nameKind = NameKind::kCode;  // kName
  std::uint32_t address = 0;            // kName, kComment, kHeader, kEntry, kBsr; kRanges: the start
  std::uint32_t end = 0;                // kRanges: what it replaces ends here
  std::optional<std::string> text;      // kName, kComment, kHeader
  std::optional<std::uint8_t> value;    // kBsr; kEntry: set when the entry is there
  std::vector<MarkedRange> ranges;      // kRanges: what stands in [address, end) afterwards

  static ProjectEdit SetName(NameKind kind, std::uint32_t address, std::string name);
  static ProjectEdit RemoveName(NameKind kind, std::uint32_t address);
  static ProjectEdit SetComment(std::uint32_t address, std::optional<std::string> text);
  static ProjectEdit SetHeader(std::uint32_t address, std::optional<std::string> text);
  static ProjectEdit Mark(std::uint32_t start, std::uint32_t end, RangeMark mark);
  static ProjectEdit Unmark(std::uint32_t start, std::uint32_t end);
  friend bool operator==(const ProjectEdit&, const ProjectEdit&) = default;
};

// Where a comment of the file stood, as a place in the file the program
// writes: by the entry at `address` of `section`, on its `slot` (a table's
// header line 0 and its entries 1; a range's [[ranges]] line 0, its start,
// end and mark 1 to 3; the top keys format, device, instruction_set and
// entries at addresses 0 to 3). Places order as the file is written.
struct CommentPlace {
  enum Section : std::uint8_t {
    kTop,
    kEntries,
    kImage,
    kNamesCode,
    kNamesData,
    kNamesRegisters,
    kComments,
    kHeaders,
    kBsr,
    kRanges,
    kEnd,  // after the last entry of the file
  };
  Section section = kTop;
  std::uint32_t address = 0;
  std::uint8_t slot = 0;
  friend auto operator<=>(const CommentPlace&, const CommentPlace&) = default;
};

// A '#' comment the reader wrote in the file: kept with the entry it stood by
// (on its line, or on lines of its own before it), so that a save writes it
// again there. An entry removed since leaves its comments before the entry
// that follows it.
struct HandComment {
  CommentPlace place;
  bool trailing = false;  // on the entry's line, after it
  std::string text;       // from the '#' on
  friend bool operator==(const HandComment&, const HandComment&) = default;
};

class Project {
 public:
  // --- what it holds
  std::string device;            // as listed, e.g. "18F452"; empty: none chosen
  std::optional<bool> extended;  // the instruction set; nothing: as the image says
  std::optional<ImageIdentity> identity;

  const std::map<std::uint32_t, std::string>& Names(NameKind kind) const { return names_[Index(kind)]; }
  const std::string* NameAt(NameKind kind, std::uint32_t address) const;
  // The name of a label at a program-memory address: its code name, else its data name.
  const std::string* LabelNameAt(std::uint32_t address) const;
  const std::map<std::uint32_t, std::string>& Comments() const { return comments_; }
  const std::map<std::uint32_t, std::string>& Headers() const { return headers_; }
  // The comment or header at address, or null.
  const std::string* CommentAt(std::uint32_t address) const { return TextAt(comments_, address); }
  const std::string* HeaderAt(std::uint32_t address) const { return TextAt(headers_, address); }
  const std::set<std::uint32_t>& Entries() const { return entries_; }
  const std::map<std::uint32_t, std::uint8_t>& Bsr() const { return bsr_; }
  // By address, none overlapping, neighbours of one mark merged.
  const std::vector<MarkedRange>& Ranges() const { return ranges_; }
  bool Empty() const;

  // --- changes
  // Why the edit cannot be made, or empty when it can.
  std::string Refusal(const ProjectEdit& edit, const ReservedNames* reserved = nullptr) const;
  // Makes the edit (which Refusal allows) and gives the one that undoes it.
  // Throws InputError when it is refused.
  ProjectEdit Apply(const ProjectEdit& edit, const ReservedNames* reserved = nullptr);

  // What the analysis takes from it.
  AnalysisHints Hints() const;

  // The line of the file an entry was read from (0: not read from a file);
  // for messages about it. `table` is the file's table: "names.code", "comments"...
  // ("device" and "instruction_set" at address 0: the lines of those keys).
  std::size_t LineOf(const std::string& table, std::uint32_t address) const;

  // The file's own comments, in the order of their places (then of the file).
  const std::vector<HandComment>& HandComments() const { return handComments_; }

  // Equal in what they hold (not in the lines they were read from, nor in
  // the file's comments).
  friend bool operator==(const Project& a, const Project& b);

 private:
  friend class ProjectReader;
  static std::size_t Index(NameKind kind) { return static_cast<std::size_t>(kind); }
  static const std::string* TextAt(const std::map<std::uint32_t, std::string>& texts, std::uint32_t address) {
    const auto it = texts.find(address);
    return it == texts.end() ? nullptr : &it->second;
  }
  std::pair<std::size_t, std::size_t> RangesNear(std::uint32_t start, std::uint32_t end) const;
  void ReplaceRanges(std::uint32_t start, std::uint32_t end, const std::vector<MarkedRange>& within);

  std::map<std::uint32_t, std::string> names_[3];
  std::map<std::string, std::pair<NameKind, std::uint32_t>, std::less<>> byName_;  // every name, to keep them apart
  std::map<std::uint32_t, std::string> comments_, headers_;
  std::set<std::uint32_t> entries_;
  std::map<std::uint32_t, std::uint8_t> bsr_;
  std::vector<MarkedRange> ranges_;
  std::map<std::pair<std::string, std::uint32_t>, std::size_t> lines_;
  std::vector<HandComment> handComments_;
};

// Reads a project from its text. `fileName` names the file in messages.
// Throws InputError (with the line) for any fault: TOML syntax, a key it does
// not know, a value of the wrong type, a bad address, overlapping ranges, a
// name or comment refused (see NameRefusal and CommentRefusal).
Project ParseProject(std::string_view text, const std::string& fileName);
// Reads the project file at path; a file that is not there is the empty
// project. With `stamp`, records what the file was (see ChangedSince), as a
// window does to know at its save whether another program wrote it since.
Project ReadProject(const std::filesystem::path& path, FileStamp* stamp = nullptr);
// Refuses (InputError with the entry's line) the first name that is reserved.
void CheckReservedNames(const Project& project, const ReservedNames& reserved, const std::string& fileName);

// The project as the text of its file, with the comments it was read with.
TextLines FormatProject(const Project& project);
// Writes the project file atomically (LF line ends).
void WriteProject(const std::filesystem::path& path, const Project& project);

// Changes the project file under its lock (FileLock on FILE.tolvane.lock):
// reads it, hands what was read to `change`, and writes the result when
// `change` returns true; gives back the project the file then holds.
// Updates of one file from several programs or threads run one after
// another, each on what the one before wrote, so none is lost. What reading,
// `change` or writing throws goes through, the file left as it was.
// `wait`: how long another writer may hold the lock (see FileLock).
Project UpdateProject(const std::filesystem::path& path, const std::function<bool(Project&)>& change,
                      std::chrono::milliseconds wait = std::chrono::milliseconds(10'000));

// Writes the project under its lock when the file is still the one `read`
// was taken of (nothing wrote it since), and makes `read` the stamp of what
// was written. Returns false, writing nothing, when the file has changed: the
// caller then reads it again and merges, or asks.
bool SaveProjectIfUnchanged(const std::filesystem::path& path, const Project& project, FileStamp& read);

}  // namespace tolvane
