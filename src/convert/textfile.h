#pragma once
// Reading and writing the program's text files: 8-bit text, bytes kept as they
// are, lines ending in CR LF or LF.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/errors.h"
#include "convert/text_lines.h"

namespace tolvane {

// Input files larger than this are refused before they are read; the largest
// PIC18 image is a few MB of HEX text.
inline constexpr std::uintmax_t kMaxInputFileBytes = 64ull * 1024 * 1024;

// Splits text into lines: a line ends at LF, and a CR right before the LF is
// dropped. A final line end does not start a further line, and an empty text
// gives one empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Reads a whole text file into lines as SplitLines does. Throws InputError with
// a readable message when the file is missing, a folder, unreadable or larger
// than kMaxInputFileBytes.
std::vector<std::string> ReadTextLines(const std::filesystem::path& path);

// Writes each line followed by CR LF. The text goes to a temporary file in the
// same folder that then replaces the target, so a failed write leaves an earlier
// file intact. Throws InputError on failure.
void WriteTextLinesAtomic(const std::filesystem::path& path,
                          const std::vector<std::string>& lines);
// The same for lines kept in one buffer.
void WriteLinesAtomic(const std::filesystem::path& path, const TextLines& lines);

}  // namespace tolvane
