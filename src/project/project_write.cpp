// Writing a project file: a fixed order, by address within each table, so
// that a change is one line of a diff; the file's own comments go back by
// the entries they stood by.
#include <map>
#include <type_traits>

#include "project/project.h"
#include "project/project_text.h"
#include "text/file_lock.h"
#include "text/textfile.h"

namespace tolvane {

using project_text::AddressDigits;
using project_text::Hex;
using project_text::Quoted;

namespace {

using Place = CommentPlace;

// The lines of the file, each at its place, with the comments kept for the
// places up to it. Places come in ascending order; a comment whose entry is
// gone goes on a line of its own right before the next line written, where
// reading it again puts it.
class ProjectText {
 public:
  explicit ProjectText(const std::vector<HandComment>& comments) : comments_(comments) {}

  void Line(Place place, std::string text) {
    std::string trailing;
    for (; next_ < comments_.size() && comments_[next_].place <= place; ++next_) {
      const HandComment& c = comments_[next_];
      if (c.trailing && c.place == place)
        (trailing += trailing.empty() ? "  " : " ") += c.text;
      else
        out_.push_back(c.text);
    }
    out_.push_back(text + trailing);
  }
  void Blank() { out_.emplace_back(); }
  // A line no comment is kept by (the close of a list).
  void Plain(std::string_view text) { out_.push_back(text); }

  TextLines Finish() {
    for (; next_ < comments_.size(); ++next_) out_.push_back(comments_[next_].text);
    return std::move(out_);
  }

 private:
  const std::vector<HandComment>& comments_;
  std::size_t next_ = 0;
  TextLines out_;
};

// On one line while they are few; beyond that one a line, so that no line
// grows with the list (and a change is one line of a diff).
void WriteEntries(const Project& p, ProjectText& out) {
  constexpr std::size_t kOnOneLine = 8;
  if (p.Entries().empty()) return;
  if (p.Entries().size() <= kOnOneLine) {
    std::string line = "entries = [";
    for (const std::uint32_t a : p.Entries()) line += (line.back() == '[' ? "" : ", ") + Hex(a, 6);
    out.Line({Place::kTop, 3, 1}, line + "]");
    return;
  }
  out.Line({Place::kTop, 3, 1}, "entries = [");
  for (const std::uint32_t a : p.Entries()) out.Line({Place::kEntries, a, 1}, "  " + Hex(a, 6) + ",");
  out.Plain("]");
}

// A table of values by address, when it holds one. (The comments of a table
// left empty go before what follows it: they stand there when read again, so
// the next save writes the same text.)
template <class Value>
void WriteTable(ProjectText& out, Place::Section section, const std::string& name,
                const std::map<std::uint32_t, Value>& entries, int digits) {
  if (entries.empty()) return;
  out.Blank();
  out.Line({section, 0, 0}, "[" + name + "]");
  for (const auto& [a, value] : entries) {
    if constexpr (std::is_same_v<Value, std::string>)
      out.Line({section, a, 1}, Hex(a, digits) + " = " + Quoted(value));
    else
      out.Line({section, a, 1}, Hex(a, digits) + " = " + std::to_string(value));
  }
}

}  // namespace

TextLines FormatProject(const Project& p) {
  ProjectText out(p.HandComments());
  out.Plain(project_text::kProjectHeading);
  out.Line({Place::kTop, 0, 1}, "format = " + std::to_string(kProjectFormat));
  if (!p.device.empty()) out.Line({Place::kTop, 1, 1}, "device = " + Quoted(p.device));
  if (p.extended)
    out.Line({Place::kTop, 2, 1}, std::string("instruction_set = ") + (*p.extended ? "\"extended\"" : "\"standard\""));
  WriteEntries(p, out);
  if (p.identity) {
    out.Blank();
    out.Line({Place::kImage, 0, 0}, "[image]");
    out.Line({Place::kImage, 0, 1}, "size = " + std::to_string(p.identity->size));
    out.Line({Place::kImage, 0, 2}, "sha256 = " + Quoted(p.identity->sha256));
  }
  for (const NameKind kind : {NameKind::kCode, NameKind::kData, NameKind::kRegister})
    WriteTable(out, static_cast<Place::Section>(Place::kNamesCode + static_cast<int>(kind)),
               std::string("names.") + NameKindKey(kind), p.Names(kind), AddressDigits(kind));
  WriteTable(out, Place::kComments, "comments", p.Comments(), 6);
  WriteTable(out, Place::kHeaders, "headers", p.Headers(), 6);
  WriteTable(out, Place::kBsr, "bsr", p.Bsr(), 6);
  for (const MarkedRange& r : p.Ranges()) {
    out.Blank();
    out.Line({Place::kRanges, r.start, 0}, "[[ranges]]");
    out.Line({Place::kRanges, r.start, 1}, "start = " + Hex(r.start, 6));
    out.Line({Place::kRanges, r.start, 2}, "end = " + Hex(r.end, 6));
    out.Line({Place::kRanges, r.start, 3}, std::string("mark = \"") + RangeMarkName(r.mark) + "\"");
  }
  return out.Finish();
}

void WriteProject(const std::filesystem::path& path, const Project& project) {
  WriteLinesAtomic(path, FormatProject(project), "\n");
}

Project UpdateProject(const std::filesystem::path& path, const std::function<bool(Project&)>& change,
                      std::chrono::milliseconds wait) {
  const FileLock lock(path, wait);
  Project project = ReadProject(path);
  if (change(project)) WriteProject(path, project);
  return project;
}

bool SaveProjectIfUnchanged(const std::filesystem::path& path, const Project& project, FileStamp& read) {
  const FileLock lock(path);
  if (ChangedSince(path, read)) return false;
  WriteProject(path, project);
  read = StampOf(path);
  return true;
}

}  // namespace tolvane
