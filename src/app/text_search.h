#pragma once
// What the find bar looks for: text in a pane's lines (with or without regard
// to case, as a whole word or anywhere, or a regular expression), or a
// sequence of bytes in the image. Lines are 8-bit text as the pane reads
// them (Latin-1, or UTF-8 for the annotated source); matches are byte
// offsets into them.
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {
class MemoryImage;
}

namespace tolvane::gui {

struct SearchOptions {
  bool matchCase = false;
  bool wholeWord = false;  // the match neither starts nor ends inside a word (letters, digits, '_')
  bool regex = false;      // the text is a regular expression (Perl syntax)
};

struct TextMatch {
  std::size_t start = 0;
  std::size_t length = 0;
  bool operator==(const TextMatch&) const = default;
};

class TextPattern {
 public:
  TextPattern(const QString& text, SearchOptions options, bool utf8 = false);

  // False for an empty text and for a regular expression that does not
  // compile; Error() then says why.
  bool IsValid() const { return error_.isEmpty(); }
  const QString& Error() const { return error_; }

  // The first match in `line` that starts at or after `from`. Matches are
  // never empty.
  std::optional<TextMatch> First(std::string_view line, std::size_t from) const;
  // The last match that ends at or before `limit`.
  std::optional<TextMatch> Last(std::string_view line, std::size_t limit) const;

 private:
  bool Whole(std::string_view line, std::size_t start, std::size_t length) const;
  bool SameAt(std::string_view line, std::size_t at) const;
  // A match in the line's characters (`byteOf`: each unit's byte offset), at
  // `at` or, unless anchored, after it.
  std::optional<TextMatch> MatchAt(const QString& line, const std::vector<std::size_t>& byteOf, std::string_view bytes,
                                   qsizetype at, bool anchored) const;
  // Looks in the characters rather than the bytes: a regular expression, or
  // a text beyond ASCII to be found in either case in UTF-8.
  bool ByCharacter() const { return options_.regex || wide_; }

  SearchOptions options_;
  bool utf8_ = false;
  bool wide_ = false;   // the text goes beyond ASCII, in UTF-8, without regard to case
  std::string needle_;  // the text in the lines' encoding, for plain text
  QString text_;
  QRegularExpression regex_;
  QString error_;
};

// The bytes of a text such as "0E 41", "0e41", "0x0E, 0x41" or "$0E $41", or
// nothing when the text is no such sequence.
std::optional<std::vector<std::uint8_t>> ParseBytes(const QString& text);

// Where `bytes` lie in the image: forwards, the first address at or after
// `from`, going round to the lowest address once; backwards, the last one
// before `from`, going round to the highest. `wrapped` tells whether the
// search went round.
std::optional<std::uint32_t> FindBytes(const MemoryImage& image, const std::vector<std::uint8_t>& bytes,
                                       std::uint64_t from, bool backward, bool* wrapped = nullptr);

}  // namespace tolvane::gui
