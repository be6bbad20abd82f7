// A rename written into the lines made before: over every corpus image and
// example, each label named by the reader in turn (a code name, another, none,
// a data name, none), the listing with its label line written again and the
// source with the lines RenamedSourceLines gives put in are the listing and
// the source made anew, and Labels::Rename gives the labels Collect gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "names/labels.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/corpus.h"
#include "support/test_support.h"

namespace tolvane {
namespace {

void ExpectSameLabels(const Labels& renamed, const Labels& collected) {
  ASSERT_EQ(renamed.All(), collected.All());
  for (const Label& l : collected.All()) EXPECT_EQ(renamed.Name(l), collected.Name(l)) << l.address;
}

// Each label of the image `core` holds (listed and analysed, with its
// project) named in turn, the lines written again checked against the
// listing and the source made anew.
void ExpectRenamesAsIfMadeAnew(Session& core) {
  {
    const DecodeOptions decode{core.usedInstructionSet().extended};
    std::vector<SourceLineRef> refs;
    TextLines source = SourceLines(core, "image.hex", nullptr, &refs);
    Labels labels = Labels::Collect(core.image(), core.analysis(), decode, &core.project());
    const std::vector<Label> own = labels.All();
    ASSERT_FALSE(own.empty());

    std::size_t fast = 0;
    for (const Label& label : own) {
      const std::string code = "code_" + std::to_string(label.address);
      const std::string data = "data_" + std::to_string(label.address);
      // A code name keeps every label as it is; a data name makes a branch
      // target a table (Rename refuses), and removing it takes it back.
      const ProjectEdit edits[] = {ProjectEdit::SetName(NameKind::kCode, label.address, code),
                                   ProjectEdit::SetName(NameKind::kCode, label.address, code + "_again"),
                                   ProjectEdit::RemoveName(NameKind::kCode, label.address),
                                   ProjectEdit::SetName(NameKind::kData, label.address, data),
                                   ProjectEdit::RemoveName(NameKind::kData, label.address)};
      for (const ProjectEdit& edit : edits) {
        Project project = core.project();
        project.Apply(edit);
        core.SetProject(std::move(project));
        const Labels collected = Labels::Collect(core.image(), core.analysis(), decode, &core.project());
        const LabelKind before = labels.At(label.address)->kind;
        const bool kept = labels.Rename(core.project(), label.address);
        const bool kindStays = collected.At(label.address)->kind == before;
        EXPECT_EQ(kept, kindStays) << label.address << " " << edit.text.value_or("(none)");
        if (!kept) {
          // The window makes everything anew here; so does the test.
          labels = collected;
          source = SourceLines(core, "image.hex", nullptr, &refs);
          core.BuildListing();
          continue;
        }
        ++fast;
        ExpectSameLabels(labels, collected);

        if (const auto row = core.LabelLineRow(label.address)) core.RelabelListingLine(*row);
        Session anew = core;
        anew.BuildListing();
        ASSERT_EQ(core.listing(), anew.listing()) << label.address;

        const std::vector<SourceLineEdit> lines = RenamedSourceLines(core, labels, refs, label.address);
        std::vector<std::uint32_t> rows;
        std::vector<std::string> texts;
        for (const SourceLineEdit& line : lines) {
          rows.push_back(static_cast<std::uint32_t>(line.row));
          texts.push_back(line.text);
        }
        source.replace_lines(rows, texts);
        std::vector<SourceLineRef> refsAnew;
        const TextLines sourceAnew = SourceLines(core, "image.hex", nullptr, &refsAnew);
        ASSERT_EQ(refs, refsAnew) << label.address;
        ASSERT_EQ(source, sourceAnew) << label.address << " " << edit.text.value_or("(none)");
      }
    }
    EXPECT_GE(fast, 3 * own.size());  // at least the code names and their removal, every time
  }
}

TEST(RenameLines, ListingSourceAndLabelsAsIfMadeAnew) {
  for (const test::CorpusImage& corpus : test::CorpusImages()) {
    SCOPED_TRACE(corpus.hex.filename().string());
    Session core;
    test::LoadAndAnalyze(core, corpus);
    ExpectRenamesAsIfMadeAnew(core);
  }
}

// A table of addresses the reader marked names its targets in its dw lines:
// those lines are written again with the name too.
TEST(RenameLines, TableOfAddressesNamesTheTargetsAnew) {
  Session core;
  core.LoadHexLines(TextLines(std::vector<std::string>{
      test::HexRecord(0, 0x0000, {0x20, 0xEF, 0x00, 0xF0}),              // GOTO 0x40
      test::HexRecord(0, 0x0040, {0x40, 0xEC, 0x00, 0xF0, 0xFF, 0xD7}),  // CALL 0x80, 0x44 BRA $
      test::HexRecord(0, 0x0080, {0x12, 0x00}),                          // RETURN
      test::HexRecord(0, 0x0100, {0x80, 0x00, 0x44, 0x00, 0x40, 0x00, 0x80, 0x00}), test::HexRecord(1, 0, {})}));
  Project project;
  project.Apply(ProjectEdit::Mark(0x100, 0x108, RangeMark::kAddressTable));
  core.SetProject(std::move(project));
  core.Analyze();
  const TextLines source = SourceLines(core, "image.hex", nullptr, nullptr);
  ASSERT_TRUE(std::find(source.begin(), source.end(), "\tdw\tR_000080, L_000044, L_000040, R_000080") != source.end());
  ExpectRenamesAsIfMadeAnew(core);
}

}  // namespace
}  // namespace tolvane
