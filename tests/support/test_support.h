#pragma once
// Helpers shared by the tests.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "text/text_lines.h"

namespace tolvane::test {

// A fresh empty folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `content` byte for byte to name inside the folder; returns the full path.
  std::filesystem::path Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);

// The lines as one text, each ended by LF.
std::string JoinedLines(const TextLines& lines);

// Result of running a program with its output captured.
struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs tolvane-cli with the arguments (no shell involved).
RunResult RunCli(const std::vector<std::string>& args);
// Runs a program, found on PATH when its name has no '/', in folder `dir`
// (the current one when empty).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir = {});

// One Intel HEX record line with its checksum: ":" + count + address + type + data + checksum.
std::string HexRecord(int type, int address, const std::vector<int>& bytes);

// Appends data records holding `bytes` from `address` on, their lengths taken
// from `lengths` in turn, each within its 64 KB; before a record whose upper
// 16 address bits are not `upper`, an extended linear address record that
// sets them (and `upper` to them; -1 for none yet).
void AppendDataRecords(std::vector<std::string>& lines, std::uint32_t address, const std::vector<std::uint8_t>& bytes,
                       const std::vector<std::size_t>& lengths, std::int64_t& upper);

// HEX lines written the way the word pane shows their items, for tests that
// think in items: "_lbl_000200\t; 00C8" starts a data record at the address of
// its four hex digits; "0E41" adds a word (41 0E), "12.." a byte; ">>04 00F00000"
// is an extended linear address record, ">>02 ..." one of segment 0000,
// ">>01 ..." the end-of-file record, ">>03 ..." and ">>05 ..." start address
// records. Code items before any record start one at address 0.
std::vector<std::string> HexFromItems(const std::vector<std::string>& items);

// gputils' header folder, or empty when gputils is not installed.
std::filesystem::path GputilsHeaderDir();
// What a test that needs gputils (its include files or gpasm) says when it
// is missing: scripts/setup installs it, so its absence is a failure.
inline constexpr char kNoGputils[] = "gputils is not installed (scripts/setup installs it)";

// The opening of a skip's message where only running as root makes the test
// meaningless (root passes by the permission it checks). scripts/test lists
// every skip and, in CI, fails on any skip whose message does not open so.
inline constexpr char kRootOnlySkip[] = "root-only skip: ";

// A parameterized test's name from a description: every character that is
// no letter or digit as '_' (GoogleTest takes no other).
std::string TestNameOf(const std::string& description);

}  // namespace tolvane::test
