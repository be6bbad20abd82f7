#include "device/inc_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "device/discovery.h"
#include "device/inc_reader.h"
#include "device/instruction_set.h"
#include "device/sfr_table.h"
#include "support/gpasm.h"
#include "support/test_support.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::Device;
using tolvane::DeviceMessages;
using tolvane::InputError;

namespace {

const fs::path kFixture = fs::path(TOLVANE_TEST_DATA) / "device" / "inc" / "p18f99k40.inc";

Device ReadText(const std::string& text, DeviceMessages& messages, const std::string& name = "18F99Z9") {
  return tolvane::ReadIncDevice(tolvane::SplitLines(text), name, "t.inc", messages);
}

// A configuration word's fields as "NAME/mask:OPTION=value,...".
std::vector<std::string> Fields(const tolvane::ConfigWord& w) {
  std::vector<std::string> out;
  for (const auto& f : w.fields) {
    std::string s = f.name + "/" + std::to_string(f.mask) + ":";
    for (const auto& o : f.options) s += o.name + "=" + std::to_string(o.value) + ",";
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST(IncDevice, ReadsRegistersBitsAndMemoriesOfTheFixture) {
  DeviceMessages messages;
  const Device d = tolvane::ReadIncDeviceFile(kFixture, messages);
  EXPECT_EQ(d.name, "18F99K40");
  EXPECT_EQ(d.core, tolvane::Core::kClassic);
  EXPECT_TRUE(d.coreFromFamily);
  EXPECT_EQ(d.origin.kind, tolvane::DeviceSourceKind::kGputils);
  EXPECT_EQ(d.origin.version, "2016-02-03");

  EXPECT_EQ(d.SfrNameAt(0xF8D), "PORTA");
  EXPECT_EQ(d.SfrNameAt(0xFF3), "PRODL");  // PROD: the joined register of PRODL and PRODH
  EXPECT_EQ(d.SfrNamed("PROD")->width, 16);
  EXPECT_EQ(d.SfrNamed("TBLPTR")->width, 24);
  EXPECT_EQ(d.SfrNamed("WIDE"), nullptr);  // H'12345' is no data address
  EXPECT_EQ(d.BitNameAt(0xF8D, 0), "RA0");
  EXPECT_EQ(d.BitNameAt(0xF8D, 7), "RA7");
  EXPECT_EQ(d.BitNameAt(0xFD8, 2), "Z");
  EXPECT_FALSE(d.BitNameAt(0xFD8, 1).has_value());
  // SPARE at 0xF60 puts the access bank's split at 0x60.
  EXPECT_EQ(d.data.AccessSplit(), 0x60u);
  EXPECT_EQ(d.data.AccessAddress(0x60), 0xF60u);
  EXPECT_EQ(d.data.size, 0x1000u);

  // gpasm 1.4 does not know the part: the program memory is where its
  // highest block ends, the EEPROM of a K40 part its data sheet does not give.
  EXPECT_EQ(d.memory.programBytes, 0x4000u);
  EXPECT_FALSE(d.memory.eeprom.has_value());
  EXPECT_EQ(d.memory.deviceId, (tolvane::DeviceRange{0x3FFFFE, 0x400000}));
  EXPECT_EQ(d.memory.userIds, (tolvane::DeviceRange{0x200000, 0x200008}));
  EXPECT_EQ(d.memory.config, (tolvane::DeviceRange{0x300002, 0x300007}));
  // Every name the file defines, also the ones the model has no place for.
  for (const char* symbol : {"FSR0", "PORTA", "RA0", "NINE", "_CONFIG2H", "_BORV_285", "_XINST_ON_2H", "_IDLOC7"})
    EXPECT_NE(std::find(d.symbols.begin(), d.symbols.end(), symbol), d.symbols.end()) << symbol;

  // Every line the reader passed over, with its line.
  std::vector<std::pair<std::size_t, std::string>> got;
  for (const auto& m : messages) got.emplace_back(m.line, m.text);
  EXPECT_EQ(got, (std::vector<std::pair<std::size_t, std::string>>{
                     {27, "WIDE is no data address"},
                     {38, "NINE is no bit of STATUS"},
                     {39, "not a value this reader knows: BROKEN           EQU  H'00Z1'"}}));
}

// Settings the comments list name the options; an older spelling without
// the register's suffix is left out; a setting the comments miss is named by
// what its symbols share.
TEST(IncDevice, ConfigurationFieldsFromTheSettingsAndTheirEquates) {
  DeviceMessages messages;
  const Device d = tolvane::ReadIncDeviceFile(kFixture, messages);
  ASSERT_EQ(d.config.size(), 3u);
  EXPECT_EQ(Fields(d.config[0]), (std::vector<std::string>{"PWRTE/2:ON=0,OFF=2,"}));
  EXPECT_EQ(Fields(d.config[1]),
            (std::vector<std::string>{"BORV/3:285=0,190=3,", "XINST/128:ON=0,OFF=128,", "LOWPOW/64:ON=0,OFF=64,"}));
  EXPECT_EQ(d.config[1].fields[0].description, "Brown-out Reset Voltage Selection bits");
  EXPECT_EQ(d.config[1].fields[0].options[0].description, "Brown-out Reset Voltage (VBOR) set to 2.85V");
  EXPECT_EQ(d.config[1].implemented, 0xC3);
  const auto xinst = d.Xinst();
  ASSERT_TRUE(xinst.has_value());
  EXPECT_EQ(xinst->address, 0x300003u);
  EXPECT_EQ(xinst->bit, 7);
  EXPECT_TRUE(xinst->activeLow);
  EXPECT_FALSE(d.Mvecen().has_value());
}

// The 18C parts name their sections CONFIG1L where the register is _CONFIG0
// and the options end in _0; options of a register the file never gives an
// address are reported.
TEST(IncDevice, OptionSectionsFindTheirRegisterBySuffix) {
  DeviceMessages messages;
  const Device d = ReadText(
      ";----- Register Files ---\nPORTA EQU H'0F80'\n;----- PORTA Bits ---\nRA0 EQU H'0000'\n;=====\n"
      "_CONFIG0 EQU H'300000'\n_CONFIG1 EQU H'300001'\n"
      ";----- CONFIG1L Options ---\n_CP_ON_0 EQU H'00' ; all protected\n_CP_OFF_0 EQU H'FF' ; none\n"
      ";----- CONFIG1H Options ---\n_OSCS_ON_1 EQU H'DF' ; on\n_OSCS_OFF_1 EQU H'FF' ; off\n"
      ";----- CONFIG9H Options ---\n_ODD_ON_9H EQU H'FE' ; on\n",
      messages);
  ASSERT_EQ(d.config.size(), 2u);
  EXPECT_EQ(Fields(d.config[0]), (std::vector<std::string>{"CP/255:ON=0,OFF=255,"}));
  EXPECT_EQ(Fields(d.config[1]), (std::vector<std::string>{"OSCS/32:ON=0,OFF=32,"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].line, 14u);
  EXPECT_EQ(messages[0].text, "options of CONFIG9H, a configuration register the file gives no address");
}

TEST(IncDevice, RefusesWhatIsNoDeviceIncludeFile) {
  using namespace std::string_literals;
  tolvane::test::TempDir dir;
  DeviceMessages messages;
  const struct {
    const char* name;
    std::string content;
    std::size_t line;  // of the InputError
  } cases[] = {
      {"p18f1.inc", "  IFDEF __18F452\n  INCLUDE <p18f452.inc>\n  ENDIF\n", 0},
      {"p18f2.inc", ";----- Register Files ---\n; nothing after it\n", 0},
      {"p18f3.inc", ";----- Register Files ---\nPORTA EQU H'0F80'\nRA\0 EQU 1\n"s, 3},
      {"p18f4.inc", "\xFF\xFE;\0-\0"s, 0},
      {"notes.inc", ";----- Register Files ---\nPORTA EQU H'0F80'\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      tolvane::ReadIncDeviceFile(dir.Write(c.name, c.content), messages);
      ADD_FAILURE() << "read";
    } catch (const InputError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
    }
  }
  // The file's name names the device: any case, no other characters.
  EXPECT_EQ(tolvane::DeviceOfIncFileName("P18F4550.INC"), "18F4550");
  EXPECT_EQ(tolvane::DeviceOfIncFileName("p18lf47k40.inc"), "18LF47K40");
  EXPECT_FALSE(tolvane::DeviceOfIncFileName("p18f452.old.inc").has_value());
  EXPECT_FALSE(tolvane::DeviceOfIncFileName("p18f4\n52.inc").has_value());
  EXPECT_FALSE(tolvane::DeviceOfIncFileName("p16f84.inc").has_value());
}

// Over gputils' own include files: the model names every register and bit
// as the listing's reader does, and finds XINST where it does.
TEST(IncDevice, AgreesWithTheListingReaderOnTheInstalledHeaders) {
  const fs::path dir = tolvane::test::GputilsHeaderDir();
  if (dir.empty()) GTEST_FAIL() << tolvane::test::kNoGputils;
  int devices = 0, flashXinst = 0;
  for (const std::string& file : tolvane::FindIncFiles(dir)) {
    if (!tolvane::IsDeviceIncFile(file)) continue;
    SCOPED_TRACE(file);
    ++devices;
    DeviceMessages messages;
    const Device d = tolvane::ReadIncDeviceFile(file, messages);
    EXPECT_TRUE(messages.empty()) << messages.front().ToString();
    tolvane::SfrTable sfr;
    tolvane::DeviceData legacy;
    tolvane::ProcessIncFile(file, sfr, legacy);

    // Registers: the legacy table's device entries "F80 PORTA".
    std::set<std::pair<std::uint32_t, std::string>> entries, model;
    for (const auto& item : sfr.Items())
      if (item.size() > 4 && item[3] == ' ' && item[2] != ' ')
        entries.emplace(*tolvane::HexDigitsValue(item.substr(0, 3)), item.substr(4));
    for (const auto& s : d.sfrs) model.emplace(s.address & 0xFFF, s.name);
    EXPECT_EQ(model, entries);

    // Bits: the first of a register's one-bit fields at each position.
    const tolvane::BitNameIndex index(legacy.bitNames);
    for (const auto& s : d.sfrs) {
      std::map<unsigned, std::string> first;
      for (const auto& f : s.fields) first.emplace(f.position, f.name);
      for (const auto& [bit, name] : first)
        EXPECT_EQ(index.Lookup(s.name, std::string(1, static_cast<char>('0' + bit))), name) << s.name << "." << bit;
    }

    // XINST where the listing's reader finds it; on the J parts, whose
    // files give no configuration values, in the flash's first
    // configuration byte (ConfigurationBitsAgreeWithGpasm checks where).
    const auto xinst = tolvane::FindXinstBit(legacy);
    const auto modelXinst = d.Xinst();
    if (xinst) {
      ASSERT_TRUE(modelXinst.has_value());
      EXPECT_EQ(modelXinst->address, xinst->address);
      EXPECT_EQ(1u << modelXinst->bit, xinst->mask);
      EXPECT_EQ(modelXinst->IsOn(xinst->on), true);
      EXPECT_EQ(modelXinst->IsOn(static_cast<std::uint8_t>(xinst->on ^ xinst->mask)), false);
    } else if (modelXinst) {
      ++flashXinst;
      EXPECT_TRUE(legacy.offersXinst);
      EXPECT_EQ(modelXinst->address, d.memory.config->begin);
      EXPECT_LT(modelXinst->address, 0x200000u);
    }
    EXPECT_GT(d.memory.programBytes, 0u);
  }
  EXPECT_EQ(devices, 294);
  EXPECT_EQ(flashXinst, 115);
}

// The configuration bits gpasm itself knows for a part (gpasm -s) are the
// ones the model reads from the part's include file: for each word the
// fields' bits and the values of their options.
TEST(IncDevice, ConfigurationBitsAgreeWithGpasm) {
  const fs::path dir = tolvane::test::GputilsHeaderDir();
  if (dir.empty() || !tolvane::test::HaveGpasm()) GTEST_FAIL() << tolvane::test::kNoGputils;
  using Shape = std::map<std::uint32_t, std::set<std::pair<unsigned, std::set<unsigned>>>>;
  for (const char* part : {"18f452", "18f4550", "18f46k22", "18f2620", "18c242", "18f1320", "18f6520", "18f97j60",
                           "18f46j50", "18f24j10"}) {
    SCOPED_TRACE(part);
    const auto run = tolvane::test::RunProgram("gpasm", {"-s", "-p", std::string("p") + part});
    ASSERT_EQ(run.status, 0);
    Shape gpasm;
    std::uint32_t word = 0;
    unsigned mask = 0;
    std::set<unsigned> values;
    const auto flush = [&] {
      if (!values.empty()) gpasm[word].emplace(mask, values);
      values.clear();
      mask = 0;
    };
    static const std::regex kWord(R"(Config Word\s*: address = 0x([0-9A-F]+))"), kDirective(R"(Directive:)"),
        kOption(R"(Option:\s+\S+\s*= 0x([0-9A-F]+))");
    for (const auto& line : tolvane::SplitLines(run.out)) {
      std::cmatch m;
      const std::string text(line);
      if (std::regex_search(text.c_str(), m, kWord)) {
        flush();
        word = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
      } else if (std::regex_search(text.c_str(), kDirective)) {
        flush();
      } else if (std::regex_search(text.c_str(), m, kOption)) {
        const unsigned v = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
        for (const unsigned other : values) mask |= v ^ other;
        values.insert(v);
      }
    }
    flush();
    DeviceMessages messages;
    const Device d = tolvane::ReadIncDeviceFile(dir / (std::string("p") + part + ".inc"), messages);
    Shape model;
    for (const auto& w : d.config)
      for (const auto& f : w.fields) {
        std::set<unsigned> v;
        for (const auto& o : f.options) v.insert(o.value);
        model[w.address].emplace(f.options.size() > 1 ? f.mask : 0u, v);
      }
    if (std::string(part).find('j') != std::string::npos) {
      // The J parts' include files give no configuration addresses or
      // values: the model knows XINST only, at the bit gpasm gives it.
      ASSERT_EQ(model.size(), 1u);
      const auto& [address, fields] = *model.begin();
      ASSERT_TRUE(gpasm.count(address));
      EXPECT_TRUE(gpasm[address].count(*fields.begin())) << address;
      continue;
    }
    EXPECT_EQ(model, gpasm);
  }
}
