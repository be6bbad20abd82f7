// Which names and comments a project takes: a name is a gpasm identifier that
// no word of gpasm's (gpasm_words.h) or label of the program's own spells,
// and a comment one line of UTF-8 text.
#include <algorithm>
#include <cctype>

#include "project/gpasm_words.h"
#include "project/project.h"
#include "project/project_text.h"
#include "text/convert.h"
#include "text/shown.h"

namespace tolvane {

using project_text::IsAsciiLetter;
using project_text::IsDigit;
using project_text::Utf8Length;

namespace {

// The names the program gives labels by itself.
bool IsGeneratedName(std::string_view upper) {
  if (upper == "RESET_VECTOR" || upper == "HIGH_INT" || upper == "LOW_INT") return true;
  if (upper.size() != 8 || upper[1] != '_' || std::string_view("VRTL").find(upper[0]) == std::string_view::npos)
    return false;
  return std::all_of(upper.begin() + 2, upper.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string NameRefusal(std::string_view name, const ReservedNames* reserved) {
  if (name.empty()) return "a name cannot be empty";
  if (name.size() > kMaxNameLength)
    return "a name has at most " + std::to_string(kMaxNameLength) + " characters (this one " +
           std::to_string(name.size()) + ")";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '?') continue;
    if (c == ';') return "a name cannot hold ';' (it starts a comment)";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "a name cannot hold control characters (line ends, tabs)";
    // The whole character where it is UTF-8, else its byte.
    const std::size_t n = std::max<std::size_t>(DecodeUtf8(name, i).length, 1);
    return "a name holds only letters, digits, '_' and '?' (not '" + ShownText(name.substr(i, n)) + "')";
  }
  if (IsDigit(name[0])) return "a name cannot start with a digit";
  if (std::string why = GpasmWordRefusal(name); !why.empty()) return why;
  const std::string upper = UpperCase(name);
  if (IsGeneratedName(upper)) return "'" + std::string(name) + "' has the form of the program's own label names";
  if (reserved && reserved->upper.count(upper))
    return "'" + std::string(name) + "' is a mnemonic or a symbol of the device's include file";
  return {};
}

std::string CommentRefusal(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return "a comment cannot hold control characters (line ends, tabs)";
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = Utf8Length(text, i);
    if (n == 0) return "a comment must be UTF-8 text without control characters";
    i += n;
  }
  // Characters, not bytes: a comment in Greek or Japanese takes as many as
  // one in English.
  if (const std::size_t chars = CountChars(text); chars > kMaxCommentLength)
    return "a comment has at most " + std::to_string(kMaxCommentLength) + " characters (this one " +
           std::to_string(chars) + ")";
  return {};
}

}  // namespace tolvane
