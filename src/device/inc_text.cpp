#include "device/inc_text.h"

#include <array>

#include "text/convert.h"
#include "text/errors.h"

namespace tolvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string_view SkipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// The name at the start of s (after blanks), moving s past it.
std::string_view TakeName(std::string_view& s) {
  s = SkipBlanks(s);
  std::size_t i = 0;
  while (i < s.size() && IsNameChar(s[i])) ++i;
  const std::string_view name = s.substr(0, i);
  s.remove_prefix(i);
  return name;
}

// H'1F', 0x1F or 31 at the start of s, moving s past it.
std::optional<std::uint32_t> TakeNumber(std::string_view& s) {
  s = SkipBlanks(s);
  std::size_t end = 0;
  std::string_view digits;
  int base = 10;
  if (s.size() > 2 && (s[0] == 'H' || s[0] == 'h') && s[1] == '\'') {
    end = s.find('\'', 2);
    if (end == std::string_view::npos) return std::nullopt;
    digits = s.substr(2, end - 2);
    ++end;
    base = 16;
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    while (2 + end < s.size() && HexDigitValue(s[2 + end]) >= 0) ++end;
    digits = s.substr(2, end);
    end += 2;
    base = 16;
  } else {
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    digits = s.substr(0, end);
  }
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0 || d >= base) return std::nullopt;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  if (v > UINT32_MAX) return std::nullopt;
  s.remove_prefix(end);
  return static_cast<std::uint32_t>(v);
}

bool TakeKeyword(std::string_view& s, std::string_view upper) {
  const std::string_view rest = SkipBlanks(s);
  if (rest.size() < upper.size() || UpperCase(rest.substr(0, upper.size())) != upper) return false;
  if (rest.size() > upper.size() && IsNameChar(rest[upper.size()])) return false;
  s = rest.substr(upper.size());
  return true;
}

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

std::optional<Equate> ParseEquate(std::string_view line) {
  std::string_view rest = line;
  Equate e;
  e.name = TakeName(rest);
  if (e.name.empty() || (e.name[0] >= '0' && e.name[0] <= '9')) return std::nullopt;
  if (!TakeKeyword(rest, "EQU")) return std::nullopt;
  const auto value = TakeNumber(rest);
  if (!value) return std::nullopt;
  e.value = *value;
  rest = SkipBlanks(rest);
  if (!rest.empty() && rest[0] != ';') return std::nullopt;
  if (!rest.empty()) e.comment = rest.substr(1);
  return e;
}

bool LooksLikeEquate(std::string_view line) {
  std::string_view rest = line;
  return !TakeName(rest).empty() && TakeKeyword(rest, "EQU");
}

std::optional<std::string> SectionTitle(std::string_view line) {
  if (!line.starts_with(";-----")) return std::nullopt;
  std::string_view s = line.substr(1);
  while (!s.empty() && s.front() == '-') s.remove_prefix(1);
  while (!s.empty() && (s.back() == '-' || IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  std::string title;
  for (const char c : TrimView(s)) {
    if (IsBlank(c) && !title.empty() && title.back() == ' ') continue;
    title += IsBlank(c) ? ' ' : c;
  }
  return title;
}

std::optional<SettingValue> ParseSettingValue(std::string_view text) {
  std::string_view rest = text;
  const std::string_view setting = TakeName(rest);
  rest = SkipBlanks(rest);
  if (setting.empty() || rest.empty() || rest[0] != '=') return std::nullopt;
  rest = SkipBlanks(rest.substr(1));
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  if (end == 0) return std::nullopt;
  return SettingValue{std::string(setting), std::string(rest.substr(0, end)), Trim(rest.substr(end))};
}

std::optional<std::uint32_t> ParseDirectiveValue(std::string_view line, std::string_view directive) {
  std::string_view rest = line;
  if (!TakeKeyword(rest, UpperCase(directive))) return std::nullopt;
  return TakeNumber(rest);
}

std::uint32_t IncBuildDate(std::string_view line) {
  const std::size_t at = FindUpperCase(line, "BUILD DATE");
  if (at == std::string_view::npos) return 0;
  std::string_view rest = line.substr(at + 10);
  rest = SkipBlanks(rest);
  if (rest.empty() || rest[0] != ':') return 0;
  rest.remove_prefix(1);
  const std::string_view month = TakeName(rest);
  const auto day = TakeNumber(rest), year = TakeNumber(rest);
  const std::string upper = UpperCase(month);
  std::uint32_t m = 0;
  for (std::uint32_t i = 0; i < kMonths.size(); ++i)
    if (upper == kMonths[i]) m = i + 1;
  if (m == 0 || !day || !year || *day < 1 || *day > 31 || *year < 1990 || *year > 9999) return 0;
  return *year * 10000 + m * 100 + *day;
}

std::string FormatDate(std::uint32_t d) {
  std::string out;
  AppendDecimal(out, d / 10000);
  out += '-';
  AppendDecimal(out, d / 1000 % 10);
  AppendDecimal(out, d / 100 % 10);
  out += '-';
  AppendDecimal(out, d / 10 % 10);
  AppendDecimal(out, d % 10);
  return out;
}

void RefuseNonText(const TextLines& lines) {
  const std::string_view first = lines.empty() ? std::string_view() : lines[0];
  if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF"))
    throw InputError("not 8-bit text: the file is UTF-16 (it starts with a byte order mark)");
  const std::string_view chars = lines.chars();
  if (const std::size_t nul = chars.find('\0'); nul != std::string_view::npos) {
    std::size_t line = 1;
    while (lines.LineEnd(line - 1) <= nul) ++line;
    throw InputError("not 8-bit text: the file holds NUL bytes", line);
  }
}

}  // namespace tolvane
