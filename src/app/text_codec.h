#pragma once
// How a pane's 8-bit rows are read as characters: the HEX file, the word list
// and the listing byte by byte (Latin-1), the annotated source, which carries
// the reader's names and comments, as UTF-8. A sequence that is no UTF-8 is
// one character per byte (shown as U+FFFD), so that every byte of a row
// stays reachable.
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::gui {

// The bytes of the character that starts at text[at] (1 in Latin-1, and for
// a byte that starts no UTF-8 sequence).
std::size_t CharBytes(std::string_view text, std::size_t at, bool utf8);
// The character that starts at text[at].
char32_t CharAt(std::string_view text, std::size_t at, bool utf8);
// The start of the character before the byte offset `at` (0 stays 0).
std::size_t PreviousChar(std::string_view text, std::size_t at, bool utf8);
// The text as characters.
QString Decode(std::string_view text, bool utf8);
// The same, with the byte offset of each of the QString's code units and,
// last, the text's size (a character beyond U+FFFF takes two units).
QString Decode(std::string_view text, bool utf8, std::vector<std::size_t>& byteOf);
// Characters as bytes; in Latin-1 one outside it becomes '?'.
std::string Encode(const QString& text, bool utf8);

}  // namespace tolvane::gui
