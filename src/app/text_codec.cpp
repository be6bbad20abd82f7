#include "text_codec.h"

namespace tolvane::gui {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence at text[at] and its character; 0 when none
// starts there (a stray continuation byte, an overlong or cut sequence, a
// surrogate, or past U+10FFFF).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t* code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t value = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) return 0;
  *code = value;
  return length;
}

}  // namespace

std::size_t CharBytes(std::string_view text, std::size_t at, bool utf8) {
  if (!utf8 || at >= text.size()) return 1;
  char32_t code = 0;
  const std::size_t length = Utf8Sequence(text, at, &code);
  return length == 0 ? 1 : length;
}

char32_t CharAt(std::string_view text, std::size_t at, bool utf8) {
  if (at >= text.size()) return 0;
  if (!utf8) return static_cast<unsigned char>(text[at]);
  char32_t code = 0;
  return Utf8Sequence(text, at, &code) == 0 ? kReplacement : code;
}

std::size_t PreviousChar(std::string_view text, std::size_t at, bool utf8) {
  if (at == 0) return 0;
  if (!utf8) return at - 1;
  // Characters are found from the start: a byte that looks like a
  // continuation may belong to no sequence.
  std::size_t start = 0;
  for (std::size_t i = 0; i < at && i < text.size(); i += CharBytes(text, i, true)) start = i;
  return start;
}

QString Decode(std::string_view text, bool utf8) {
  if (!utf8) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  std::vector<std::size_t> unused;
  return Decode(text, true, unused);
}

QString Decode(std::string_view text, bool utf8, std::vector<std::size_t>& byteOf) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  byteOf.clear();
  for (std::size_t i = 0; i < text.size();) {
    const char32_t code = CharAt(text, i, utf8);
    if (code > 0xFFFF) {
      out.append(QChar::highSurrogate(code));
      out.append(QChar::lowSurrogate(code));
      byteOf.push_back(i);
      byteOf.push_back(i);
    } else {
      out.append(QChar(static_cast<char16_t>(code)));
      byteOf.push_back(i);
    }
    i += CharBytes(text, i, utf8);
  }
  byteOf.push_back(text.size());
  return out;
}

std::string Encode(const QString& text, bool utf8) {
  if (utf8) return text.toUtf8().toStdString();
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) out += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?';
  return out;
}

}  // namespace tolvane::gui
