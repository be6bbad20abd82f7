// The project file: read with toml++ (header-only here, so that no program
// depends on the shared library's build of it), checked whole, and written
// back in a fixed order by address.
#include "project/project.h"

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <nettle/sha2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane {

namespace {

// gpasm's directives and the words its expressions and operands take, which
// a label of the same spelling would hide or clash with.
constexpr std::array<std::string_view, 80> kGpasmWords = {"ACCESS",
                                                          "BANKED",
                                                          "FAST",
                                                          "W",
                                                          "F",
                                                          "A",
                                                          "HIGH",
                                                          "LOW",
                                                          "UPPER",
                                                          "SCNSZ_LOW",
                                                          "SCNSZ_HIGH",
                                                          "SCNSZ_UPPER",
                                                          "SCNEND_LOW",
                                                          "SCNEND_HIGH",
                                                          "SCNEND_UPPER",
                                                          "SCNSTART_LOW",
                                                          "SCNSTART_HIGH",
                                                          "SCNSTART_UPPER",
                                                          "ORG",
                                                          "EQU",
                                                          "SET",
                                                          "DB",
                                                          "DW",
                                                          "DE",
                                                          "DT",
                                                          "DTM",
                                                          "DA",
                                                          "DATA",
                                                          "FILL",
                                                          "RES",
                                                          "END",
                                                          "CBLOCK",
                                                          "ENDC",
                                                          "PROCESSOR",
                                                          "LIST",
                                                          "NOLIST",
                                                          "INCLUDE",
                                                          "ERRORLEVEL",
                                                          "__CONFIG",
                                                          "CONFIG",
                                                          "__IDLOCS",
                                                          "__BADRAM",
                                                          "__BADROM",
                                                          "__MAXRAM",
                                                          "__MAXROM",
                                                          "__FUSES",
                                                          "IF",
                                                          "IFDEF",
                                                          "IFNDEF",
                                                          "ELSE",
                                                          "ENDIF",
                                                          "ELIF",
                                                          "WHILE",
                                                          "ENDW",
                                                          "MACRO",
                                                          "ENDM",
                                                          "EXITM",
                                                          "LOCAL",
                                                          "VARIABLE",
                                                          "CONSTANT",
                                                          "RADIX",
                                                          "TITLE",
                                                          "SUBTITLE",
                                                          "PAGE",
                                                          "SPACE",
                                                          "MESSG",
                                                          "ERROR",
                                                          "BANKSEL",
                                                          "BANKISEL",
                                                          "PAGESEL",
                                                          "PAGESELW",
                                                          "GLOBAL",
                                                          "EXTERN",
                                                          "CODE",
                                                          "CODE_PACK",
                                                          "UDATA",
                                                          "UDATA_ACS",
                                                          "UDATA_OVR",
                                                          "UDATA_SHR",
                                                          "IDATA"};

// The names the program gives labels by itself.
bool IsGeneratedName(std::string_view upper) {
  if (upper == "RESET_VECTOR" || upper == "HIGH_INT" || upper == "LOW_INT") return true;
  if (upper.size() != 8 || upper[1] != '_' || std::string_view("VRTL").find(upper[0]) == std::string_view::npos)
    return false;
  return std::all_of(upper.begin() + 2, upper.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the UTF-8 sequence at s[i] when it is well formed and no
// control character (C1), else 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  std::uint32_t cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0)) return 0;
  return n;
}

std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

int AddressDigits(NameKind kind) { return kind == NameKind::kRegister ? 3 : 6; }

// A text as a TOML basic string, in ASCII: other characters as \uXXXX or
// \UXXXXXXXX escapes (the text is UTF-8, as CommentRefusal makes sure).
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
      ++i;
      continue;
    }
    const std::size_t n = std::max<std::size_t>(Utf8Length(s, i), 1);
    std::uint32_t cp = static_cast<unsigned char>(c) & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    char buf[16];
    std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", cp);
    out += buf;
    i += n;
  }
  return out + '"';
}

const char* const kMarkNames[] = {"code", "bytes", "words", "text", "table", "erased"};
const char* const kKindKeys[] = {"code", "data", "registers"};

}  // namespace

std::filesystem::path ProjectPath(const std::filesystem::path& hexFile) {
  std::filesystem::path p = hexFile;
  p += ".tolvane";
  return p;
}

const char* NameKindKey(NameKind kind) { return kKindKeys[static_cast<int>(kind)]; }
const char* RangeMarkName(RangeMark mark) { return kMarkNames[static_cast<int>(mark)]; }

ImageIdentity IdentityOf(const MemoryImage& image) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  for (const MemoryRun& run : image.Runs()) {
    const auto size = static_cast<std::uint32_t>(run.bytes.size());
    const std::uint8_t head[8] = {
        static_cast<std::uint8_t>(run.address >> 24), static_cast<std::uint8_t>(run.address >> 16),
        static_cast<std::uint8_t>(run.address >> 8),  static_cast<std::uint8_t>(run.address),
        static_cast<std::uint8_t>(size >> 24),        static_cast<std::uint8_t>(size >> 16),
        static_cast<std::uint8_t>(size >> 8),         static_cast<std::uint8_t>(size)};
    sha256_update(&ctx, sizeof head, head);
    sha256_update(&ctx, run.bytes.size(), run.bytes.data());
  }
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  ImageIdentity id;
  id.size = image.ByteCount();
  for (const std::uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    id.sha256 += two;
  }
  return id;
}

std::string NameRefusal(std::string_view name, const ReservedNames* reserved) {
  if (name.empty()) return "a name cannot be empty";
  if (name.size() > kMaxNameLength)
    return "a name has at most " + std::to_string(kMaxNameLength) + " characters (this one " +
           std::to_string(name.size()) + ")";
  for (const char c : name)
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_' && c != '?')
      return c == ';' ? std::string("a name cannot hold ';' (it starts a comment)")
             : static_cast<unsigned char>(c) < 0x20 || c == 0x7F
                 ? std::string("a name cannot hold control characters (line ends, tabs)")
                 : "a name holds only letters, digits, '_' and '?' (not '" + std::string(1, c) + "')";
  if (IsDigit(name[0])) return "a name cannot start with a digit";
  const std::string upper = UpperCase(name);
  if (std::find(kGpasmWords.begin(), kGpasmWords.end(), upper) != kGpasmWords.end())
    return "'" + std::string(name) + "' is a word of gpasm's (a directive or operand)";
  if (IsGeneratedName(upper)) return "'" + std::string(name) + "' has the form of the program's own label names";
  if (reserved && reserved->upper.count(upper))
    return "'" + std::string(name) + "' is a mnemonic or a symbol of the device's include file";
  return {};
}

std::string CommentRefusal(std::string_view text) {
  if (text.size() > kMaxCommentLength)
    return "a comment has at most " + std::to_string(kMaxCommentLength) + " characters (this one " +
           std::to_string(text.size()) + ")";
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
  return {};
}

// --- edits ----------------------------------------------------------------------

ProjectEdit ProjectEdit::SetName(NameKind kind, std::uint32_t address, std::string name) {
  ProjectEdit e;
  e.kind = Kind::kName;
  e.nameKind = kind;
  e.address = address;
  e.text = std::move(name);
  return e;
}
ProjectEdit ProjectEdit::RemoveName(NameKind kind, std::uint32_t address) {
  ProjectEdit e;
  e.kind = Kind::kName;
  e.nameKind = kind;
  e.address = address;
  return e;
}
ProjectEdit ProjectEdit::SetComment(std::uint32_t address, std::optional<std::string> text) {
  ProjectEdit e;
  e.kind = Kind::kComment;
  e.address = address;
  e.text = std::move(text);
  return e;
}
ProjectEdit ProjectEdit::SetHeader(std::uint32_t address, std::optional<std::string> text) {
  ProjectEdit e = SetComment(address, std::move(text));
  e.kind = Kind::kHeader;
  return e;
}
ProjectEdit ProjectEdit::Mark(std::uint32_t start, std::uint32_t end, RangeMark mark) {
  ProjectEdit e = Unmark(start, end);
  e.ranges.push_back({start, end, mark});
  return e;
}
ProjectEdit ProjectEdit::Unmark(std::uint32_t start, std::uint32_t end) {
  ProjectEdit e;
  e.kind = Kind::kRanges;
  e.address = start;
  e.end = end;
  return e;
}

const std::string* Project::NameAt(NameKind kind, std::uint32_t address) const {
  const auto& names = names_[Index(kind)];
  const auto it = names.find(address);
  return it == names.end() ? nullptr : &it->second;
}

const std::string* Project::LabelNameAt(std::uint32_t address) const {
  if (const std::string* n = NameAt(NameKind::kCode, address)) return n;
  return NameAt(NameKind::kData, address);
}

bool Project::Empty() const {
  return device.empty() && !extended && !identity && names_[0].empty() && names_[1].empty() && names_[2].empty() &&
         comments_.empty() && headers_.empty() && entries_.empty() && bsr_.empty() && ranges_.empty();
}

bool operator==(const Project& a, const Project& b) {
  return a.device == b.device && a.extended == b.extended && a.identity == b.identity &&
         std::equal(std::begin(a.names_), std::end(a.names_), std::begin(b.names_)) && a.comments_ == b.comments_ &&
         a.headers_ == b.headers_ && a.entries_ == b.entries_ && a.bsr_ == b.bsr_ && a.ranges_ == b.ranges_;
}

std::size_t Project::LineOf(const std::string& table, std::uint32_t address) const {
  const auto it = lines_.find({table, address});
  return it == lines_.end() ? 0 : it->second;
}

std::string Project::Refusal(const ProjectEdit& e, const ReservedNames* reserved) const {
  const auto inCode = [](std::uint32_t a) -> std::string {
    if (a >= kProjectCodeEnd) return Hex(a, 6) + " is not in program memory (below 0x200000)";
    if (a % 2 != 0) return Hex(a, 6) + " is odd: program memory is named and marked by words";
    return {};
  };
  switch (e.kind) {
    case ProjectEdit::Kind::kName: {
      if (e.nameKind == NameKind::kRegister) {
        if (e.address >= kProjectRegisterEnd) return Hex(e.address, 3) + " is no register address (0x000-0xFFF)";
      } else if (std::string why = inCode(e.address); !why.empty()) {
        return why;
      }
      if (!e.text) return {};
      if (std::string why = NameRefusal(*e.text, reserved); !why.empty()) return why;
      if (e.nameKind != NameKind::kRegister) {
        const NameKind other = e.nameKind == NameKind::kCode ? NameKind::kData : NameKind::kCode;
        if (const std::string* n = NameAt(other, e.address))
          return Hex(e.address, 6) + " is named '" + *n + "' already (as " + NameKindKey(other) + ")";
      }
      if (const auto it = byName_.find(*e.text);
          it != byName_.end() && (it->second.first != e.nameKind || it->second.second != e.address))
        return "'" + *e.text + "' already names " + NameKindKey(it->second.first) + " " +
               Hex(it->second.second, AddressDigits(it->second.first));
      return {};
    }
    case ProjectEdit::Kind::kComment:
    case ProjectEdit::Kind::kHeader:
      if (std::string why = inCode(e.address); !why.empty()) return why;
      return e.text ? CommentRefusal(*e.text) : std::string();
    case ProjectEdit::Kind::kEntry: return inCode(e.address);
    case ProjectEdit::Kind::kBsr:
      if (std::string why = inCode(e.address); !why.empty()) return why;
      if (e.value && *e.value > 15) return "BSR holds a bank from 0 to 15 (not " + std::to_string(*e.value) + ")";
      return {};
    case ProjectEdit::Kind::kRanges: {
      if (e.address >= e.end) return "a range must end after its start";
      if (e.end > kProjectCodeEnd) return "a range ends at 0x200000 at most";
      if (std::string why = inCode(e.address); !why.empty()) return why;
      if (e.end % 2 != 0) return "a range ends at an even address";
      std::uint32_t at = e.address;
      for (const MarkedRange& r : e.ranges) {
        if (r.start < at || r.end > e.end || r.start >= r.end || r.start % 2 || r.end % 2)
          return "the ranges of a change lie in order within it";
        at = r.end;
      }
      return {};
    }
  }
  return {};
}

void Project::ReplaceRanges(std::uint32_t start, std::uint32_t end, const std::vector<MarkedRange>& within) {
  std::vector<MarkedRange> out;
  for (const MarkedRange& r : ranges_) {
    if (r.end <= start || r.start >= end) {
      out.push_back(r);
      continue;
    }
    if (r.start < start) out.push_back({r.start, start, r.mark});
    if (r.end > end) out.push_back({end, r.end, r.mark});
  }
  out.insert(out.end(), within.begin(), within.end());
  std::sort(out.begin(), out.end(), [](const MarkedRange& x, const MarkedRange& y) { return x.start < y.start; });
  ranges_.clear();
  for (const MarkedRange& r : out) {
    if (!ranges_.empty() && ranges_.back().end == r.start && ranges_.back().mark == r.mark)
      ranges_.back().end = r.end;
    else
      ranges_.push_back(r);
  }
}

ProjectEdit Project::Apply(const ProjectEdit& e, const ReservedNames* reserved) {
  if (std::string why = Refusal(e, reserved); !why.empty()) throw InputError(why);
  ProjectEdit undo = e;
  const auto swapText = [&](std::map<std::uint32_t, std::string>& table) {
    const auto it = table.find(e.address);
    undo.text = it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
    if (e.text)
      table[e.address] = *e.text;
    else if (it != table.end())
      table.erase(it);
  };
  switch (e.kind) {
    case ProjectEdit::Kind::kName:
      if (const std::string* before = NameAt(e.nameKind, e.address)) byName_.erase(*before);
      swapText(names_[Index(e.nameKind)]);
      if (e.text) byName_[*e.text] = {e.nameKind, e.address};
      break;
    case ProjectEdit::Kind::kComment: swapText(comments_); break;
    case ProjectEdit::Kind::kHeader: swapText(headers_); break;
    case ProjectEdit::Kind::kEntry:
      undo.value = entries_.count(e.address) ? std::optional<std::uint8_t>(1) : std::nullopt;
      if (e.value)
        entries_.insert(e.address);
      else
        entries_.erase(e.address);
      break;
    case ProjectEdit::Kind::kBsr: {
      const auto it = bsr_.find(e.address);
      undo.value = it == bsr_.end() ? std::nullopt : std::optional<std::uint8_t>(it->second);
      if (e.value)
        bsr_[e.address] = *e.value;
      else if (it != bsr_.end())
        bsr_.erase(it);
      break;
    }
    case ProjectEdit::Kind::kRanges: {
      undo.ranges.clear();
      for (const MarkedRange& r : ranges_)
        if (r.end > e.address && r.start < e.end)
          undo.ranges.push_back({std::max(r.start, e.address), std::min(r.end, e.end), r.mark});
      ReplaceRanges(e.address, e.end, e.ranges);
      break;
    }
  }
  return undo;
}

AnalysisHints Project::Hints() const {
  AnalysisHints hints;
  hints.entries.assign(entries_.begin(), entries_.end());
  for (const MarkedRange& r : ranges_) {
    AnalysisHints::Mark mark = AnalysisHints::Mark::kData;
    if (r.mark == RangeMark::kCode) mark = AnalysisHints::Mark::kCode;
    if (r.mark == RangeMark::kText) mark = AnalysisHints::Mark::kText;
    if (r.mark == RangeMark::kErased) mark = AnalysisHints::Mark::kErased;
    if (r.mark == RangeMark::kBytes) mark = AnalysisHints::Mark::kBytes;
    if (r.mark == RangeMark::kAddressTable) mark = AnalysisHints::Mark::kAddressTable;
    hints.ranges.push_back({r.start, r.end, mark});
  }
  for (const auto& [at, value] : bsr_) hints.bsr.push_back({at, value});
  return hints;
}

// --- reading --------------------------------------------------------------------

class ProjectReader {
 public:
  explicit ProjectReader(const toml::table& root) : root_(root) {}

  Project Read() {
    // The format first: a newer file is refused as such, not by what it adds.
    const toml::node* format = root_.get("format");
    if (!format) Fail(1, "no 'format = " + std::to_string(kProjectFormat) + "' line: not a project file");
    if (!format->is_integer()) Fail(LineOf(*format), "format: a number is expected");
    if (const std::int64_t v = format->as_integer()->get(); v != kProjectFormat)
      Fail(LineOf(*format),
           "format " + std::to_string(v) + ": this program reads format " + std::to_string(kProjectFormat));
    for (const auto& [key, node] : root_) {
      const std::string k(key.str());
      const std::size_t line = LineOf(node);
      if (k == "format") {
        continue;
      } else if (k == "device") {
        const std::string d = String(node, "device");
        if (d.empty() || d.size() > 32 ||
            !std::all_of(d.begin(), d.end(), [](char c) { return IsAsciiLetter(c) || IsDigit(c); }))
          Fail(line, "device \"" + Shown(d) + "\": a device name has only letters and digits, e.g. 18F452");
        p_.device = d;
        p_.lines_[{"device", 0}] = line;
      } else if (k == "instruction_set") {
        const std::string s = String(node, "instruction_set");
        if (s != "standard" && s != "extended")
          Fail(line, "instruction_set \"" + Shown(s) + "\": \"standard\" or \"extended\" is expected");
        p_.extended = s == "extended";
        p_.lines_[{"instruction_set", 0}] = line;
      } else if (k == "entries") {
        const toml::array* list = node.as_array();
        if (!list) Fail(line, "entries: a list of addresses is expected, e.g. [0x000100]");
        for (const toml::node& item : *list) {
          const std::uint32_t a = Integer(item, "entries", 0xFFFFFFFF);
          Check(LineOf(item), "entries " + Hex(a, 6), [&] {
            ProjectEdit e;
            e.kind = ProjectEdit::Kind::kEntry;
            e.address = a;
            e.value = 1;
            return e;
          }());
          p_.lines_[{"entries", a}] = LineOf(item);
        }
      } else if (k == "image") {
        ReadImage(Table(node, "image"));
      } else if (k == "names") {
        for (const auto& [sub, subNode] : Table(node, "names")) {
          const std::string s(sub.str());
          const auto kind = s == "code"        ? NameKind::kCode
                            : s == "data"      ? NameKind::kData
                            : s == "registers" ? NameKind::kRegister
                                               : std::optional<NameKind>();
          if (!kind) Fail(LineOf(subNode), "names." + Shown(s) + ": unknown table (code, data or registers)");
          ReadTexts(Table(subNode, "names." + s), "names." + s,
                    [&](std::uint32_t a, std::string text) { return ProjectEdit::SetName(*kind, a, std::move(text)); });
        }
      } else if (k == "comments" || k == "headers") {
        const bool header = k == "headers";
        ReadTexts(Table(node, k), k, [&](std::uint32_t a, std::string text) {
          return header ? ProjectEdit::SetHeader(a, std::move(text)) : ProjectEdit::SetComment(a, std::move(text));
        });
      } else if (k == "bsr") {
        for (const auto& [addrKey, valueNode] : Table(node, "bsr")) {
          const std::uint32_t a = Address(addrKey, "bsr");
          ProjectEdit e;
          e.kind = ProjectEdit::Kind::kBsr;
          e.address = a;
          e.value = static_cast<std::uint8_t>(Integer(valueNode, "bsr " + Hex(a, 6), 255));
          Check(LineOf(valueNode), "bsr " + Hex(a, 6), e);
          p_.lines_[{"bsr", a}] = LineOf(valueNode);
        }
      } else if (k == "ranges") {
        ReadRanges(node);
      } else {
        Fail(line, "unknown key '" + Shown(k) + "'");
      }
    }
    return std::move(p_);
  }

 private:
  [[noreturn]] static void Fail(std::size_t line, const std::string& message) { throw InputError(message, line); }

  static std::size_t LineOf(const toml::node& node) { return node.source().begin.line; }

  // Text from the file as a message shows it: control characters escaped.
  static std::string Shown(std::string_view s) {
    std::string out;
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", u);
        out += buf;
      } else {
        out += c;
      }
    }
    return out.size() > 80 ? out.substr(0, 77) + "..." : out;
  }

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
    if (!ok) Fail(line, table + ": '" + Shown(s) + "' is no address (0x and hex digits, e.g. 0x000040)");
    return static_cast<std::uint32_t>(std::stoul(std::string(s.substr(2)), nullptr, 16));
  }

  void Check(std::size_t line, const std::string& entry, const ProjectEdit& edit) {
    if (std::string why = p_.Refusal(edit); !why.empty()) Fail(line, entry + ": " + why);
    p_.Apply(edit);
  }

  template <class MakeEdit>
  void ReadTexts(const toml::table& table, const std::string& name, MakeEdit make) {
    for (const auto& [key, node] : table) {
      const std::uint32_t a = Address(key, name);
      const std::string entry = name + " " + Hex(a, name == "names.registers" ? 3 : 6);
      const std::string text = String(node, entry);
      Check(LineOf(node), entry + " = \"" + Shown(text) + "\"", make(a, text));
      p_.lines_[{name, a}] = LineOf(node);
    }
  }

  void ReadImage(const toml::table& table) {
    ImageIdentity id;
    bool size = false, digest = false;
    for (const auto& [key, node] : table) {
      const std::string k(key.str());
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
        Fail(LineOf(node), "image: unknown key '" + Shown(k) + "' (size, sha256)");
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
      for (const auto& [key, value] : t) {
        const std::string k(key.str());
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
            Fail(LineOf(value), "ranges.mark \"" + Shown(m) + "\": code, bytes, words, text, table or erased");
          r.mark = static_cast<RangeMark>(it - std::begin(kMarkNames));
          mark = true;
        } else {
          Fail(LineOf(value), "ranges: unknown key '" + Shown(k) + "' (start, end, mark)");
        }
      }
      if (!start || !end || !mark) Fail(LineOf(t), "ranges: each range has a start, an end and a mark");
      const std::string entry = "ranges " + Hex(r.start, 6) + "-" + Hex(r.end, 6);
      ProjectEdit e = ProjectEdit::Mark(r.start, r.end, r.mark);
      if (std::string why = p_.Refusal(e); !why.empty()) Fail(LineOf(t), entry + ": " + why);
      ranges.emplace_back(r, LineOf(t));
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
  Project p_;
};

Project ParseProject(std::string_view text, const std::string& fileName) {
  // The file is ASCII: other characters stand in strings as \uXXXX escapes.
  // (The TOML reader of Debian 12, toml++ 3.3.0, reaches undefined behaviour
  // where it looks for white space at many characters beyond ASCII; in
  // escapes it never sees them.)
  std::size_t line = 1;
  for (const char c : text) {
    if (c == '\n') ++line;
    if (static_cast<unsigned char>(c) >= 0x80)
      throw InputError("a character beyond ASCII: write it as a \\uXXXX escape inside a string", line);
  }
  toml::table root;
  try {
    root = toml::parse(text, fileName);
  } catch (const toml::parse_error& e) {
    throw InputError("TOML: " + std::string(e.description()), e.source().begin.line);
  }
  return ProjectReader(root).Read();
}

Project ReadProject(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  const TextLines lines = ReadTextLines(path);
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
        throw InputError(table + " " + Hex(address, AddressDigits(kind)) + " = \"" + name + "\": " + why,
                         project.LineOf(table, address));
  }
}

// --- writing ----------------------------------------------------------------------

TextLines FormatProject(const Project& p) {
  TextLines out;
  out.emplace_back("# Tolvane project: what a reader learnt about an image (names, comments, marks).");
  out.push_back("format = " + std::to_string(kProjectFormat));
  if (!p.device.empty()) out.push_back("device = " + Quoted(p.device));
  if (p.extended) out.push_back(std::string("instruction_set = ") + (*p.extended ? "\"extended\"" : "\"standard\""));
  if (!p.Entries().empty()) {
    std::string line = "entries = [";
    bool first = true;
    for (const std::uint32_t a : p.Entries()) {
      line += (first ? "" : ", ") + Hex(a, 6);
      first = false;
    }
    out.push_back(line + "]");
  }
  if (p.identity) {
    out.emplace_back();
    out.emplace_back("[image]");
    out.push_back("size = " + std::to_string(p.identity->size));
    out.push_back("sha256 = " + Quoted(p.identity->sha256));
  }
  const auto table = [&](const std::string& name, const std::map<std::uint32_t, std::string>& entries, int digits) {
    if (entries.empty()) return;
    out.emplace_back();
    out.push_back("[" + name + "]");
    for (const auto& [a, text] : entries) out.push_back(Hex(a, digits) + " = " + Quoted(text));
  };
  for (const NameKind kind : {NameKind::kCode, NameKind::kData, NameKind::kRegister})
    table(std::string("names.") + NameKindKey(kind), p.Names(kind), AddressDigits(kind));
  table("comments", p.Comments(), 6);
  table("headers", p.Headers(), 6);
  if (!p.Bsr().empty()) {
    out.emplace_back();
    out.emplace_back("[bsr]");
    for (const auto& [a, v] : p.Bsr()) out.push_back(Hex(a, 6) + " = " + std::to_string(v));
  }
  for (const MarkedRange& r : p.Ranges()) {
    out.emplace_back();
    out.emplace_back("[[ranges]]");
    out.push_back("start = " + Hex(r.start, 6));
    out.push_back("end = " + Hex(r.end, 6));
    out.push_back(std::string("mark = \"") + RangeMarkName(r.mark) + "\"");
  }
  return out;
}

void WriteProject(const std::filesystem::path& path, const Project& project) {
  WriteLinesAtomic(path, FormatProject(project), "\n");
}

}  // namespace tolvane
