#pragma once
// Text from input files as the program counts it and as its messages quote
// it. A message names what it found in a file ("'\x1B[2J' is not a
// hexadecimal number"); the text it quotes must not act on the terminal or the
// log it lands in (an escape sequence, a line end, a NUL that cuts the message
// short), and is cut to a readable length without splitting a character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// The UTF-8 sequence at s[i]: its length (1 to 4) and code point, or length 0
// when no well-formed sequence starts there (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, beyond U+10FFFF). An
// ASCII character is a sequence of length 1.
struct Utf8Char {
  std::size_t length = 0;
  std::uint32_t codePoint = 0;
};
Utf8Char DecodeUtf8(std::string_view s, std::size_t i);

// The characters (code points) of a text: a well-formed UTF-8 sequence counts
// once, any other byte once.
std::size_t CountChars(std::string_view s);

// Text from an input file as a message quotes it: control characters (C0,
// DEL and C1), bytes that are no part of well-formed UTF-8, and the
// characters that reorder or hide text (bidirectional controls, zero-width
// characters) written as escapes: \xHH for a byte, \uHHHH for a character.
// Longer than maxChars characters, it is cut to maxChars - 3 and "..."; a cut
// falls between characters, never inside a sequence or an escape.
std::string ShownText(std::string_view text, std::size_t maxChars = 80);

}  // namespace tolvane
