#include "symbols/import.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "text/convert.h"

namespace tolvane {

namespace {

// SFRs and general purpose RAM share the twelve-bit register space of the
// project's register names.
constexpr std::uint32_t kRegisterEnd = kProjectRegisterEnd;

bool GpasmNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '?';
}

// The name with every character gpasm has no use for as '_', and '_' before
// a leading digit.
std::string GpasmForm(std::string_view name) {
  std::string out;
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') out += '_';
  for (const char c : name) out += GpasmNameChar(c) ? c : '_';
  return out;
}

std::string Origin(const SymbolFile& file, const Symbol& s) {
  std::string o = file.fileName;
  if (s.line > 0) {
    o += ':';
    AppendDecimal(o, static_cast<long long>(s.line));
  } else {
    o += ": byte ";
    AppendDecimal(o, static_cast<long long>(s.offset));
  }
  return o;
}

// A message at the symbol's place in its file.
SymbolMessage At(const SymbolFile& file, const Symbol& s, std::string text) {
  SymbolMessage m{file.fileName, s.line, std::nullopt, std::move(text)};
  if (s.line == 0) m.offset = s.offset;
  return m;
}

std::optional<NameKind> KindFor(const Symbol& s, const SfrTable* sfr) {
  if (s.outside) return std::nullopt;
  switch (s.space) {
    case SymbolSpace::kCode:
      if (s.address >= kProjectCodeEnd || s.address % 2 != 0) return std::nullopt;
      return s.kind == SymbolKind::kConstant ? NameKind::kData : NameKind::kCode;
    case SymbolSpace::kData: {
      if (s.kind != SymbolKind::kVariable || s.address >= kRegisterEnd) return std::nullopt;
      if (sfr) {
        char key[4];
        PutHex(key, s.address, 3);
        const std::string_view k(key, 3);
        if (sfr->LookupSfrNameView(k, true) != k) return std::nullopt;  // the device's own register
      }
      return NameKind::kRegister;
    }
    case SymbolSpace::kEeprom: return std::nullopt;  // a project names no EEPROM
  }
  return std::nullopt;
}

struct Candidate {
  const SymbolFile* file;
  const Symbol* symbol;
  NameKind kind;
  std::string name;  // in gpasm's form
  std::size_t order;
  // The better of two symbols at one place sorts first.
  auto Rank() const {
    return std::tuple(static_cast<int>(kind), symbol->address, symbol->kind != SymbolKind::kFunction,
                      !symbol->global.value_or(false), name != symbol->name, order);
  }
};

std::vector<Candidate> Candidates(const std::vector<SymbolFile>& files, const SfrTable* sfr) {
  std::vector<Candidate> all;
  for (const SymbolFile& f : files)
    for (const Symbol& s : f.symbols)
      if (const auto kind = KindFor(s, sfr)) all.push_back({&f, &s, *kind, GpasmForm(s.name), all.size()});
  std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return a.Rank() < b.Rank(); });
  return all;
}

// One message a file for names of one fate, with the first few of them.
void Summarize(const std::map<const SymbolFile*, std::vector<std::string>>& lists, const std::string& fate,
               std::vector<SymbolMessage>& messages) {
  for (const auto& [file, list] : lists) {
    std::string text = std::to_string(list.size()) + (list.size() == 1 ? " name is" : " names are") + fate;
    for (std::size_t i = 0; i < list.size() && i < 5; ++i) text += (i ? ", " : "") + list[i];
    messages.push_back({file->fileName, 0, std::nullopt, text + (list.size() > 5 ? ", ..." : "")});
  }
}

}  // namespace

ImportedNames NamesForProject(const std::vector<SymbolFile>& files, const Project& project,
                              const ReservedNames* reserved, const SfrTable* sfr) {
  ImportedNames out;
  std::set<std::string> used;  // the project's names and those taken
  for (const NameKind k : {NameKind::kCode, NameKind::kData, NameKind::kRegister})
    for (const auto& [a, n] : project.Names(k)) used.insert(n);
  std::map<const SymbolFile*, std::vector<std::string>> changed;
  std::optional<std::pair<NameKind, std::uint32_t>> last;
  std::set<std::uint32_t> code;  // addresses given a code name (candidates of code come first)
  for (const Candidate& c : Candidates(files, sfr)) {
    const std::pair place(c.kind, c.symbol->address);
    if (last == place) continue;  // a better symbol named it
    // A code name and a data name cannot share an address; the reader's names win.
    const bool named = project.NameAt(c.kind, place.second) ||
                       (c.kind != NameKind::kRegister &&
                        project.NameAt(c.kind == NameKind::kCode ? NameKind::kData : NameKind::kCode, place.second)) ||
                       (c.kind == NameKind::kData && code.count(place.second));
    if (named) continue;
    std::string name = c.name;
    if (used.count(name)) {  // a local name of several files: told apart by the address
      name += '_';
      AppendHex(name, place.second, 6);
    }
    if (std::string why = NameRefusal(name, reserved); !why.empty()) {
      out.messages.push_back(At(*c.file, *c.symbol, "'" + c.symbol->name + "' is left out: " + why));
      continue;
    }
    if (!used.insert(name).second) {
      out.messages.push_back(
          At(*c.file, *c.symbol, "'" + c.symbol->name + "' is left out: '" + name + "' names another place already"));
      continue;
    }
    if (name != c.symbol->name) changed[c.file].push_back("'" + c.symbol->name + "' as '" + name + "'");
    out.names.push_back({c.kind, place.second, name, c.symbol->name, Origin(*c.file, *c.symbol)});
    if (c.kind == NameKind::kCode) code.insert(place.second);
    last = place;
  }
  Summarize(changed, " taken in another form (no gpasm name, or one that names another place): ", out.messages);
  return out;
}

std::vector<ProjectEdit> NameEdits(const ImportedNames& names) {
  std::vector<ProjectEdit> edits;
  for (const ImportedName& n : names.names) edits.push_back(ProjectEdit::SetName(n.kind, n.address, n.name));
  return edits;
}

std::vector<std::uint32_t> FunctionStarts(const std::vector<SymbolFile>& files) {
  std::vector<std::uint32_t> starts;
  for (const SymbolFile& f : files)
    for (const Symbol& s : f.symbols)
      if (s.space == SymbolSpace::kCode && s.kind == SymbolKind::kFunction && !s.outside && s.address % 2 == 0 &&
          s.address < kProjectCodeEnd)
        starts.push_back(s.address);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

std::map<std::uint32_t, std::string> SourceLineComments(const std::vector<SymbolFile>& files) {
  std::map<std::uint32_t, std::string> comments;
  for (const SymbolFile& f : files)
    for (const SourceLine& l : f.lines) {
      if (comments.count(l.address)) continue;
      const std::size_t cut = l.file.find_last_of("/\\");
      std::string text = cut == std::string::npos ? l.file : l.file.substr(cut + 1);
      text += ':';
      AppendDecimal(text, l.line);
      if (!l.text.empty()) text += ": " + l.text;
      for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
      if (text.size() > kMaxCommentLength) {
        std::size_t n = kMaxCommentLength;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // not inside a character
        text.resize(n);
      }
      if (CommentRefusal(text).empty()) comments.emplace(l.address, std::move(text));
    }
  return comments;
}

}  // namespace tolvane
