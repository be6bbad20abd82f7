#pragma once
// Where the command line's output goes: standard output (kept filled when it
// was closed at start, so that no file opened later lands on it) or a file
// written through a temporary one that replaces it once all is written.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "text/text_lines.h"

namespace tolvane::cli {

constexpr int kUsageStatus = 2;
constexpr const char* kProgram = "tolvane-cli";

// "FILE:LINE: message" when the line is known, "FILE: message" otherwise.
void Report(const std::string& file, const std::exception& e);
// "tolvane-cli: message", the hint to --help; gives the usage status.
int UsageError(const std::string& message);

// Standard output closed at start: its slot is filled, and writes to it fail.
void HoldClosedStdout();

// Prints lines as the window shows them: a line that carries its own CR LF
// (RETFIE, RETURN) is followed by an empty line. On a write error says what
// could not be written and gives false.
bool PrintLines(const TextLines& lines, std::string_view what);

// Writes the lines `write` makes (a block at a time, so a large output is
// never held whole) to standard output when target is empty, else to target
// through a temporary file, each line followed by lineEnd; false when a write
// failed. What `write` throws is said, for a target, under the name `maker`
// (the target's own when empty), and leaves the target as it was; for
// standard output it is thrown on.
bool WriteOutput(const std::filesystem::path& target, std::string_view what,
                 const std::function<void(const LineBlockSink&)>& write, std::string_view lineEnd,
                 const std::string& maker = {});

}  // namespace tolvane::cli
