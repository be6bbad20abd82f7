#pragma once
// What the find bar looks for: text in a pane's lines (with or without regard
// to case, as a whole word or anywhere, or a regular expression), or a
// sequence of bytes in the image.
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
  TextPattern(const QString& text, SearchOptions options);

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
  std::optional<TextMatch> RegexAt(const QString& line, std::string_view bytes, qsizetype at, bool anchored) const;

  SearchOptions options_;
  std::string needle_;  // Latin-1, for plain text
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
