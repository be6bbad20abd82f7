// Marked ranges under many edits: the project agrees with a plain model (one
// mark per word), keeps its ranges in order, apart and merged, and every edit
// is undone exactly.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "project/project.h"
#include "project/ulist.h"
#include "text/textfile.h"

using tolvane::MarkedRange;
using tolvane::Project;
using tolvane::ProjectEdit;
using tolvane::RangeMark;

namespace {

// A random number below n.
std::uint32_t Below(std::mt19937& gen, std::uint32_t n) { return static_cast<std::uint32_t>(gen() % n); }

constexpr std::uint32_t kWords = 96;  // a small program memory, so that edits meet

using Model = std::vector<std::optional<RangeMark>>;  // by word

Model ModelOf(const Project& p) {
  Model m(kWords);
  for (const MarkedRange& r : p.Ranges())
    for (std::uint32_t a = r.start; a < r.end; a += 2) m[a / 2] = r.mark;
  return m;
}

void ExpectSound(const Project& p) {
  const auto& ranges = p.Ranges();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LT(ranges[i].start, ranges[i].end);
    if (i == 0) continue;
    EXPECT_LE(ranges[i - 1].end, ranges[i].start) << "in order and apart";
    EXPECT_FALSE(ranges[i - 1].end == ranges[i].start && ranges[i - 1].mark == ranges[i].mark) << "merged";
  }
}

}  // namespace

TEST(MarkedRanges, ManyEditsAgreeWithAWordByWordModelAndUndo) {
  std::mt19937 gen(30);
  Project p;
  Model model(kWords);
  std::vector<std::pair<ProjectEdit, Model>> undo;
  for (int step = 0; step < 4000; ++step) {
    const std::uint32_t a = Below(gen, kWords), b = Below(gen, kWords);
    const std::uint32_t start = std::min(a, b) * 2, end = (std::max(a, b) + 1) * 2;
    const bool mark = Below(gen, 4) != 0;
    const auto m = static_cast<RangeMark>(Below(gen, 6));
    const ProjectEdit edit = mark ? ProjectEdit::Mark(start, end, m) : ProjectEdit::Unmark(start, end);
    undo.emplace_back(p.Apply(edit), model);
    for (std::uint32_t w = start / 2; w < end / 2; ++w) model[w] = mark ? std::optional(m) : std::nullopt;
    ASSERT_EQ(ModelOf(p), model) << "step " << step;
    ExpectSound(p);
  }
  while (!undo.empty()) {
    p.Apply(undo.back().first);
    ASSERT_EQ(ModelOf(p), undo.back().second) << undo.size() << " edits left to undo";
    ExpectSound(p);
    undo.pop_back();
  }
  EXPECT_TRUE(p.Ranges().empty());
}

// The label file's data ranges, taken all at once, mark the same words as
// one Mark per line in file order would: in any order, overlapping one another
// and the project's own ranges of other marks.
TEST(MarkedRanges, UlistRangesTakenTogetherAsOneMarkEach) {
  std::mt19937 gen(31);
  for (int round = 0; round < 50; ++round) {
    Project before;
    for (int i = 0; i < 6; ++i) {
      const std::uint32_t s = Below(gen, kWords - 4) * 2;
      before.Apply(ProjectEdit::Mark(s, s + 2 * (1 + Below(gen, 4)), static_cast<RangeMark>(Below(gen, 6))));
    }
    Project oneByOne = before;
    std::string text = "[CODE]\n<CDATA>{\n";
    for (int i = 0; i < 12; ++i) {
      const std::uint32_t s = Below(gen, kWords - 8) * 2, last = s + Below(gen, 12);
      text += "d" + std::to_string(i) + " = " + std::to_string(s) + ":" + std::to_string(last) + "\n";
      oneByOne.Apply(ProjectEdit::SetName(tolvane::NameKind::kData, s, "d" + std::to_string(i)));
      oneByOne.Apply(ProjectEdit::Mark(s, (last + 2) & ~1u, RangeMark::kWords));
    }
    Project imported = before;
    tolvane::ImportUlist(imported, tolvane::SplitLines(text + "}\n"));
    ASSERT_EQ(imported.Ranges(), oneByOne.Ranges()) << text;
    ExpectSound(imported);
  }
}
