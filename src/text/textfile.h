#pragma once
// Reading and writing the program's text files: 8-bit text, bytes kept as they
// are, lines ending in CR LF or LF (or in CR alone, in a file without LF).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/errors.h"
#include "text/text_lines.h"

namespace tolvane {

// Input files larger than this are refused before they are read; the largest
// PIC18 image is a few MB of HEX text.
inline constexpr std::uintmax_t kMaxInputFileBytes = 64ull * 1024 * 1024;

// Splits text into lines: a line ends at LF, and a CR right before the LF is
// dropped. In a text with more CRs alone than LFs (as a file of CR line ends
// with a CR LF somewhere), a CR ends a line instead, and so do CR LF and LF.
// A final line end does not start a further line, and an empty text gives one
// empty line.
TextLines SplitLines(std::string_view text);
// The same; the text is given up.
TextLines SplitLines(std::string&& text);

// What a file was when it was read: enough to tell later whether it has been
// written since (by another program, or another window of this one).
struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;  // its last change, in nanoseconds since 1970
  std::uint64_t device = 0, inode = 0;
  std::array<std::uint8_t, 32> sha256{};  // of its bytes
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Reads a whole text file into lines as SplitLines does. Only regular files are
// read (a FIFO or a device is refused unopened). Throws InputError with a
// readable message when the file is missing, cannot be reached or opened, is
// not a regular file, or is larger than kMaxInputFileBytes. With `stamp`,
// records what the file was, from the very bytes read.
TextLines ReadTextLines(const std::filesystem::path& path, FileStamp* stamp = nullptr);

// The stamp of the file as it is now (of no file, when there is none). Throws
// InputError as ReadTextLines does for a file it cannot read.
FileStamp StampOf(const std::filesystem::path& path);
// Whether the file's bytes are other than those `stamp` was taken of: it was
// written, replaced, made or removed since. A file written again with the
// same bytes has not changed.
bool ChangedSince(const std::filesystem::path& path, const FileStamp& stamp);

// Writes each line followed by lineEnd (CR LF unless told). The text goes to
// a temporary file in the target's folder that then replaces the target, so a
// failed or interrupted write (any signal that ends the program: SIGTERM,
// SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM ...; see SaveSignals) leaves an
// earlier file intact and no temporary file. A FIFO or character device (a
// terminal, /dev/null) is written to directly and never replaced; a read-only
// file (no write permission bits) or any other kind of file is refused. A
// symbolic link at the name is replaced by the file, its target left as it
// is (the system's /dev/stdout and /proc/self/fd/N are followed). Throws
// InputError on failure.
void WriteTextLinesAtomic(const std::filesystem::path& path, const std::vector<std::string>& lines,
                          std::string_view lineEnd = "\r\n");
// The same for lines kept in one buffer.
void WriteLinesAtomic(const std::filesystem::path& path, const TextLines& lines, std::string_view lineEnd = "\r\n");

// The same for lines made a block at a time: `produce` hands each block to
// the function it is given, in order. A write that fails skips the blocks
// after it; an exception from `produce` leaves the earlier file as it was.
using LineBlocks = std::function<void(const std::function<void(const TextLines&)>& emit)>;
void WriteLineBlocksAtomic(const std::filesystem::path& path, const LineBlocks& produce,
                           std::string_view lineEnd = "\r\n");

// Writes all of data to the file descriptor, going on after interrupted
// writes. Returns the error, 0 when there is none.
int WriteAll(int fd, const char* data, std::size_t size);

}  // namespace tolvane
