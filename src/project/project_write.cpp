// Writing a project file: a fixed order, by address within each table, so
// that a change is one line of a diff.
#include "project/project.h"
#include "project/project_text.h"
#include "text/textfile.h"

namespace tolvane {

using project_text::AddressDigits;
using project_text::Hex;
using project_text::Quoted;

TextLines FormatProject(const Project& p) {
  TextLines out;
  out.emplace_back("# Tolvane project: what a reader learnt about an image (names, comments, marks).");
  out.push_back("format = " + std::to_string(kProjectFormat));
  if (!p.device.empty()) out.push_back("device = " + Quoted(p.device));
  if (p.extended) out.push_back(std::string("instruction_set = ") + (*p.extended ? "\"extended\"" : "\"standard\""));
  if (!p.Entries().empty()) {
    // On one line while they are few; beyond that one a line, so that no
    // line grows with the list (and a change is one line of a diff).
    constexpr std::size_t kOnOneLine = 8;
    const bool few = p.Entries().size() <= kOnOneLine;
    std::string line = "entries = [";
    for (const std::uint32_t a : p.Entries()) {
      if (few) {
        line += (line.back() == '[' ? "" : ", ") + Hex(a, 6);
      } else {
        out.push_back(line);
        line = "  " + Hex(a, 6) + ",";
      }
    }
    if (!few) {
      out.push_back(line);
      line.clear();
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
