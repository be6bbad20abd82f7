// The image in file order: words paired by address, whichever records hold
// their bytes, and the texts the word pane shows.
#include "hex/image_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvane;

namespace {

std::vector<std::string> Texts(const std::vector<std::string>& lines) {
  const MemoryImage image = MemoryImage::FromHexLines(TextLines(lines));
  std::vector<std::string> out;
  for (const ImageItem& item : ItemsOf(image)) {
    std::string text = ItemText(item);
    if (item.IsCode()) {
      char at[16];
      std::snprintf(at, sizeof at, "@%X", item.address);
      text += at;
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace

TEST(ImageItems, WordsArePairedByAddress) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> items;  // code items with "@" and their word's address
  };
  const Case cases[] = {
      {"one byte per record: the two join into one word",
       {":0100000055AA", ":010001000EF0"},
       {"_lbl_000000\t; 0000", "0E55@0", "_lbl_000001\t; 0001"}},
      {"a record that starts on an odd address with nothing below it",
       {":0100010012EC"},
       {"_lbl_000001\t; 0001", "..12@0"}},
      {"a record that ends on an even address with nothing above it",
       {":03000000410E129C"},
       {"_lbl_000000\t; 0000", "0E41@0", "12..@2"}},
      {"an odd start joined across an address record",
       {":0100000055AA", ":020000040000FA", ":030001000E1234A8"},
       {"_lbl_000000\t; 0000", "0E55@0", ">>04 00000000", "_lbl_000001\t; 0001", "3412@2"}},
      {"a partner in a record further on: the word is whole in both",
       {":0100000055AA", ":020010001122BB", ":010001000EF0"},
       {"_lbl_000000\t; 0000", "0E55@0", "_lbl_000016\t; 0010", "2211@10", "_lbl_000001\t; 0001", "0E55@0"}},
      {"bytes written again: the later value",
       {":02000000410EAF", ":010001009965"},
       {"_lbl_000000\t; 0000", "9941@0", "_lbl_000001\t; 0001", "9941@0"}},
      {"markers of every record type",
       {":020000040030CA", ":020000021000EC", ":0400000300000000F9", ":0400000500000000F7", ":00000001FF"},
       {">>04 00300000", ">>02 Extended Segment Address Record", ">>03 Start Segment Address Record",
        ">>05 Start Linear Address Record", ">>01 EOF Record"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts(c.lines), c.items) << c.name;
  }
}

TEST(ImageItems, TheWordListShowsTheTextsWithTheirLines) {
  const MemoryImage image = MemoryImage::FromHexLines({":020000040000FA", ":03000000410E129C", "", ":00000001FF"});
  const WordList words = MakeWordList(image, ItemsOf(image));
  EXPECT_EQ(words.items, (TextLines{">>04 00000000", "_lbl_000000\t; 0000", "0E41", "12..", ">>01 EOF Record"}));
  EXPECT_EQ(words.lines, (std::vector<std::uint32_t>{1, 2, 2, 2, 4}));
}
