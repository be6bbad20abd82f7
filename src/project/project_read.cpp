// Reading a project file: parsed with toml++ (header-only here, so that no
// program depends on the shared library's build of it), then checked whole
// entry by entry; the first fault refuses the file with its line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "project/project.h"
#include "project/project_text.h"
#include "project/toml_bounds.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/shown.h"
#include "text/textfile.h"

namespace tolvane {

using project_text::AddressDigits;
using project_text::Hex;
using project_text::IsAsciiLetter;
using project_text::IsDigit;
using project_text::kMarkNames;

class ProjectReader {
 public:
  ProjectReader(const toml::table& root, std::vector<TomlComment> comments)
      : root_(root), comments_(std::move(comments)) {}

  Project Read() {
    ReadFormat();
    for (const auto& [key, node] : root_) {
      const std::string k(key.str());
      if (k == "format") continue;
      if (k == "device") {
        ReadDevice(node);
      } else if (k == "instruction_set") {
        ReadInstructionSet(node);
      } else if (k == "entries") {
        ReadEntries(node);
      } else if (k == "image") {
        ReadImage(Table(node, "image"));
      } else if (k == "names") {
        ReadNames(Table(node, "names"));
      } else if (k == "comments" || k == "headers") {
        const bool header = k == "headers";
        ReadTexts(Table(node, k), k, header ? CommentPlace::kHeaders : CommentPlace::kComments,
                  [&](std::uint32_t a, std::string text) {
                    return header ? ProjectEdit::SetHeader(a, std::move(text))
                                  : ProjectEdit::SetComment(a, std::move(text));
                  });
      } else if (k == "bsr") {
        ReadBsr(Table(node, "bsr"));
      } else if (k == "ranges") {
        ReadRanges(node);
      } else {
        Fail(LineOf(node), "unknown key '" + ShownText(k) + "'");
      }
    }
    KeepComments();
    return std::move(p_);
  }

 private:
  // The format first: a newer file is refused as such, not by what it adds.
  void ReadFormat() {
    const toml::node* format = root_.get("format");
    if (!format) Fail(1, "no 'format = " + std::to_string(kProjectFormat) + "' line: not a project file");
    if (!format->is_integer()) Fail(LineOf(*format), "format: a number is expected");
    if (const std::int64_t v = format->as_integer()->get(); v != kProjectFormat)
      Fail(LineOf(*format),
           "format " + std::to_string(v) + ": this program reads format " + std::to_string(kProjectFormat));
    Slot(LineOf(*format), {CommentPlace::kTop, 0, 1});
  }

  // --- the file's own comments, each kept by the entry it stood by

  // An entry read from `line`, a place the writer writes a line for.
  void Slot(std::size_t line, CommentPlace place) { slots_.emplace_back(line, place); }

  // A comment on a line of its own stands before the entry that follows it;
  // one after an entry on its line stays on that entry's line.
  void KeepComments() {
    std::stable_sort(slots_.begin(), slots_.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (TomlComment& c : comments_) {
      if (c.ownLine && c.text == project_text::kProjectHeading) continue;  // the writer's own
      HandComment kept;
      kept.text = std::move(c.text);
      const auto after = std::upper_bound(slots_.begin(), slots_.end(), c.line,
                                          [](std::size_t line, const auto& slot) { return line < slot.first; });
      if (!c.ownLine && after != slots_.begin()) {
        // On a line of several places (a list on one line, a table made by a
        // dotted key), the first entry's, so that it stays on the line the
        // writer writes for it.
        auto on = std::prev(after);
        while (on != slots_.begin() && std::prev(on)->first == on->first) --on;
        const auto line = on;
        while (on != after && on->second.slot == 0) ++on;
        kept.place = (on == after ? line : on)->second;
        kept.trailing = true;
      } else if (after != slots_.end()) {
        kept.place = after->second;
      } else {
        kept.place = {CommentPlace::kEnd, 0, 0};
      }
      p_.handComments_.push_back(std::move(kept));
    }
    std::stable_sort(p_.handComments_.begin(), p_.handComments_.end(),
                     [](const HandComment& x, const HandComment& y) { return x.place < y.place; });
  }

  // Refuses an address of `table` given twice (in two spellings: 0x40 and
  // 0x000040 are two keys to TOML), at the later of its lines; else notes
  // the line. (The TOML reader hands keys over in their text's order.)
  void RefuseTwice(const std::string& table, std::uint32_t address, std::size_t line, const std::string& entry) {
    if (const auto it = p_.lines_.find({table, address}); it != p_.lines_.end())
      Fail(std::max(line, it->second), entry + ": the same address as on line " +
                                           std::to_string(std::min(line, it->second)) +
                                           " (written otherwise); an address is given once");
    p_.lines_[{table, address}] = line;
  }

  void ReadDevice(const toml::node& node) {
    const std::string d = String(node, "device");
    if (d.empty() || d.size() > 32 ||
        !std::all_of(d.begin(), d.end(), [](char c) { return IsAsciiLetter(c) || IsDigit(c); }))
      Fail(LineOf(node), "device \"" + ShownText(d) + "\": a device name has only letters and digits, e.g. 18F452");
    p_.device = d;
    p_.lines_[{"device", 0}] = LineOf(node);
    Slot(LineOf(node), {CommentPlace::kTop, 1, 1});
  }

  void ReadInstructionSet(const toml::node& node) {
    const std::string s = String(node, "instruction_set");
    if (s != "standard" && s != "extended")
      Fail(LineOf(node), "instruction_set \"" + ShownText(s) + "\": \"standard\" or \"extended\" is expected");
    p_.extended = s == "extended";
    p_.lines_[{"instruction_set", 0}] = LineOf(node);
    Slot(LineOf(node), {CommentPlace::kTop, 2, 1});
  }

  void ReadEntries(const toml::node& node) {
    const toml::array* list = node.as_array();
    if (!list) Fail(LineOf(node), "entries: a list of addresses is expected, e.g. [0x000100]");
    Slot(LineOf(node), {CommentPlace::kTop, 3, 1});
    for (const toml::node& item : *list) {
      const std::uint32_t a = Integer(item, "entries", 0xFFFFFFFF);
      ProjectEdit e;
      e.kind = ProjectEdit::Kind::kEntry;
      e.address = a;
      e.value = 1;
      Check(LineOf(item), "entries " + Hex(a, 6), e);
      RefuseTwice("entries", a, LineOf(item), "entries " + Hex(a, 6));
      Slot(LineOf(item), {CommentPlace::kEntries, a, 1});
    }
  }

  void ReadNames(const toml::table& names) {
    for (const auto& [sub, subNode] : names) {
      const std::string s(sub.str());
      const auto kind = s == "code"        ? NameKind::kCode
                        : s == "data"      ? NameKind::kData
                        : s == "registers" ? NameKind::kRegister
                                           : std::optional<NameKind>();
      if (!kind) Fail(LineOf(subNode), "names." + ShownText(s) + ": unknown table (code, data or registers)");
      const auto section = static_cast<CommentPlace::Section>(CommentPlace::kNamesCode + static_cast<int>(*kind));
      ReadTexts(Table(subNode, "names." + s), "names." + s, section,
                [&](std::uint32_t a, std::string text) { return ProjectEdit::SetName(*kind, a, std::move(text)); });
    }
  }

  void ReadBsr(const toml::table& table) {
    Slot(LineOf(table), {CommentPlace::kBsr, 0, 0});
    for (const auto& [addrKey, valueNode] : table) {
      const std::uint32_t a = Address(addrKey, "bsr");
      ProjectEdit e;
      e.kind = ProjectEdit::Kind::kBsr;
      e.address = a;
      e.value = static_cast<std::uint8_t>(Integer(valueNode, "bsr " + Hex(a, 6), 255));
      Check(LineOf(valueNode), "bsr " + Hex(a, 6), e);
      RefuseTwice("bsr", a, LineOf(valueNode), "bsr " + Hex(a, 6));
      Slot(LineOf(valueNode), {CommentPlace::kBsr, a, 1});
    }
  }

  [[noreturn]] static void Fail(std::size_t line, const std::string& message) { throw InputError(message, line); }

  static std::size_t LineOf(const toml::node& node) { return node.source().begin.line; }

  static const toml::table& Table(const toml::node& node, const std::string& what) {
    const toml::table* t = node.as_table();
    if (!t) Fail(LineOf(node), what + ": a table is expected");
    return *t;
  }

  static std::string String(const toml::node& node, const std::string& what) {
    const auto* s = node.as_string();
    if (!s) Fail(LineOf(node), what + ": a string in quotes is expected");
    return s->get();
  }

  static std::uint32_t Integer(const toml::node& node, const std::string& what, std::uint32_t max) {
    const auto* i = node.as_integer();
    if (!i) Fail(LineOf(node), what + ": a number is expected");
    if (i->get() < 0 || i->get() > static_cast<std::int64_t>(max))
      Fail(LineOf(node), what + ": " + std::to_string(i->get()) + " is out of range");
    return static_cast<std::uint32_t>(i->get());
  }

  // A key written 0x and hex digits.
  static std::uint32_t Address(const toml::key& key, const std::string& table) {
    const std::string_view s = key.str();
    const std::size_t line = key.source().begin.line;
    const bool ok =
        s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
        std::all_of(s.begin() + 2, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok) Fail(line, table + ": '" + ShownText(s) + "' is no address (0x and hex digits, e.g. 0x000040)");
    return static_cast<std::uint32_t>(std::stoul(std::string(s.substr(2)), nullptr, 16));
  }

  void Check(std::size_t line, const std::string& entry, const ProjectEdit& edit) {
    if (std::string why = p_.Refusal(edit); !why.empty()) Fail(line, entry + ": " + why);
    p_.Apply(edit);
  }

  template <class MakeEdit>
  void ReadTexts(const toml::table& table, const std::string& name, CommentPlace::Section section, MakeEdit make) {
    Slot(LineOf(table), {section, 0, 0});
    for (const auto& [key, node] : table) {
      const std::uint32_t a = Address(key, name);
      const std::string entry = name + " " + Hex(a, name == "names.registers" ? 3 : 6);
      const std::string text = String(node, entry);
      Check(LineOf(node), entry + " = \"" + ShownText(text) + "\"", make(a, text));
      RefuseTwice(name, a, LineOf(node), entry);
      Slot(LineOf(node), {section, a, 1});
    }
  }

  void ReadImage(const toml::table& table) {
    ImageIdentity id;
    bool size = false, digest = false;
    Slot(LineOf(table), {CommentPlace::kImage, 0, 0});
    for (const auto& [key, node] : table) {
      const std::string k(key.str());
      Slot(LineOf(node), {CommentPlace::kImage, 0, static_cast<std::uint8_t>(k == "size" ? 1 : 2)});
      if (k == "size") {
        const auto* i = node.as_integer();
        if (!i || i->get() < 0) Fail(LineOf(node), "image.size: a byte count is expected");
        id.size = static_cast<std::uint64_t>(i->get());
        size = true;
      } else if (k == "sha256") {
        id.sha256 = String(node, "image.sha256");
        if (id.sha256.size() != 64 || !std::all_of(id.sha256.begin(), id.sha256.end(),
                                                   [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }))
          Fail(LineOf(node), "image.sha256: 64 lower-case hex digits are expected");
        digest = true;
      } else {
        Fail(LineOf(node), "image: unknown key '" + ShownText(k) + "' (size, sha256)");
      }
    }
    if (!size || !digest) Fail(LineOf(table), "image: both size and sha256 are needed");
    p_.identity = id;
  }

  void ReadRanges(const toml::node& node) {
    const toml::array* list = node.as_array();
    if (!list) Fail(LineOf(node), "ranges: a list of [[ranges]] tables is expected");
    std::vector<std::pair<MarkedRange, std::size_t>> ranges;
    for (const toml::node& item : *list) {
      const toml::table& t = Table(item, "ranges");
      MarkedRange r;
      bool start = false, end = false, mark = false;
      std::size_t keyLines[3] = {};  // start, end, mark
      for (const auto& [key, value] : t) {
        const std::string k(key.str());
        keyLines[k == "start" ? 0 : k == "end" ? 1 : 2] = LineOf(value);
        if (k == "start") {
          r.start = Integer(value, "ranges.start", 0xFFFFFFFF);
          start = true;
        } else if (k == "end") {
          r.end = Integer(value, "ranges.end", 0xFFFFFFFF);
          end = true;
        } else if (k == "mark") {
          const std::string m = String(value, "ranges.mark");
          const auto it = std::find(std::begin(kMarkNames), std::end(kMarkNames), m);
          if (it == std::end(kMarkNames))
            Fail(LineOf(value), "ranges.mark \"" + ShownText(m) + "\": code, bytes, words, text, table or erased");
          r.mark = static_cast<RangeMark>(it - std::begin(kMarkNames));
          mark = true;
        } else {
          Fail(LineOf(value), "ranges: unknown key '" + ShownText(k) + "' (start, end, mark)");
        }
      }
      if (!start || !end || !mark) Fail(LineOf(t), "ranges: each range has a start, an end and a mark");
      const std::string entry = "ranges " + Hex(r.start, 6) + "-" + Hex(r.end, 6);
      ProjectEdit e = ProjectEdit::Mark(r.start, r.end, r.mark);
      if (std::string why = p_.Refusal(e); !why.empty()) Fail(LineOf(t), entry + ": " + why);
      ranges.emplace_back(r, LineOf(t));
      Slot(LineOf(t), {CommentPlace::kRanges, r.start, 0});
      for (std::uint8_t k = 0; k < 3; ++k) Slot(keyLines[k], {CommentPlace::kRanges, r.start, std::uint8_t(k + 1)});
    }
    std::sort(ranges.begin(), ranges.end(), [](const auto& x, const auto& y) { return x.first.start < y.first.start; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
      if (ranges[i].first.start < ranges[i - 1].first.end) {
        const auto& [r, line] = ranges[i];
        Fail(line, "ranges " + Hex(r.start, 6) + "-" + Hex(r.end, 6) + " overlaps the range from line " +
                       std::to_string(ranges[i - 1].second));
      }
    for (const auto& [r, line] : ranges) {
      p_.Apply(ProjectEdit::Mark(r.start, r.end, r.mark));
      p_.lines_[{"ranges", r.start}] = line;
    }
  }

  const toml::table& root_;
  std::vector<TomlComment> comments_;
  std::vector<std::pair<std::size_t, CommentPlace>> slots_;  // line, place
  Project p_;
};

Project ParseProject(std::string_view text, const std::string& fileName) {
  // The file is ASCII: other characters stand in strings as \uXXXX escapes.
  // (The TOML reader of Debian 12, toml++ 3.3.0, reaches undefined behaviour
  // where it looks for white space at many characters beyond ASCII; in
  // escapes it never sees them.)
  // Nor does it see keys or lines deep or long enough to run it out of stack.
  std::vector<TomlComment> comments = CheckTomlBounds(text);
  toml::table root;
  try {
    root = toml::parse(text, fileName);
  } catch (const toml::parse_error& e) {
    throw InputError("TOML: " + ShownText(e.description(), 200), e.source().begin.line);
  }
  return ProjectReader(root, std::move(comments)).Read();
}

Project ReadProject(const std::filesystem::path& path, FileStamp* stamp) {
  if (stamp) *stamp = {};
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  const TextLines lines = ReadTextLines(path, stamp);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    text += '\n';
  }
  return ParseProject(text, path.string());
}

void CheckReservedNames(const Project& project, const ReservedNames& reserved, const std::string& fileName) {
  (void)fileName;
  for (const NameKind kind : {NameKind::kCode, NameKind::kData, NameKind::kRegister}) {
    const std::string table = std::string("names.") + NameKindKey(kind);
    for (const auto& [address, name] : project.Names(kind))
      if (std::string why = NameRefusal(name, &reserved); !why.empty())
        throw InputError(table + " " + Hex(address, AddressDigits(kind)) + " = \"" + ShownText(name) + "\": " + why,
                         project.LineOf(table, address));
  }
}

}  // namespace tolvane
