#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::ReadFile;
using tolvane::test::RunCli;
using tolvane::test::TempDir;

namespace {

// MOVLW 'A', BRA to the MOVWF, MOVWF PORTB, BRA to the MOVWF, RETFIE FAST.
const std::string kHex =
    ":020000040000FA\n"
    ":0A000000410E00D0816EFED7110002\n"
    ":00000001FF\n";

}  // namespace

// Standard output, -o and --save carry the same document, LF line ends;
// --save writes beside the HEX file, never over the listing or the source.
TEST(JsonCli, OutputPlaces) {
  TempDir tmp;
  const auto hex = tmp.Write("prog.hex", kHex);

  const auto shown = RunCli({hex.string(), "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.find('\r'), std::string::npos);
  const auto doc = nlohmann::json::parse(shown.out);
  EXPECT_EQ(doc["image"]["file"], "prog.hex");
  EXPECT_EQ(doc["instructions"].size(), 5u);  // the RETFIE as the high-priority vector
  // The MOVWF both BRAs go to: its label and built-in register name.
  EXPECT_EQ(doc["labels"][1],
            nlohmann::json::parse(R"({"address": 4, "address_hex": "0x000004", "name": "L_000004", "kind": "target",
      "referrers": [{"address": 2, "kind": "branch"}, {"address": 6, "kind": "branch"}]})"));
  EXPECT_EQ(doc["registers"][0]["name"], "PORTB");

  const auto out = tmp.path() / "out.json";
  ASSERT_EQ(RunCli({hex.string(), "--json", "-o", out.string()}).status, 0);
  EXPECT_EQ(ReadFile(out), shown.out);
  ASSERT_EQ(RunCli({hex.string(), "--json", "--save"}).status, 0);
  EXPECT_EQ(ReadFile(tmp.path() / "prog.hex.analysis.json"), shown.out);
}

// The device names the registers and is named; --json goes with neither
// --source nor --words; a file that cannot be read writes nothing.
TEST(JsonCli, DeviceOptionsAndBadInput) {
  TempDir tmp;
  const auto hex = tmp.Write("prog.hex", kHex);
  if (tolvane::test::GputilsHeaderDir().empty()) FAIL() << tolvane::test::kNoGputils;
  const auto r = RunCli({hex.string(), "--json", "--device", "18F452"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["device"]["name"], "18F452");
  EXPECT_EQ(doc["registers"][0], nlohmann::json::parse(R"({"address": 3969, "address_hex": "0xF81", "name": "PORTB",
                                       "accesses": [{"address": 4, "access": "write"}]})"));

  EXPECT_EQ(RunCli({hex.string(), "--json", "--source"}).status, 2);
  EXPECT_EQ(RunCli({hex.string(), "--json", "--words"}).status, 2);

  const auto broken = tmp.Write("broken.hex", ":020000040000FA\n:02000000C5EG\n");
  const auto target = tmp.path() / "broken.json";
  const auto b = RunCli({broken.string(), "--json", "-o", target.string()});
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err, broken.string() + ":2: 'EG' is not a hexadecimal number\n");
  EXPECT_FALSE(fs::exists(target));
}
