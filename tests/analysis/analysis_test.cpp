// The analysis's rules, one row each, every row on the smallest image that
// shows the rule: code by flow (skips, computed jumps, vectors, overlaps),
// data by use (table reads, text, erased words), BSR along the flow, and the
// references, register accesses and routines it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "decoder/instruction.h"
#include "hex/memory_image.h"
#include "support/program_image.h"

namespace tolvane {

// Readable failures for the analysis's records.
void PrintTo(const Reference& r, std::ostream* os) {
  *os << std::hex << "{0x" << r.from << " -> 0x" << r.to << " " << RefKindName(r.kind) << "}";
}
void PrintTo(const RegisterAccess& a, std::ostream* os) {
  *os << std::hex << "{reg 0x" << a.reg << " at 0x" << a.at << " " << AccessName(a.access) << "}";
}
void PrintTo(const AddressRange& r, std::ostream* os) { *os << std::hex << "[0x" << r.start << ", 0x" << r.end << ")"; }
void PrintTo(const Region& r, std::ostream* os) {
  *os << std::hex << "[0x" << r.start << ", 0x" << r.end << ") " << RegionKindName(r.kind);
}
void PrintTo(WordRole role, std::ostream* os) {
  static const char* const kNames[] = {"absent", "code", "operand", "data", "text", "erased"};
  *os << kNames[static_cast<int>(role)];
}

namespace {

// A routine's list as a vector, to compare with one.
template <class T>
std::vector<T> ToVector(std::span<const T> list) {
  return {list.begin(), list.end()};
}

using test::ImageOf;
using test::Words;

// The reset vector's jump to 0x40, where most rows start.
const Words kResetToMain{0x0000, {0xEF20, 0xF000}};  // GOTO 0x40

std::vector<Reference> RefsTo(const Analysis& a, std::uint32_t target) {
  const auto refs = a.ReferencesTo(target);
  return {refs.begin(), refs.end()};
}

std::vector<RegisterAccess> AccessesOf(const Analysis& a, std::uint16_t reg) {
  const auto acc = a.AccessesOf(reg);
  return {acc.begin(), acc.end()};
}

// Whether any register access was resolved for the instruction at `at`.
bool AnyAccessAt(const Analysis& a, std::uint32_t at) {
  return std::any_of(a.RegisterAccesses().begin(), a.RegisterAccesses().end(),
                     [&](const RegisterAccess& r) { return r.at == at; });
}

void ExpectRoles(const Analysis& a, std::uint32_t from, std::uint32_t to, WordRole role) {
  for (std::uint32_t at = from; at < to; at += 2) EXPECT_EQ(a.RoleAt(at), role) << std::hex << "word at 0x" << at;
}

struct RuleCase {
  const char* name;
  std::vector<Words> image;
  std::function<void(const Analysis&)> expect;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

const RuleCase kRules[] = {
    // --- code by flow --------------------------------------------------------
    {"SkipOverTwoWordInstructionLandsAfterBothWords",
     {kResetToMain,
      {0x0040,
       {0xB020,             // BTFSC 0x20, 0
        0xEF80, 0xF000,     // GOTO 0x100
        0x0C01}},           // RETLW 1: where the skip lands
      {0x0100, {0x0012}}},  // RETURN
     [](const Analysis& a) {
       EXPECT_EQ(a.RoleAt(0x42), WordRole::kCode);
       EXPECT_EQ(a.RoleAt(0x44), WordRole::kOperand);
       EXPECT_EQ(a.RoleAt(0x46), WordRole::kCode);
       EXPECT_EQ(a.RoleAt(0x100), WordRole::kCode);
       EXPECT_EQ(RefsTo(a, 0x46), (std::vector<Reference>{{0x40, 0x46, RefKind::kSkip}}));
       EXPECT_EQ(RefsTo(a, 0x100), (std::vector<Reference>{{0x42, 0x100, RefKind::kGoto}}));
       EXPECT_TRUE(a.Overlaps().empty());
     }},
    {"AddwfPclIntoBraTable",
     {kResetToMain,
      {0x0040,
       {0x26F9,                  // ADDWF PCL, F
        0xD002, 0xD002, 0xD002,  // BRA 0x48, BRA 0x4A, BRA 0x4C
        0x0012, 0x0012, 0x0C07,  // RETURN, RETURN, RETLW 7
        0x1234}}},               // reached by nothing
     [](const Analysis& a) {
       for (const std::uint32_t entry : {0x42u, 0x44u, 0x46u}) {
         EXPECT_EQ(RefsTo(a, entry), (std::vector<Reference>{{0x40, entry, RefKind::kTableEntry}}));
         // Each case's BRA lands three words further on; the RETURN after
         // the run of BRA is no case.
         EXPECT_EQ(RefsTo(a, entry + 6), (std::vector<Reference>{{entry, entry + 6, RefKind::kBranch}}));
       }
       ExpectRoles(a, 0x40, 0x4E, WordRole::kCode);
       EXPECT_EQ(a.RoleAt(0x4E), WordRole::kData);
     }},
    {"RetlwTableAfterAddwfPcl",
     {kResetToMain,
      {0x0040,
       {0xEC23, 0xF000,          // CALL 0x46
        0xD7FF,                  // BRA $
        0x26F9,                  // ADDWF PCL, F
        0x0C11, 0x0C22, 0x0C33,  // RETLW 0x11, 0x22, 0x33
        0x1234}}},               // data after the table
     [](const Analysis& a) {
       for (const std::uint32_t entry : {0x48u, 0x4Au, 0x4Cu})
         EXPECT_EQ(RefsTo(a, entry), (std::vector<Reference>{{0x46, entry, RefKind::kTableEntry}}));
       EXPECT_EQ(a.RoleAt(0x4E), WordRole::kData);
       const Routine* lookup = a.RoutineAt(0x46);
       ASSERT_NE(lookup, nullptr);
       EXPECT_EQ(ToVector(lookup->extent), (std::vector<AddressRange>{{0x46, 0x4E}}));
       EXPECT_EQ(ToVector(lookup->callers), (std::vector<std::uint32_t>{0x40}));
     }},
    {"MovwfPclAfterPclathWritesIntoGotoTable",
     {kResetToMain,
      {0x0040,
       {0x0E00, 0x6EFA,             // MOVLW 0; MOVWF PCLATH
        0x0E48, 0x6EF9,             // MOVLW 0x48; MOVWF PCL
        0xEF40, 0xF000,             // GOTO 0x80
        0xEF41, 0xF000}},           // GOTO 0x82
      {0x0080, {0x0012, 0x0C01}}},  // RETURN; RETLW 1
     [](const Analysis& a) {
       EXPECT_EQ(RefsTo(a, 0x48), (std::vector<Reference>{{0x46, 0x48, RefKind::kTableEntry}}));
       EXPECT_EQ(RefsTo(a, 0x4C), (std::vector<Reference>{{0x46, 0x4C, RefKind::kTableEntry}}));
       EXPECT_EQ(a.RoleAt(0x4A), WordRole::kOperand);
       EXPECT_EQ(a.RoleAt(0x4E), WordRole::kOperand);
       EXPECT_EQ(RefsTo(a, 0x80), (std::vector<Reference>{{0x48, 0x80, RefKind::kGoto}}));
       EXPECT_EQ(RefsTo(a, 0x82), (std::vector<Reference>{{0x4C, 0x82, RefKind::kGoto}}));
       EXPECT_EQ(AccessesOf(a, 0xFFA), (std::vector<RegisterAccess>{{0xFFA, 0x42, Access::kWrite}}));
       EXPECT_EQ(AccessesOf(a, 0xFF9), (std::vector<RegisterAccess>{{0xFF9, 0x46, Access::kWrite}}));
     }},
    {"WordReachedAsSecondWordAndAsInstructionIsAnOverlap",
     {kResetToMain,
      {0x0040,
       {0xB020,          // BTFSC 0x20, 0
        0xEF40, 0xF000,  // GOTO 0x80: its second word at 0x44
        0xD7FE}},        // BRA 0x44, into that second word
      {0x0080, {0x0012}}},
     [](const Analysis& a) {
       EXPECT_EQ(a.Overlaps(), (std::vector<std::uint32_t>{0x44}));
       EXPECT_EQ(RefsTo(a, 0x44), (std::vector<Reference>{{0x46, 0x44, RefKind::kBranch}}));
     }},
    {"CodeReachedOnlyFromAnInterruptVector",
     {{0x0000, {0xEF20, 0xF000}},           // GOTO 0x40
      {0x0008, {0xEF40, 0xF000}},           // GOTO 0x80
      {0x0018, {0x0011}},                   // RETFIE FAST
      {0x0040, {0x6B10, 0xD7FF}},           // CLRF 0x10, BANKED; BRA $
      {0x0080, {0x6B10, 0x0011, 0x0012}}},  // CLRF 0x10, BANKED; RETFIE FAST; RETURN (unreached)
     [](const Analysis& a) {
       EXPECT_EQ(a.Entries(), (std::vector<std::uint32_t>{0x00, 0x08, 0x18}));
       ExpectRoles(a, 0x80, 0x84, WordRole::kCode);
       EXPECT_EQ(a.RoleAt(0x84), WordRole::kData);
       // The reset vector starts with BSR 0, an interrupt routine with BSR unknown.
       EXPECT_EQ(a.BsrAt(0x40), std::optional<std::uint8_t>(0));
       EXPECT_EQ(a.BsrAt(0x80), std::nullopt);
       EXPECT_EQ(AccessesOf(a, 0x010), (std::vector<RegisterAccess>{{0x010, 0x40, Access::kWrite}}));
       EXPECT_FALSE(AnyAccessAt(a, 0x80));
       const Routine* isr = a.RoutineAt(0x08);
       ASSERT_NE(isr, nullptr);
       EXPECT_TRUE(isr->vector);
       EXPECT_EQ(ToVector(isr->extent), (std::vector<AddressRange>{{0x08, 0x0C}, {0x80, 0x84}}));
       ASSERT_NE(a.RoutineAt(0x18), nullptr);
       EXPECT_TRUE(a.RoutineAt(0x18)->vector);
     }},
    {"InterruptRoutineRunningThroughTheLowVectorIsOneRoutine",
     {{0x0000, {0xEF20, 0xF000}},  // GOTO 0x40
      {0x0008,
       {0x6A10, 0x6A11, 0x6A12, 0x6A13,            // CLRF 0x10..0x17, ACCESS: on through 0x18
        0x6A14, 0x6A15, 0x6A16, 0x6A17, 0x0011}},  // RETFIE FAST at 0x18
      {0x0040, {0xD7FF}}},                         // BRA $
     [](const Analysis& a) {
       ExpectRoles(a, 0x08, 0x1A, WordRole::kCode);
       ASSERT_NE(a.RoutineAt(0x08), nullptr);
       EXPECT_EQ(ToVector(a.RoutineAt(0x08)->extent), (std::vector<AddressRange>{{0x08, 0x1A}}));
       EXPECT_EQ(a.RoutineAt(0x18), nullptr);
     }},
    {"CodeAfterReturnThatNothingReachesIsData",
     {kResetToMain,
      {0x0040, {0xEC40, 0xF000, 0xD7FF}},  // CALL 0x80; BRA $
      {0x0080,
       {0x0012,                             // RETURN
        0x0E05, 0xEF40, 0xF000, 0x0012}}},  // MOVLW 5; GOTO 0x80; RETURN: unreached
     [](const Analysis& a) {
       EXPECT_EQ(a.RoleAt(0x80), WordRole::kCode);
       ExpectRoles(a, 0x82, 0x8A, WordRole::kData);
       // Never decoded: the GOTO in the data refers to nothing.
       EXPECT_EQ(RefsTo(a, 0x80), (std::vector<Reference>{{0x40, 0x80, RefKind::kCall}}));
       EXPECT_NE(std::find(a.Regions().begin(), a.Regions().end(), Region{0x82, 0x8A, RegionKind::kData}),
                 a.Regions().end());
     }},
    // --- data by use -----------------------------------------------------------
    {"TblptrLoadsInTheOrderLowUpperHighGiveTheTable",
     {kResetToMain,
      {0x0040,
       {0x0E00, 0x6EF6,  // MOVLW 0x00; MOVWF TBLPTRL
        0x0E00, 0x6EF8,  // MOVLW 0x00; MOVWF TBLPTRU
        0x0E01, 0x6EF7,  // MOVLW 0x01; MOVWF TBLPTRH
        0x0009,          // TBLRD*+
        0x50F5,          // MOVF TABLAT, W
        0xEC83, 0xF000,  // CALL 0x106
        0x0012}},
      {0x0100,
       {0x0102, 0x0304, 0x0506,  // the table
        0x0012}}},               // 0x106: RETURN, called
     [](const Analysis& a) {
       ASSERT_EQ(a.Tables().size(), 1u);
       const Table* table = a.TableAt(0x100);
       ASSERT_NE(table, nullptr);
       EXPECT_EQ(table->end, 0x106u);  // up to the next code
       EXPECT_EQ(table->reads, (std::vector<std::uint32_t>{0x4C}));
       EXPECT_EQ(RefsTo(a, 0x100), (std::vector<Reference>{{0x4C, 0x100, RefKind::kTableRead}}));
       ExpectRoles(a, 0x100, 0x106, WordRole::kData);
       const struct {
         std::uint32_t at;
         TableLoad::Part part;
       } loads[] = {{0x40, TableLoad::Part::kLow}, {0x44, TableLoad::Part::kUpper}, {0x48, TableLoad::Part::kHigh}};
       for (const auto& load : loads) {
         const TableLoad* found = a.TableLoadAt(load.at);
         ASSERT_NE(found, nullptr) << std::hex << "MOVLW at 0x" << load.at;
         EXPECT_EQ(found->table, 0x100u);
         EXPECT_EQ(found->part, load.part) << std::hex << "MOVLW at 0x" << load.at;
       }
     }},
    {"TblptrLoadedBeforeABranchOrCallToTheReader",
     {kResetToMain,
      {0x0040,
       {0xEC30, 0xF000,                  // CALL 0x60
        0x0E10, 0x6EF6, 0x0E01, 0x6EF7,  // 0x44: TBLPTR = 0x0110
        0xEC2C, 0xF000,                  // CALL 0x58, the reader
        0xD7FF}},                        // BRA $
      {0x0058, {0x0009, 0x0012}},        // TBLRD*+; RETURN
      {0x0060,
       {0x0E00, 0x6EF6, 0x0E01, 0x6EF7,  // TBLPTR = 0x0100
        0xD7F7}},                        // BRA 0x58
      {0x0100, {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F00}},
      {0x0110, {0x1112, 0x1314}}},
     [](const Analysis& a) {
       // One read, two paths to it, each with its own loads.
       EXPECT_EQ(RefsTo(a, 0x100), (std::vector<Reference>{{0x58, 0x100, RefKind::kTableRead}}));
       EXPECT_EQ(RefsTo(a, 0x110), (std::vector<Reference>{{0x58, 0x110, RefKind::kTableRead}}));
       ASSERT_NE(a.TableAt(0x100), nullptr);
       EXPECT_EQ(a.TableAt(0x100)->end, 0x110u);  // up to the next table
       ASSERT_NE(a.TableLoadAt(0x44), nullptr);
       EXPECT_EQ(a.TableLoadAt(0x44)->table, 0x110u);
       ASSERT_NE(a.TableLoadAt(0x60), nullptr);
       EXPECT_EQ(a.TableLoadAt(0x60)->table, 0x100u);
     }},
    {"TableStopsAtErasedMemory",
     {kResetToMain,
      {0x0040, {0x0E00, 0x6EF6, 0x0E01, 0x6EF7, 0x0009, 0x0012}},  // TBLPTR = 0x0100; TBLRD*+; RETURN
      {0x0100, {0x1234, 0xFFFF, 0x5678}},                          // a blank word inside the table
      {0x0106, std::vector<std::uint16_t>(40, 0xFFFF)}},
     [](const Analysis& a) {
       ASSERT_NE(a.TableAt(0x100), nullptr);
       EXPECT_EQ(a.TableAt(0x100)->end, 0x106u);
       ExpectRoles(a, 0x106, 0x156, WordRole::kErased);
     }},
    {"UnreachedWordsAreTextDataOrErased",
     {kResetToMain,
      {0x0040,
       {0x0E00, 0x6EF8, 0x0E01, 0x6EF7, 0x0E00, 0x6EF6,  // TBLPTR = 0x000100
        0x0009, 0x0012}},                                // TBLRD*+; RETURN
      {0x0100,
       {0x6548, 0x6C6C, 0x216F, 0x0000,  // "Hello!", 0
        0x0A0D, 0xFFFF, 0x1234}},        // "\r\n", a lone FFFF, a word
      {0x0200, std::vector<std::uint16_t>(32, 0xFFFF)}},
     [](const Analysis& a) {
       ExpectRoles(a, 0x100, 0x108, WordRole::kText);
       ExpectRoles(a, 0x108, 0x10E, WordRole::kData);
       ExpectRoles(a, 0x200, 0x240, WordRole::kErased);
       ASSERT_NE(a.TableAt(0x100), nullptr);
       EXPECT_EQ(a.TableAt(0x100)->end, 0x10Eu);
       for (const Region& r : {Region{0x100, 0x108, RegionKind::kText}, Region{0x108, 0x10E, RegionKind::kData},
                               Region{0x200, 0x240, RegionKind::kErased}})
         EXPECT_NE(std::find(a.Regions().begin(), a.Regions().end(), r), a.Regions().end())
             << ::testing::PrintToString(r);
     }},
    // --- banks -----------------------------------------------------------------
    {"BankedOperandWithKnownBsrIsTheFullAddress",
     {kResetToMain,
      {0x0040,
       {0x010F, 0x6B25,  // MOVLB 15; CLRF 0x25, BANKED: ANCON0 of a K-series part
        0x0101, 0x2B00,  // MOVLB 1; INCF 0x00, F, BANKED: RAM at 0x100
        0xD7FF}}},
     [](const Analysis& a) {
       EXPECT_EQ(a.BsrAt(0x42), std::optional<std::uint8_t>(15));
       EXPECT_EQ(AccessesOf(a, 0xF25), (std::vector<RegisterAccess>{{0xF25, 0x42, Access::kWrite}}));
       EXPECT_EQ(a.RegisterOf(0x42, Decode(0x6B25, std::nullopt)), std::optional<std::uint16_t>(0xF25));
       EXPECT_EQ(AccessesOf(a, 0x100), (std::vector<RegisterAccess>{{0x100, 0x46, Access::kReadWrite}}));
     }},
    {"WritesToBsrSetItWhenTheValueIsKnown",
     {kResetToMain,
      {0x0040,
       {0x0E02, 0x6EE0,  // MOVLW 2; MOVWF BSR: 2
        0x6F10,          // MOVWF 0x10, BANKED
        0x5020, 0x6EE0,  // MOVF 0x20, W; MOVWF BSR: unknown
        0x6F11,          // MOVWF 0x11, BANKED
        0x6AE0,          // CLRF BSR: 0
        0x6F12,          // MOVWF 0x12, BANKED
        0x2AE0,          // INCF BSR, F: unknown
        0x6F13,          // MOVWF 0x13, BANKED
        0xD7FF}}},
     [](const Analysis& a) {
       EXPECT_EQ(a.BsrAt(0x44), std::optional<std::uint8_t>(2));
       EXPECT_EQ(a.BsrAt(0x4A), std::nullopt);
       EXPECT_EQ(a.BsrAt(0x4E), std::optional<std::uint8_t>(0));
       EXPECT_EQ(a.BsrAt(0x52), std::nullopt);
       EXPECT_EQ(AccessesOf(a, 0x210), (std::vector<RegisterAccess>{{0x210, 0x44, Access::kWrite}}));
       EXPECT_EQ(AccessesOf(a, 0x012), (std::vector<RegisterAccess>{{0x012, 0x4E, Access::kWrite}}));
       EXPECT_FALSE(AnyAccessAt(a, 0x4A));
       EXPECT_FALSE(AnyAccessAt(a, 0x52));
       EXPECT_EQ(AccessesOf(a, 0xFE0), (std::vector<RegisterAccess>{{0xFE0, 0x42, Access::kWrite},
                                                                    {0xFE0, 0x48, Access::kWrite},
                                                                    {0xFE0, 0x4C, Access::kWrite},
                                                                    {0xFE0, 0x50, Access::kReadWrite}}));
     }},
    {"JoinKeepsBsrOnlyWherePathsAgree",
     {kResetToMain,
      {0x0040,
       {0x0101,          // MOVLB 1
        0xB020, 0x0101,  // BTFSC 0x20, 0; MOVLB 1
        0x6B30,          // CLRF 0x30, BANKED: both paths say 1
        0xB020, 0x0102,  // BTFSC 0x20, 0; MOVLB 2
        0x6B31,          // CLRF 0x31, BANKED: 1 or 2
        0xD7FF}}},
     [](const Analysis& a) {
       EXPECT_EQ(a.BsrAt(0x46), std::optional<std::uint8_t>(1));
       EXPECT_EQ(AccessesOf(a, 0x130), (std::vector<RegisterAccess>{{0x130, 0x46, Access::kWrite}}));
       EXPECT_EQ(a.BsrAt(0x4C), std::nullopt);
       EXPECT_FALSE(AnyAccessAt(a, 0x4C));
     }},
    {"CallKeepsBsrUnlessTheRoutineChangesIt",
     {kResetToMain,
      {0x0040,
       {0x0104,          // MOVLB 4
        0xEC40, 0xF000,  // CALL 0x80: leaves BSR alone
        0x6B10,          // CLRF 0x10, BANKED: 0x410
        0xEC48, 0xF000,  // CALL 0x90: sets BSR
        0x6B11,          // CLRF 0x11, BANKED: unknown
        0x0106,          // MOVLB 6
        0xEC50, 0xF000,  // CALL 0xA0: calls 0x90
        0x6B12,          // CLRF 0x12, BANKED: unknown
        0xD7FF}},
      {0x0080, {0x2A20, 0x0012}},   // INCF 0x20, F; RETURN
      {0x0090, {0x0105, 0x0012}},   // MOVLB 5; RETURN
      {0x00A0, {0xDFF7, 0x0012}}},  // RCALL 0x90; RETURN
     [](const Analysis& a) {
       EXPECT_EQ(a.BsrAt(0x46), std::optional<std::uint8_t>(4));
       EXPECT_EQ(AccessesOf(a, 0x410), (std::vector<RegisterAccess>{{0x410, 0x46, Access::kWrite}}));
       EXPECT_EQ(a.BsrAt(0x4C), std::nullopt);
       EXPECT_EQ(a.BsrAt(0x54), std::nullopt);
       EXPECT_FALSE(AnyAccessAt(a, 0x4C));
       EXPECT_FALSE(AnyAccessAt(a, 0x54));
       ASSERT_NE(a.RoutineAt(0x80), nullptr);
       ASSERT_NE(a.RoutineAt(0x90), nullptr);
       ASSERT_NE(a.RoutineAt(0xA0), nullptr);
       EXPECT_FALSE(a.RoutineAt(0x80)->changesBsr);
       EXPECT_TRUE(a.RoutineAt(0x90)->changesBsr);
       EXPECT_TRUE(a.RoutineAt(0xA0)->changesBsr);
     }},
    // --- references, registers, routines ---------------------------------------
    {"ReferencesRegisterAccessesAndRoutines",
     {kResetToMain,
      {0x0040,
       {0xEC40, 0xF000,  // CALL 0x80
        0xD825,          // RCALL 0x90
        0xD7FF}},        // BRA $
      {0x0080,
       {0x5020,  // MOVF 0x20, W
        0x6E21,  // MOVWF 0x21
        0x2A22,  // INCF 0x22, F
        0xD804,  // RCALL 0x90
        0x0012}},
      {0x0090,
       {0xC020, 0xF023,  // MOVFF 0x20, 0x23
        0xB022,          // BTFSC 0x22, 0
        0x8222,          // BSF 0x22, 1
        0x0012}}},
     [](const Analysis& a) {
       EXPECT_EQ(AccessesOf(a, 0x020),
                 (std::vector<RegisterAccess>{{0x020, 0x80, Access::kRead}, {0x020, 0x90, Access::kRead}}));
       EXPECT_EQ(AccessesOf(a, 0x021), (std::vector<RegisterAccess>{{0x021, 0x82, Access::kWrite}}));
       EXPECT_EQ(AccessesOf(a, 0x022), (std::vector<RegisterAccess>{{0x022, 0x84, Access::kReadWrite},
                                                                    {0x022, 0x94, Access::kRead},
                                                                    {0x022, 0x96, Access::kReadWrite}}));
       EXPECT_EQ(AccessesOf(a, 0x023), (std::vector<RegisterAccess>{{0x023, 0x90, Access::kWrite}}));
       EXPECT_EQ(RefsTo(a, 0x90), (std::vector<Reference>{{0x44, 0x90, RefKind::kCall}, {0x86, 0x90, RefKind::kCall}}));
       EXPECT_EQ(RefsTo(a, 0x98), (std::vector<Reference>{{0x94, 0x98, RefKind::kSkip}}));

       ASSERT_EQ(a.Routines().size(), 3u);
       const Routine& reset = a.Routines()[0];
       EXPECT_EQ(reset.entry, 0x00u);
       EXPECT_TRUE(reset.vector);
       EXPECT_EQ(ToVector(reset.extent), (std::vector<AddressRange>{{0x00, 0x04}, {0x40, 0x48}}));
       EXPECT_EQ(ToVector(reset.calls), (std::vector<std::uint32_t>{0x80, 0x90}));
       const Routine& first = a.Routines()[1];
       EXPECT_EQ(first.entry, 0x80u);
       EXPECT_FALSE(first.vector);
       EXPECT_EQ(ToVector(first.extent), (std::vector<AddressRange>{{0x80, 0x8A}}));
       EXPECT_EQ(ToVector(first.calls), (std::vector<std::uint32_t>{0x90}));
       EXPECT_EQ(ToVector(first.callers), (std::vector<std::uint32_t>{0x40}));
       const Routine& second = a.Routines()[2];
       EXPECT_EQ(second.entry, 0x90u);
       EXPECT_EQ(ToVector(second.extent), (std::vector<AddressRange>{{0x90, 0x9A}}));
       EXPECT_TRUE(second.calls.empty());
       EXPECT_EQ(ToVector(second.callers), (std::vector<std::uint32_t>{0x44, 0x86}));
     }},
};

class AnalysisRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AnalysisRule, Holds) {
  const RuleCase& c = GetParam();
  const Analysis analysis = Analysis::Run(ImageOf(c.image), AnalysisOptions{});
  c.expect(analysis);
}

INSTANTIATE_TEST_SUITE_P(Rules, AnalysisRule, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<RuleCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// Data a reader marked as bytes or as a table of addresses, one row each:
// the marks the analysis keeps, the regions it reports, and the references
// from a table's words to what they point at.
struct MarkCase {
  const char* name;
  std::vector<Words> image;
  std::vector<AnalysisHints::Range> marks;
  std::function<void(const Analysis&)> expect;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

using Mark = AnalysisHints::Mark;

const MarkCase kMarkCases[] = {
    {"TableWordsPointAtWhatALabelCanTake",
     {kResetToMain,
      {0x0040,
       {0xEF22, 0xF000,  // GOTO 0x44: the second word at 0x42
        0x0012}},        // 0x44 RETURN
      {0x0100,
       {0x0044, 0x0102,  // code; the table's own word
        0x0045, 0x0042,  // odd; an instruction's second word
        0x0080, 0x0400,  // not in the image; past its end
        0x0108}},        // a word of the table itself
      {0x0300, {0x0000}}},
     {{0x100, 0x10E, Mark::kAddressTable}},
     [](const Analysis& a) {
       EXPECT_EQ(a.DataMarks(), (std::vector<DataMark>{{0x100, 0x10E, DataForm::kAddressTable}}));
       std::vector<Reference> entries;
       for (const Reference& r : a.References())
         if (r.kind == RefKind::kTableEntry) entries.push_back(r);
       EXPECT_EQ(entries, (std::vector<Reference>{{0x100, 0x44, RefKind::kTableEntry},
                                                  {0x102, 0x102, RefKind::kTableEntry},
                                                  {0x10C, 0x108, RefKind::kTableEntry}}));
       // The table's words stay data; what they point at is not followed as code.
       ExpectRoles(a, 0x100, 0x10E, WordRole::kData);
       EXPECT_EQ(a.DataFormAt(0x10C), DataForm::kAddressTable);
       EXPECT_EQ(a.DataFormAt(0x10E), DataForm::kWords);
       EXPECT_NE(std::find(a.Regions().begin(), a.Regions().end(), Region{0x100, 0x10E, RegionKind::kAddressTable}),
                 a.Regions().end());
     }},
    {"BytesOverTextAndOverCodeTheFlowWouldReach",
     {kResetToMain,
      {0x0040,
       {0x0E41,                                     // MOVLW 'A'
        0x0000,                                     // NOP (marked: the flow stops before it)
        0x0012}},                                   // RETURN
      {0x0100, {0x4241, 0x4443, 0x4645, 0x4847}}},  // "ABCDEFGH"
     {{0x42, 0x46, Mark::kBytes}, {0x100, 0x108, Mark::kBytes}},
     [](const Analysis& a) {
       EXPECT_EQ(a.DataMarks(),
                 (std::vector<DataMark>{{0x42, 0x46, DataForm::kBytes}, {0x100, 0x108, DataForm::kBytes}}));
       EXPECT_EQ(a.RoleAt(0x40), WordRole::kCode);
       ExpectRoles(a, 0x42, 0x46, WordRole::kData);
       ExpectRoles(a, 0x100, 0x108, WordRole::kData);  // not text: the reader said bytes
       for (const Region& r : {Region{0x42, 0x46, RegionKind::kBytes}, Region{0x100, 0x108, RegionKind::kBytes}})
         EXPECT_NE(std::find(a.Regions().begin(), a.Regions().end(), r), a.Regions().end()) << r.start;
     }},
    {"LaterMarkOverAnEarlierOneAndMarksOverNothing",
     {{0x0100, {0x0102, 0x0104, 0x0106, 0x0108}}},
     {{0x100, 0x108, Mark::kAddressTable},
      {0x104, 0x106, Mark::kData},
      {0x106, 0x108, Mark::kBytes},
      {0x200, 0x210, Mark::kBytes}},  // no byte of the image there
     [](const Analysis& a) {
       EXPECT_EQ(a.DataMarks(),
                 (std::vector<DataMark>{{0x100, 0x104, DataForm::kAddressTable}, {0x106, 0x108, DataForm::kBytes}}));
       EXPECT_EQ(a.ReferencesTo(0x102).size(), 1u);
       EXPECT_EQ(a.ReferencesTo(0x104).size(), 1u);
       EXPECT_TRUE(a.ReferencesTo(0x106).empty());  // the word at 0x104 is plain data now
     }},
};

class AnalysisMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(AnalysisMarks, Hold) {
  const MarkCase& c = GetParam();
  AnalysisOptions options;
  options.hints.ranges = c.marks;
  const Analysis analysis = Analysis::Run(ImageOf(c.image), options);
  c.expect(analysis);
  // A copy keeps them.
  EXPECT_EQ(Analysis(analysis).DataMarks(), analysis.DataMarks());
}

INSTANTIATE_TEST_SUITE_P(Marks, AnalysisMarks, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tolvane
