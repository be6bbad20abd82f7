#pragma once
// Helpers of the reliability tests: running tolvane-cli under resource limits,
// and the texts of the files they feed it.
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "text/text_lines.h"

namespace tolvane::reliability {

struct ChildRun {
  int status = -1;          // exit status, or -1 when it did not exit normally
  int signal = 0;           // the signal that ended it, if one did
  std::string out;          // standard output
  std::string err;          // standard error
  long maxRssKb = -1;       // its peak resident memory, -1 when not measured
  bool signalSent = false;  // signalOnNewEntry: the entry showed up and the signal went
};

struct CliLimits {
  // > 0: limits the size of every file the program writes (RLIMIT_FSIZE) with
  // SIGXFSZ ignored, so a write beyond it fails with EFBIG as on a full disk.
  // Its standard output and error are files too: keep them below the limit.
  off_t fileSize = 0;
  // When the tests run as root, run the program as the user nobody, so that
  // permissions taken away from a file or folder hold for it.
  bool asNobody = false;
  // Measure the program's peak memory. The kernel counts a forked child's
  // memory from the moment of the fork, so a child of this (large) test process
  // cannot measure itself; the program runs under /usr/bin/time instead, when
  // that is installed.
  bool measureMemory = false;
  // With fileSize: SIGXFSZ keeps its default action (ending the program), as
  // under a shell's ulimit -f.
  bool defaultSigxfsz = false;
  // > 0: limits the program's address space (RLIMIT_AS), so that it runs out
  // of memory.
  rlim_t addressSpace = 0;
  // Standard output: captured (the default), closed, a pipe whose reading end
  // is closed (as with | head once head is done), or the file `stdoutPath`.
  enum class Stdout { kCaptured, kClosed, kBrokenPipe, kFile } stdoutTo = Stdout::kCaptured;
  std::string stdoutPath{};
  // > 0: the signal is sent to the program as soon as a new entry shows up in
  // `watchDir` (the temporary file of a save).
  int signalOnNewEntry = 0;
  std::filesystem::path watchDir{};
};

// Runs tolvane-cli with the arguments under the limits.
ChildRun RunCliLimited(const std::vector<std::string>& args, CliLimits limits = {});

// Checks a peak measured with measureMemory; without /usr/bin/time there is
// no figure, and that is a failure.
void ExpectPeakBelow(const ChildRun& r, long kb);

// The user id the program runs as under `limits`.
uid_t ChildUid(CliLimits limits);

// What tolvane-cli prints for a listing: one line each, a CR LF inside a line
// (RETURN, RETFIE) printed as a line end.
std::string PrintedListing(const TextLines& lines);

// A HEX data record line with the given 16-bit address and bytes (checksum
// computed, upper-case digits).
std::string DataRecord(unsigned address, const std::vector<unsigned char>& bytes);

// A program of `words` NOP words from address 0, sixteen bytes a record, an
// extended linear address record at each 64 KB.
std::string NopImage(std::size_t words);

// The lines of the listing of a file with no records (header and closing ";").
std::vector<std::string> HeaderOnlyListing();

// The names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& dir);

}  // namespace tolvane::reliability
