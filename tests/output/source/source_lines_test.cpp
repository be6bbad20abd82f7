// What each line of the source gives back: over every corpus image and
// example, the lines that give back bytes cover each byte of the image the
// source writes exactly once and in order, a label line names its address, and
// an instruction's target is the label its operand names.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "names/labels.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/corpus.h"

namespace tolvane {
namespace {

constexpr std::uint64_t kWrittenBelow = 0x7FFF0000;  // gpasm writes nothing from here up but a block

TEST(SourceLines, EveryByteOnceAndEveryNameAtItsAddress) {
  int images = 0;
  for (const test::CorpusImage& corpus : test::CorpusImages()) {
    SCOPED_TRACE(corpus.hex.filename().string());
    Session core;
    test::LoadAndAnalyze(core, corpus);
    std::vector<SourceLineRef> refs;
    const TextLines lines = SourceLines(core, corpus.hex.filename().string(), nullptr, &refs);
    ASSERT_EQ(refs.size(), lines.size());
    const Labels labels =
        Labels::Collect(core.image(), core.analysis(), DecodeOptions{core.usedInstructionSet().extended});

    // Byte by byte, in the order the lines give them back.
    std::map<std::uint64_t, std::size_t> given;  // address -> line
    std::uint64_t last = 0;
    bool ordered = true;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const SourceLineRef& ref = refs[i];
      const std::string line(lines[i]);
      switch (ref.kind) {
        case SourceLineKind::kOther: EXPECT_EQ(ref.address, -1) << line; continue;
        case SourceLineKind::kLabel: {
          const Label* label = labels.At(static_cast<std::uint32_t>(ref.address));
          ASSERT_NE(label, nullptr) << line;
          EXPECT_TRUE(line.starts_with(labels.Name(*label) + ":")) << line;
          EXPECT_EQ(ref.size, 0u);
          continue;
        }
        case SourceLineKind::kInstruction:
          if (ref.target >= 0) {
            if (const Label* label = labels.At(static_cast<std::uint32_t>(ref.target))) {
              EXPECT_NE(line.find(labels.Name(*label)), std::string::npos) << line;
            }
          }
          break;
        case SourceLineKind::kData:
        case SourceLineKind::kConfig: EXPECT_EQ(ref.target, -1) << line; break;
      }
      ASSERT_GE(ref.address, 0) << line;
      EXPECT_GT(ref.size, 0u) << line;
      if (static_cast<std::uint64_t>(ref.address) < last) ordered = false;
      last = static_cast<std::uint64_t>(ref.address);
      for (std::uint64_t a = static_cast<std::uint64_t>(ref.address);
           a < static_cast<std::uint64_t>(ref.address) + std::uint64_t{ref.size}; ++a) {
        EXPECT_TRUE(core.image().At(static_cast<std::uint32_t>(a)).has_value()) << line << " gives back " << a;
        const auto [at, fresh] = given.emplace(a, i);
        EXPECT_TRUE(fresh) << "byte " << a << " on line " << at->second << " and " << i << ": " << line;
      }
    }
    EXPECT_TRUE(ordered) << "lines give their bytes back in address order";
    std::size_t inImage = 0;
    for (const MemoryRun& run : core.image().Runs())
      for (std::uint64_t a = run.address; a < run.end() && a < kWrittenBelow; ++a) {
        ++inImage;
        if (!given.contains(a)) ADD_FAILURE() << "no line gives back " << a;
      }
    EXPECT_LE(given.size(), inImage);
    ++images;
  }
  EXPECT_GT(images, 3);
}

}  // namespace
}  // namespace tolvane
