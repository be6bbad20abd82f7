#pragma once
// What the project's files share inside the project folder: the small tests
// of characters, the spelling of addresses and the quoting of texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "project/project.h"

namespace tolvane::project_text {

inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the UTF-8 sequence at s[i] when it is well formed and no
// control character (C1), else 0.
std::size_t Utf8Length(std::string_view s, std::size_t i);

// "0x" and `digits` upper-case hex digits.
std::string Hex(std::uint32_t v, int digits);

// How many hex digits an address of the kind is written with.
inline int AddressDigits(NameKind kind) { return kind == NameKind::kRegister ? 3 : 6; }

// A text as a TOML basic string, in ASCII: other characters as \uXXXX or
// \UXXXXXXXX escapes (the text is UTF-8, as CommentRefusal makes sure).
std::string Quoted(std::string_view s);

// The first line of every project file the program writes.
inline constexpr std::string_view kProjectHeading =
    "# Tolvane project: what a reader learnt about an image (names, comments, marks).";

// The marks' names in the file, by RangeMark.
inline constexpr const char* kMarkNames[] = {"code", "bytes", "words", "text", "table", "erased"};

}  // namespace tolvane::project_text
