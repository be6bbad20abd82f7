#include "project/toml_bounds.h"

#include <algorithm>
#include <string>

#include "text/errors.h"

namespace tolvane {

namespace {

constexpr const char* kBeyondAscii = "a character beyond ASCII: write it as a \\uXXXX escape inside a string";

class BoundsScan {
 public:
  explicit BoundsScan(std::string_view text) : text_(text) {}

  std::vector<TomlComment> Run() {
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (static_cast<unsigned char>(c) >= 0x80) Fail(kBeyondAscii);
      if (c == '"' || c == '\'') {
        SkipString(c);
        continue;
      }
      if (c == '#') {
        SkipComment();
        continue;
      }
      Punctuation(c);
      Next();
    }
    return std::move(comments_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const { throw InputError(why, line_); }

  void SkipComment() {
    const std::size_t from = i_;
    const bool ownLine = !codeOnLine_;
    while (i_ < text_.size() && text_[i_] != '\n') {
      if (static_cast<unsigned char>(text_[i_]) >= 0x80) Fail(kBeyondAscii);
      Next();
    }
    std::string_view comment = text_.substr(from, i_ - from);
    if (comment.ends_with('\r')) comment.remove_suffix(1);
    comments_.push_back({line_, ownLine, std::string(comment)});
  }

  // Moves on one character, counting lines and their length.
  void Next() {
    const char c = text_[i_];
    if (c != ' ' && c != '\t' && c != '\r') codeOnLine_ = true;
    if (c == '\n') {
      ++line_;
      lineStart_ = i_ + 1;
      codeOnLine_ = false;
    } else if (i_ - lineStart_ >= kMaxProjectLineLength) {
      Fail("a line longer than " + std::to_string(kMaxProjectLineLength) +
           " characters: no project has one (a list can go over several lines)");
    }
    ++i_;
  }

  // A dot joins two parts of a key; the parts of one key lie between the
  // characters that end a key or a value (a float or a time has one dot).
  void Punctuation(char c) {
    switch (c) {
      case '.':
        if (++parts_ > kMaxTomlKeyParts)
          Fail("a key of more than " + std::to_string(kMaxTomlKeyParts) +
               " parts: a project's keys have three at the most (names.code.0x000040)");
        return;
      case '[':
      case '{':
        if (++nesting_ > kMaxTomlNesting)
          Fail("lists or tables nested more than " + std::to_string(kMaxTomlNesting) + " deep");
        break;
      case ']':
      case '}':
        if (nesting_ > 0) --nesting_;
        break;
      case '=':
      case ',':
      case '\n': break;
      default: return;
    }
    parts_ = 1;
  }

  // A string in quotes, of one line or (three quotes) of several; escapes
  // only in double quotes. An unclosed one ends at its line's end, and the
  // TOML reader refuses it.
  void SkipString(char quote) {
    const bool multi = QuotesAt(quote) >= 3;
    const std::size_t open = multi ? 3 : 1;
    for (std::size_t k = 0; k < open; ++k) Next();
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (static_cast<unsigned char>(c) >= 0x80) Fail(kBeyondAscii);
      if (c == '\n' && !multi) return;
      if (c == '\\' && quote == '"') {
        Next();
        if (i_ < text_.size() && static_cast<unsigned char>(text_[i_]) >= 0x80) Fail(kBeyondAscii);
      } else if (c == quote) {
        // Up to two quotes of the text may stand right before the closing three.
        const std::size_t n = QuotesAt(quote);
        if (!multi || n >= 3) {
          for (std::size_t k = 0; k < (multi ? std::min<std::size_t>(n, 5) : 1); ++k) Next();
          return;
        }
      }
      if (i_ < text_.size()) Next();
    }
  }

  // How many of `quote` stand one after the other from here.
  std::size_t QuotesAt(char quote) const {
    std::size_t n = 0;
    while (i_ + n < text_.size() && text_[i_ + n] == quote) ++n;
    return n;
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t lineStart_ = 0;
  std::size_t parts_ = 1;    // of the key being read
  std::size_t nesting_ = 0;  // open arrays and inline tables
  bool codeOnLine_ = false;  // something besides blanks on the line so far
  std::vector<TomlComment> comments_;
};

}  // namespace

std::vector<TomlComment> CheckTomlBounds(std::string_view text) { return BoundsScan(text).Run(); }

}  // namespace tolvane
