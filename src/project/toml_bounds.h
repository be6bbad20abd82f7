#pragma once
// The shape a project file's text must keep before the TOML reader sees it.
// toml++ (3.3.0) follows a dotted key or a table header one part deeper per
// part, on the stack: a key of some 200,000 parts (a 456 KB line) overflows it
// and ends the program. Since both programs read the project beside an image
// by default, such a file would crash them when the image is opened. The
// text is therefore looked over first, in one pass, and refused with its line
// when it goes beyond what any project needs.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// A project's keys have three parts at the most (names.code.0x000040).
inline constexpr std::size_t kMaxTomlKeyParts = 16;
// Arrays and inline tables inside one another (a project nests none).
inline constexpr std::size_t kMaxTomlNesting = 32;
// The program writes lines of a few hundred characters at the most.
inline constexpr std::size_t kMaxProjectLineLength = 64 * 1024;

// A comment of the text: '#' to the end of its line.
struct TomlComment {
  std::size_t line = 0;
  bool ownLine = false;  // nothing but blanks before it on its line
  std::string text;      // from the '#' on, without the line end
};

// Throws InputError with the line for the first of: a character beyond
// ASCII, a line longer than kMaxProjectLineLength, a key or table header of
// more than kMaxTomlKeyParts parts, values nested more than kMaxTomlNesting
// deep. Strings are passed over as TOML reads them; the comments passed over
// are given back.
std::vector<TomlComment> CheckTomlBounds(std::string_view text);

}  // namespace tolvane
