#include "text_search.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cctype>

#include "hex/memory_image.h"
#include "text_codec.h"

namespace tolvane::gui {

namespace {

// Bytes to their lower case: Latin-1's letters, or in UTF-8 ASCII's only
// (a byte beyond it is part of a character).
const std::array<unsigned char, 256>& FoldTable(bool utf8) {
  static const auto make = [](bool ascii) {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const char16_t lower = QChar(static_cast<char16_t>(i)).toLower().unicode();
      t[static_cast<std::size_t>(i)] = static_cast<unsigned char>(lower <= 0xFF && !(ascii && i >= 0x80) ? lower : i);
    }
    return t;
  };
  static const std::array<unsigned char, 256> latin1 = make(false), ascii = make(true);
  return utf8 ? ascii : latin1;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The first code unit at or after the byte offset.
qsizetype UnitAt(const std::vector<std::size_t>& byteOf, std::size_t offset) {
  return static_cast<qsizetype>(std::lower_bound(byteOf.begin(), byteOf.end() - 1, offset) - byteOf.begin());
}

}  // namespace

TextPattern::TextPattern(const QString& text, SearchOptions options, bool utf8)
    : options_(options), utf8_(utf8), text_(text) {
  if (text.isEmpty()) {
    error_ = QCoreApplication::translate("TextPattern", "Nothing to find");
    return;
  }
  if (!options.regex) {
    needle_ = Encode(text, utf8);
    wide_ = utf8 && !options.matchCase && !IsAscii(text);
    return;
  }
  regex_.setPattern(text);
  if (!options.matchCase) regex_.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
  if (!regex_.isValid())
    error_ = QCoreApplication::translate("TextPattern", "Not a regular expression: %1").arg(regex_.errorString());
}

bool TextPattern::Whole(std::string_view line, std::size_t start, std::size_t length) const {
  if (!options_.wholeWord) return true;
  // A match that starts (ends) with a word character may not continue a word
  // before (after) it: CALL is no whole word in L_000110_CALL.
  if (IsWordChar(line[start]) && start > 0 && IsWordChar(line[start - 1])) return false;
  const std::size_t end = start + length;
  if (IsWordChar(line[end - 1]) && end < line.size() && IsWordChar(line[end])) return false;
  return true;
}

bool TextPattern::SameAt(std::string_view line, std::size_t at) const {
  const auto& fold = FoldTable(utf8_);
  for (std::size_t k = 0; k < needle_.size(); ++k) {
    const char a = line[at + k], b = needle_[k];
    if (options_.matchCase ? a != b : fold[static_cast<unsigned char>(a)] != fold[static_cast<unsigned char>(b)])
      return false;
  }
  return true;
}

std::optional<TextMatch> TextPattern::MatchAt(const QString& line, const std::vector<std::size_t>& byteOf,
                                              std::string_view bytes, qsizetype at, bool anchored) const {
  const auto found = [&](qsizetype start, qsizetype length) -> std::optional<TextMatch> {
    const std::size_t from = byteOf[static_cast<std::size_t>(start)];
    const TextMatch match{from, byteOf[static_cast<std::size_t>(start + length)] - from};
    return match.length > 0 && Whole(bytes, match.start, match.length) ? std::optional(match) : std::nullopt;
  };
  if (!options_.regex) {
    // A text beyond ASCII in either case.
    for (qsizetype i = at; i <= line.size() - text_.size(); ++i) {
      i = line.indexOf(text_, i, Qt::CaseInsensitive);
      if (i < 0 || (anchored && i != at)) break;
      if (const auto match = found(i, text_.size())) return match;
      if (anchored) break;
    }
    return std::nullopt;
  }
  const auto option = anchored ? QRegularExpression::AnchorAtOffsetMatchOption : QRegularExpression::NoMatchOption;
  for (auto matches = regex_.globalMatch(line, at, QRegularExpression::NormalMatch, option); matches.hasNext();) {
    const QRegularExpressionMatch m = matches.next();
    if (m.capturedLength() == 0) continue;
    if (const auto match = found(m.capturedStart(), m.capturedLength())) return match;
    if (anchored) break;
  }
  return std::nullopt;
}

std::optional<TextMatch> TextPattern::First(std::string_view line, std::size_t from) const {
  if (!IsValid() || from > line.size()) return std::nullopt;
  if (ByCharacter()) {
    std::vector<std::size_t> byteOf;
    const QString text = Decode(line, utf8_, byteOf);
    return MatchAt(text, byteOf, line, UnitAt(byteOf, from), false);
  }
  for (std::size_t at = from; at + needle_.size() <= line.size(); ++at)
    if (SameAt(line, at) && Whole(line, at, needle_.size())) return TextMatch{at, needle_.size()};
  return std::nullopt;
}

std::optional<TextMatch> TextPattern::Last(std::string_view line, std::size_t limit) const {
  if (!IsValid()) return std::nullopt;
  limit = std::min(limit, line.size());
  if (ByCharacter()) {
    std::vector<std::size_t> byteOf;
    const QString text = Decode(line.substr(0, limit), utf8_, byteOf);
    for (qsizetype at = text.size(); at-- > 0;)
      if (const auto found = MatchAt(text, byteOf, line, at, true)) return found;
    return std::nullopt;
  }
  if (limit < needle_.size()) return std::nullopt;
  for (std::size_t at = limit - needle_.size() + 1; at-- > 0;)
    if (SameAt(line, at) && Whole(line, at, needle_.size())) return TextMatch{at, needle_.size()};
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ParseBytes(const QString& text) {
  // Separators and the usual hex prefixes go; what is left must be pairs of
  // hex digits.
  QString digits = text.trimmed();
  static const QRegularExpression prefix("(0[xX]|\\$)");
  static const QRegularExpression separators("[\\s,;:-]+");
  digits.replace(prefix, " ");
  const QStringList parts = digits.split(separators, Qt::SkipEmptyParts);
  std::vector<std::uint8_t> bytes;
  for (const QString& part : parts) {
    if (part.size() % 2 != 0) return std::nullopt;
    for (qsizetype i = 0; i < part.size(); i += 2) {
      bool ok = false;
      const uint value = part.mid(i, 2).toUInt(&ok, 16);
      if (!ok) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(value));
    }
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::uint32_t> FindBytes(const MemoryImage& image, const std::vector<std::uint8_t>& bytes,
                                       std::uint64_t from, bool backward, bool* wrapped) {
  if (wrapped) *wrapped = false;
  if (bytes.empty()) return std::nullopt;
  const auto& runs = image.Runs();
  // Every start address in [low, high) where the bytes lie; the first or,
  // backwards, the last.
  auto search = [&](std::uint64_t low, std::uint64_t high) -> std::optional<std::uint32_t> {
    std::optional<std::uint32_t> found;
    for (const MemoryRun& run : runs) {
      if (run.bytes.size() < bytes.size()) continue;
      const std::uint64_t first = std::max<std::uint64_t>(low, run.address);
      const std::uint64_t last = std::min<std::uint64_t>(high, run.end() - bytes.size() + 1);
      if (first >= last) continue;
      const auto begin = run.bytes.begin() + static_cast<std::ptrdiff_t>(first - run.address);
      const auto end = run.bytes.begin() + static_cast<std::ptrdiff_t>(last - run.address + bytes.size() - 1);
      auto at = backward ? std::find_end(begin, end, bytes.begin(), bytes.end())
                         : std::search(begin, end, bytes.begin(), bytes.end());
      if (at == end) continue;
      found = static_cast<std::uint32_t>(run.address + static_cast<std::uint64_t>(at - run.bytes.begin()));
      if (!backward) return found;
    }
    return found;
  };
  constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
  if (auto found = backward ? search(0, from) : search(from, kAll)) return found;
  auto found = backward ? search(from, kAll) : search(0, from);
  if (found && wrapped) *wrapped = true;
  return found;
}

}  // namespace tolvane::gui
