// The per-line table beside the finished listing: for each line the address
// it shows, the word-list item it came from and the target it refers to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"
#include "text/errors.h"

using tolvane::LineKind;
using tolvane::ListingLineRef;
using tolvane::Session;

namespace {

struct RefLine {
  std::string line;
  ListingLineRef ref;
};

}  // namespace

TEST(LineRefs, AddressItemAndTargetOfEveryLine) {
  Session d;
  const std::vector<std::string> items = {
      "_lbl_000000\t; 0000",  // 0
      "0E41",                 // 1: MOVLW at 0
      "6E81",                 // 2: MOVWF at 2, target of the BRA
      "D7FE",                 // 3: BRA at 4 to 2
      "EF03",                 // 4: GOTO at 6 to itself,
      "_lbl_000008\t; 0008",  // 5:   its second word after a record boundary
      "F000",                 // 6
      ">>04 00F00000",        // 7
      "_lbl_000000\t; 0000",  // 8
      "4142",                 // 9: EEPROM at F00000
      "43..",                 // 10: F00002
  };
  d.LoadHexLines(tolvane::TextLines(tolvane::test::HexFromItems(items)));
  ASSERT_EQ(d.lineTable().size(), d.listing().size());

  const std::size_t header = 18;  // the header without a device
  for (std::size_t i = 0; i < header; ++i) {
    EXPECT_EQ(d.lineTable()[i].address, -1) << i;
    EXPECT_EQ(d.lineTable()[i].item, -1) << i;
    EXPECT_EQ(d.lineTable()[i].target, -1) << i;
    EXPECT_EQ(d.lineTable()[i].kind, LineKind::kComment) << i;
  }
  const RefLine body[] = {
      {"\tMOVLW   b'01000001'\t; 65 ; $41 ; 'A'", {0, 1, -1, LineKind::kInstruction}},
      {"L_000002_BRA     ; $0002", {2, -1, -1, LineKind::kLabel}},
      {"\tMOVWF   PORTB, 0", {2, 2, -1, LineKind::kInstruction}},
      {"\tBRA     L_000002_BRA     \t; $0002", {4, 3, 2, LineKind::kInstruction}},
      {"L_000006_GOTO\t; $0006", {6, -1, -1, LineKind::kLabel}},
      {"\tGOTO\tL_000006_GOTO\t; $0006", {6, 4, 6, LineKind::kInstruction}},
      {"", {-1, 7, -1, LineKind::kHeading}},
      {"EEProm Data", {-1, 7, -1, LineKind::kHeading}},
      {"@ 00F00000", {-1, 8, -1, LineKind::kAddress}},
      {"4142 : 01000001 01000010 ;  65  ; $41 ; 'A' ;  66  ; $42 ; 'B'", {0xF00000, 9, -1, LineKind::kDump}},
      {"43.. : 01000011  ;  67  ; $43 ; 'C'", {0xF00002, 10, -1, LineKind::kDump}},
      {";", {-1, -1, -1, LineKind::kComment}},
  };
  ASSERT_EQ(d.listing().size(), header + std::size(body));
  for (std::size_t i = 0; i < std::size(body); ++i) {
    const ListingLineRef& ref = d.lineTable()[header + i];
    EXPECT_EQ(d.listing()[header + i], body[i].line) << i;
    EXPECT_EQ(ref.address, body[i].ref.address) << body[i].line;
    EXPECT_EQ(ref.item, body[i].ref.item) << body[i].line;
    EXPECT_EQ(ref.target, body[i].ref.target) << body[i].line;
    EXPECT_EQ(ref.kind, body[i].ref.kind) << body[i].line;
  }
}

TEST(LineRefs, ClearedWithALoadThatFails) {
  Session d;
  d.LoadHexLines({":020000000E41AF"});
  EXPECT_FALSE(d.lineTable().empty());
  EXPECT_THROW(d.LoadHexLines({":020000000EG1AF"}), tolvane::InputError);
  EXPECT_TRUE(d.lineTable().empty());
  EXPECT_TRUE(d.listing().empty());
}
