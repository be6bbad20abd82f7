#include "project/ulist.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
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

namespace {

// A name of program memory (code, or data over an optional range) or a register.
struct UlistName {
  std::string name;  // as written
  std::uint32_t address = 0;
  std::optional<std::uint32_t> last;  // data: the range's last byte
};

bool GpdasmNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool ImageHolds(const MemoryImage& image, std::uint32_t address) {
  return image.At(address & ~1u) || image.At(address | 1u);
}

class UlistWriter {
 public:
  UlistWriter(const Project& project, const MemoryImage* image, std::vector<std::string>* warnings)
      : project_(project), image_(image), warnings_(warnings) {}

  TextLines Write() {
    // Names gpdasm reads as they are first, so that a changed one cannot take theirs.
    for (const NameKind kind : {NameKind::kCode, NameKind::kData, NameKind::kRegister})
      for (const auto& [a, name] : project_.Names(kind))
        if (std::all_of(name.begin(), name.end(), GpdasmNameChar)) taken_.insert(name);
    std::vector<UlistName> code, data, registers;
    for (const auto& [a, name] : project_.Names(NameKind::kCode)) Add(code, name, a, std::nullopt, true);
    for (const auto& [a, name] : project_.Names(NameKind::kData)) Add(data, name, a, RangeEnd(name, a), true);
    for (const auto& [a, name] : project_.Names(NameKind::kRegister)) Add(registers, name, a, std::nullopt, false);
    DropRangesOverNames(code, data);
    TextLines out;
    out.emplace_back("; Names from a Tolvane project, as a gpdasm label file (gpdasm -k)");
    if (!code.empty() || !data.empty()) {
      out.emplace_back("[CODE]");
      for (const UlistName& n : code) out.push_back(n.name + " = " + Hex(n.address, 6));
      if (!data.empty()) {
        out.emplace_back("<CDATA>{");
        for (const UlistName& n : data)
          out.push_back(n.name + " = " + Hex(n.address, 6) + (n.last ? ":" + Hex(*n.last, 6) : ""));
        out.emplace_back("}");
      }
    }
    if (!registers.empty()) {
      out.emplace_back("[DATA]");
      for (const UlistName& n : registers) out.push_back(n.name + " = " + Hex(n.address, 3));
    }
    return out;
  }

 private:
  void Warn(const std::string& text) {
    if (warnings_) warnings_->push_back(text);
  }

  // The last byte of the marked range of data that starts at a data name.
  std::optional<std::uint32_t> RangeEnd(const std::string& name, std::uint32_t a) {
    for (const MarkedRange& r : project_.Ranges())
      if (r.start == a && r.mark != RangeMark::kCode && r.end > a + 1) {
        if (!image_ || ImageHolds(*image_, r.end - 1)) return r.end - 1;
        Warn("data name '" + name + "' written without its range " + Hex(r.start, 6) + "-" + Hex(r.end - 1, 6) +
             ": the image does not hold it to its end");
      }
    return std::nullopt;
  }

  void Add(std::vector<UlistName>& to, const std::string& name, std::uint32_t a, std::optional<std::uint32_t> last,
           bool program) {
    if (program && image_ && !ImageHolds(*image_, a)) {
      Warn("name '" + name + "' (" + Hex(a, 6) + ") left out: the image holds nothing there");
      return;
    }
    std::string form = name;
    for (char& c : form)
      if (!GpdasmNameChar(c)) c = '_';
    if (form != name) {
      if (!taken_.insert(form).second) {
        Warn("name '" + name + "' left out: gpdasm reads no '?' in a name, and '" + form + "' names another place");
        return;
      }
      Warn("name '" + name + "' written as '" + form + "': gpdasm reads no '?' in a name");
    }
    to.push_back({form, a, last});
  }

  // gpdasm refuses a range that holds another name of program memory.
  void DropRangesOverNames(const std::vector<UlistName>& code, std::vector<UlistName>& data) {
    std::map<std::uint32_t, std::string> starts;
    for (const UlistName& n : code) starts.emplace(n.address, n.name);
    for (const UlistName& n : data) starts.emplace(n.address, n.name);
    for (UlistName& n : data) {
      if (!n.last) continue;
      const auto inside = starts.upper_bound(n.address);
      if (inside == starts.end() || inside->first > *n.last) continue;
      Warn("data name '" + n.name + "' written without its range " + Hex(n.address, 6) + "-" + Hex(*n.last, 6) + ": '" +
           inside->second + "' (" + Hex(inside->first, 6) + ") lies in it");
      n.last.reset();
    }
  }

  const Project& project_;
  const MemoryImage* image_;
  std::vector<std::string>* warnings_;
  std::set<std::string> taken_;
};

}  // namespace

TextLines FormatUlist(const Project& project, const MemoryImage* image, std::vector<std::string>* warnings) {
  return UlistWriter(project, image, warnings).Write();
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
