#include "project/ulist.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "text/convert.h"
#include "text/errors.h"
#include "text/shown.h"

namespace tolvane {

namespace {

std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// A number as gpdasm's label files write one: decimal, or 0x and hex digits.
std::optional<std::uint32_t> Number(std::string_view s) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                      : -1;
    if (d < 0) return std::nullopt;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  if (v > 0xFFFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Marks the ranges as words, as one Mark each in turn would. All are of one
// mark, so their order does not matter: in address order, with those that
// overlap or touch made one, each lands at the end of what was changed
// before it (no range of the project moves more than once).
void MarkWords(Project& project, std::vector<MarkedRange> marks) {
  std::sort(marks.begin(), marks.end(), [](const MarkedRange& x, const MarkedRange& y) { return x.start < y.start; });
  std::vector<MarkedRange> joined;
  for (const MarkedRange& r : marks) {
    if (!joined.empty() && r.start <= joined.back().end)
      joined.back().end = std::max(joined.back().end, r.end);
    else
      joined.push_back(r);
  }
  for (const MarkedRange& r : joined) project.Apply(ProjectEdit::Mark(r.start, r.end, r.mark));
}

}  // namespace

TextLines FormatUlist(const Project& project) {
  TextLines out;
  out.emplace_back("; Names from a Tolvane project, as a gpdasm label file (gpdasm -k)");
  const auto& code = project.Names(NameKind::kCode);
  const auto& data = project.Names(NameKind::kData);
  const auto& registers = project.Names(NameKind::kRegister);
  if (!code.empty() || !data.empty()) {
    out.emplace_back("[CODE]");
    for (const auto& [a, name] : code) out.push_back(name + " = " + Hex(a, 6));
    if (!data.empty()) {
      out.emplace_back("<CDATA>{");
      for (const auto& [a, name] : data) {
        std::string line = name + " = " + Hex(a, 6);
        for (const MarkedRange& r : project.Ranges())
          if (r.start == a && r.mark != RangeMark::kCode && r.end > a + 1) line += ":" + Hex(r.end - 1, 6);
        out.push_back(line);
      }
      out.emplace_back("}");
    }
  }
  if (!registers.empty()) {
    out.emplace_back("[DATA]");
    for (const auto& [a, name] : registers) out.push_back(name + " = " + Hex(a, 3));
  }
  return out;
}

void ImportUlist(Project& project, const TextLines& lines, const ReservedNames* reserved) {
  Project result = project;
  std::vector<MarkedRange> marks;  // made once all lines are read
  enum class Section { kNone, kCode, kData, kEeprom } section = Section::kNone;
  bool inData = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t lineNo = i + 1;
    std::string line(lines[i]);
    if (const std::size_t semi = line.find(';'); semi != std::string::npos) line.erase(semi);
    line = Trim(line);
    if (line.empty()) continue;
    const auto fail = [&](const std::string& why) { throw InputError(why, lineNo); };
    if (line.front() == '[') {
      const std::string name = UpperCase(Trim(line.substr(1, line.find(']') - 1)));
      if (line.back() != ']') fail("a section is written [CODE], [DATA] or [EEDATA]");
      section = name == "CODE"     ? Section::kCode
                : name == "DATA"   ? Section::kData
                : name == "EEDATA" ? Section::kEeprom
                                   : (fail("unknown section [" + ShownText(name) + "]"), Section::kNone);
      inData = false;
      continue;
    }
    if (line.front() == '<') {
      std::string compact;
      for (const char c : line)
        if (c != ' ' && c != '\t') compact += c;
      if (UpperCase(compact) != "<CDATA>{") fail("only <CDATA>{ opens a block");
      if (section != Section::kCode) fail("<CDATA> stands only in the [CODE] section");
      inData = true;
      continue;
    }
    if (line == "}") {
      inData = false;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) fail("a line is NAME = ADDRESS, NAME = START:END or NAME = START#SIZE");
    const std::string name = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (section == Section::kNone) fail("a name before any section ([CODE] or [DATA])");
    if (section == Section::kEeprom) continue;
    std::optional<std::uint32_t> start, last;
    if (const std::size_t sep = value.find_first_of(":#"); sep != std::string::npos) {
      start = Number(Trim(value.substr(0, sep)));
      const auto second = Number(Trim(value.substr(sep + 1)));
      if (start && second) {
        if (value[sep] == ':')
          last = *second;
        else if (*second > 0)
          last = *start + *second - 1;
      }
      if (!start || !last || *last < *start)
        fail("'" + ShownText(value) + "' is no range of addresses this import reads");
    } else {
      start = Number(value);
      if (!start) fail("'" + ShownText(value) + "' is no address this import reads (a number: decimal or 0x hex)");
    }
    const NameKind kind = section == Section::kData ? NameKind::kRegister : inData ? NameKind::kData : NameKind::kCode;
    const ProjectEdit edit = ProjectEdit::SetName(kind, *start, name);
    if (std::string why = result.Refusal(edit, reserved); !why.empty()) fail(ShownText(name) + ": " + why);
    result.Apply(edit, reserved);
    if (kind == NameKind::kData && last) {
      const std::uint32_t end = (*last + 2) & ~1u;
      const ProjectEdit mark = ProjectEdit::Mark(*start, end, RangeMark::kWords);
      if (std::string why = result.Refusal(mark); !why.empty()) fail(ShownText(name) + ": " + why);
      marks.push_back({*start, end, RangeMark::kWords});
    }
  }
  MarkWords(result, std::move(marks));
  project = std::move(result);
}

}  // namespace tolvane
