// The listing printer's plain-word lines (put together from a high byte's
// text and the low byte's part) and branch lines against the lines Print
// makes of the same words, for every word.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "output/listing/listing_printer.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"

namespace {

using tolvane::DecodeOptions;
using tolvane::FetchInstruction;
using tolvane::ImageItem;
using tolvane::ItemKind;
using tolvane::ListingPrinter;
using tolvane::TextLines;

// Every word of both sets through PrintPlainWord and PrintBranchWord, and
// through Print, with the names of `dis`; each word is printed twice (at
// two addresses) so that the second time reads what the first left in the
// printer's tables.
void ExpectPlainLinesAsPrinted(const tolvane::Session& dis, const std::string& what) {
  for (const bool extended : {false, true}) {
    const DecodeOptions options{extended};
    ListingPrinter plain({dis.sfrTable(), dis.deviceSelected(), dis.deviceData().bitNames}, nullptr);
    ListingPrinter reference({dis.sfrTable(), dis.deviceSelected(), dis.deviceData().bitNames}, nullptr);
    tolvane::MemoryImage image;
    std::size_t taken = 0, mismatches = 0;
    for (int round = 0; round < 2; ++round) {
      for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
        const auto word = static_cast<std::uint16_t>(w);
        // Branches near 0 go below it.
        const std::uint32_t address = round == 0 ? 0x100 : 0x1FFF0;
        TextLines got;
        std::int64_t target = -1;
        if (!plain.PrintPlainWord(word, options, got)) {
          target = plain.PrintBranchWord(word, address, options, got);
          if (target == ListingPrinter::kNoBranch) {
            EXPECT_EQ(got.size(), 0u) << what;
            continue;
          }
        }
        taken += round == 0;
        const std::vector<ImageItem> items{{ItemKind::kWord, tolvane::RecordType::kData, word, address, 0}};
        TextLines want;
        const tolvane::PrintedLine printed = reference.Print(FetchInstruction(items, 0, image, options), address, want);
        EXPECT_EQ(target, printed.target) << what << ": word " << std::hex << w;
        EXPECT_TRUE(printed.instruction) << what << ": word " << std::hex << w;
        ASSERT_EQ(got.size(), 1u) << what;
        if (got.ToStrings() != want.ToStrings() && ++mismatches <= 5)
          ADD_FAILURE() << what << (extended ? ", extended" : "") << ": word " << std::hex << w << ": '"
                        << got.ToStrings()[0] << "' where Print writes '" << want.ToStrings()[0] << "'";
      }
    }
    EXPECT_EQ(mismatches, 0u) << what;
    // The register, literal, branch and second-word rows are by far the most
    // words (in the extended set less the access-bank register words, whose
    // register byte may make an offset of them).
    EXPECT_GT(taken, extended ? 25000u : 40000u) << what << (extended ? ", extended" : "");
  }
}

TEST(ListingPrinter, PlainWordAndBranchLinesAreThoseOfPrint) {
  tolvane::Session builtIn;
  ExpectPlainLinesAsPrinted(builtIn, "without a device");

  const auto headers = tolvane::test::GputilsHeaderDir();
  ASSERT_FALSE(headers.empty()) << tolvane::test::kNoGputils;
  for (const char* device : {"18F452", "18F87K90"}) {
    tolvane::Session dis;
    dis.SelectDevice(headers.string() + "/", device);
    ASSERT_FALSE(dis.deviceData().bitNames.empty()) << device;
    ExpectPlainLinesAsPrinted(dis, device);
  }
}

}  // namespace
