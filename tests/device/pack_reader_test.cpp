// The device pack readers over the hand-written pack in tests/data/device/pack:
// its XC8 files (.ini, .cfgdata, pic-as .inc) and its MPLAB X .PIC files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "device/pack_edc.h"
#include "device/pack_folder.h"
#include "device/pack_xc8.h"
#include "support/test_support.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;
using tolvane::Device;
using tolvane::DeviceMessages;
using tolvane::PackDeviceFiles;

namespace {

tolvane::TextLines Lines(std::string_view text) { return tolvane::SplitLines(text); }

const fs::path kPack = fs::path(TOLVANE_TEST_DATA) / "device" / "pack" / "PIC18F-T_DFP-1.2.3";

PackDeviceFiles Files() {
  return {"18F99Q43",
          kPack / "ini" / "18f99q43.ini",
          kPack / "cfgdata" / "18f99q43.cfgdata",
          kPack / "proc" / "pic18f99q43.inc",
          kPack / "edc" / "PIC18F99Q43.PIC",
          "PIC18F-T_DFP",
          "1.2.3"};
}

// Everything the model holds but where it came from, as one comparable text.
std::string Describe(const Device& d) {
  std::string s = d.name + " " + std::string(tolvane::CoreName(d.core)) + " prog " +
                  std::to_string(d.memory.programBytes) + " access " + std::to_string(d.data.accessRam.begin) + "," +
                  std::to_string(d.data.accessSfr.begin) + " bits " + std::to_string(d.data.addressBits) + "/" +
                  std::to_string(d.data.bsrBits) + "\n";
  const auto range = [&](const char* what, const std::optional<tolvane::DeviceRange>& r) {
    if (r) s += std::string(what) + " " + std::to_string(r->begin) + "-" + std::to_string(r->end) + "\n";
  };
  range("eeprom", d.memory.eeprom);
  range("config", d.memory.config);
  range("ids", d.memory.userIds);
  range("devid", d.memory.deviceId);
  for (const auto& r : d.data.sfrRegions) range("sfrs", r);
  for (const auto& r : d.sfrs) {
    s += "sfr " + std::to_string(r.address) + " " + r.name + "/" + std::to_string(r.width);
    for (const auto& f : r.fields) s += " " + f.name + ":" + std::to_string(f.position) + "/" + std::to_string(f.width);
    s += "\n";
  }
  for (const auto& w : d.config) {
    s += "word " + std::to_string(w.address) + " " + w.name + " " + std::to_string(w.implemented) + "\n";
    for (const auto& f : w.fields) {
      s += "  " + f.name + "/" + std::to_string(f.mask);
      for (const auto& a : f.aliases) s += " alias " + a;
      for (const auto& o : f.options) s += " " + o.name + "=" + std::to_string(o.value) + " (" + o.description + ")";
      s += "\n";
    }
  }
  s += "vectors " + std::to_string(d.vectors.hasVectorTable) + " " + std::to_string(d.vectors.ivtBaseRegister) + " " +
       std::to_string(d.vectors.ivtBaseDefault) + "\n";
  for (const auto& i : d.vectors.interrupts)
    s += "irq " + std::to_string(i.irq) + " " + i.name + " " + i.description + "\n";
  return s;
}

}  // namespace

TEST(PackXc8, ReadsTheFixtureDevice) {
  DeviceMessages messages;
  const Device d = tolvane::ReadXc8Device(Files(), messages);
  EXPECT_TRUE(messages.empty()) << messages.front().ToString();
  EXPECT_EQ(d.core, tolvane::Core::kV6);
  EXPECT_FALSE(d.coreFromFamily);
  EXPECT_EQ(d.data.addressBits, 14);
  EXPECT_EQ(d.data.bsrBits, 6);
  EXPECT_EQ(d.data.AccessAddress(0x5F), 0x55Fu);
  EXPECT_EQ(d.data.AccessAddress(0xCE), 0x4CEu);
  EXPECT_EQ(d.AccessSfrName(0xCE), "PORTA");
  EXPECT_EQ(d.data.sfrRegions, (std::vector<tolvane::DeviceRange>{{0x400, 0x500}}));  // banks 400-45F, 460-4FF joined
  EXPECT_EQ(d.memory.programBytes, 0x8000u);
  EXPECT_EQ(d.memory.eeprom, (tolvane::DeviceRange{0x380000, 0x380100}));
  EXPECT_EQ(d.memory.config, (tolvane::DeviceRange{0x300000, 0x300004}));

  EXPECT_EQ(d.SfrNameAt(0x4D6), "INTCON0");  // the register with the fields, before its alias
  EXPECT_EQ(d.BitNameAt(0x4D6, 7), "GIE");
  EXPECT_EQ(d.SfrNameAt(0x4F3), "PRODL");
  ASSERT_NE(d.SfrNamed("PROD"), nullptr);
  EXPECT_EQ(d.SfrNamed("PROD")->fields, (std::vector<tolvane::BitField>{{"PROD", 0, 16}}));
  // The pic-as .inc gives WREG its fields (the .ini has none for it); PORTA
  // keeps the .ini's; LATA, which the .ini lacks, is not taken.
  EXPECT_EQ(d.SfrNamed("WREG")->fields, (std::vector<tolvane::BitField>{{"WREG0", 0, 1}, {"HIGH", 4, 4}}));
  EXPECT_EQ(d.SfrNamed("PORTA")->fields.size(), 2u);
  EXPECT_EQ(d.SfrNamed("LATA"), nullptr);

  ASSERT_EQ(d.config.size(), 2u);  // the ID location CWORD is not configuration
  EXPECT_EQ(d.config[0].fields[1].aliases, (std::vector<std::string>{"BOR"}));
  EXPECT_EQ(d.Xinst(), (tolvane::ConfigSwitch{"CONFIG4", 0x300003, 7, true}));
  EXPECT_EQ(d.Mvecen(), (tolvane::ConfigSwitch{"CONFIG3", 0x300002, 3, false}));
  const auto options = d.ConfigOptionsOf(0x300002, 0x88);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[1].option->name, "NOSLP");

  EXPECT_TRUE(d.vectors.hasVectorTable);
  EXPECT_EQ(d.vectors.ivtBaseRegister, 0x45Du);
  EXPECT_EQ(d.vectors.ivtBaseDefault, 0x08u);
  ASSERT_NE(d.vectors.ByIrq(31), nullptr);
  EXPECT_EQ(d.vectors.ByIrq(31)->name, "TMR0");
  EXPECT_EQ(d.vectors.ByIrq(31)->description, "Timer0 Interrupt");
  EXPECT_EQ(d.vectors.ByIrq(32)->description, "");
  EXPECT_EQ(d.origin.kind, tolvane::DeviceSourceKind::kPackXc8);
  EXPECT_EQ(d.origin.files.size(), 3u);
}

// The .PIC file of the pack describes the same part: the two readers agree on
// everything but the registers' fields the .inc gives.
TEST(PackEdc, ReadsTheSameDeviceAsTheXc8Files) {
  DeviceMessages messages;
  const Device xc8 = tolvane::ReadXc8Device(Files(), messages);
  const Device edc = tolvane::ReadEdcDevice(Files(), messages);
  EXPECT_TRUE(messages.empty()) << messages.front().ToString();
  EXPECT_EQ(Describe(edc), Describe(xc8));
  EXPECT_EQ(edc.origin.kind, tolvane::DeviceSourceKind::kPackEdc);
}

TEST(PackEdc, ReadsAClassicPartWithoutXc8Files) {
  DeviceMessages messages;
  PackDeviceFiles files;
  files.name = "18F98K40";
  files.edc = kPack / "edc" / "PIC18F98K40.PIC";
  const Device d = tolvane::ReadEdcDevice(files, messages);
  EXPECT_EQ(d.core, tolvane::Core::kClassic);  // "egg"
  EXPECT_EQ(d.data.addressBits, 12);
  EXPECT_EQ(d.data.AccessSplit(), 0x60u);
  EXPECT_EQ(d.AccessSfrName(0x8D), "PORTA");
  EXPECT_EQ(d.memory.eeprom, (tolvane::DeviceRange{0x310000, 0x310100}));
  EXPECT_EQ(d.Xinst(), (tolvane::ConfigSwitch{"CONFIG2H", 0x300003, 7, true}));
  EXPECT_FALSE(d.vectors.hasVectorTable);
  EXPECT_TRUE(messages.empty());
}

// Lines a reader cannot use are left out, each with its line; the rest of
// the file is read.
TEST(PackXc8, BadLinesAreReportedAndPassedOver) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"SFR=PORTB,4ZZ,8", "a SFR line this reader cannot read"},
      {"SFR=PORTB,4CF,12", "a SFR line this reader cannot read"},
      {"SFR=PORTB,4CF", "a SFR line this reader cannot read"},
      {"SFRFLD=RB0,4CF,30,4", "a SFRFLD line this reader cannot read"},
      {"SFRFLD=RB0,4CF,7,4", "field RB0 of no register at its address"},  // wider than PORTB
      {"SFRFLD=RB0,4CF,0,1", "field RB0 of no register at its address"},
      {"EEPROM=3800FF-380000", "a EEPROM line this reader cannot read"},
      {"BSRBITS=0x9", "a BSRBITS line this reader cannot read"},
      {"IVTBASE=45D,8", "a IVTBASE line this reader cannot read"},
      {"INTSRC=,3,Nameless", "a INTSRC line this reader cannot read"},
      {"COMMON=500-6FF", "a COMMON line this reader cannot read"},
      {"no equals sign", "not a KEY=VALUE line"},
  };
  const std::string base = "[18F99Q43]\nARCH=PIC18XV\nCOMMON=500-55F\nSFRCOMMON=460-4FF\nSFR=PORTA,4CE,8\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    DeviceMessages messages;
    Device d;
    d.name = "18F99Q43";
    tolvane::ReadIniLines(Lines(base + c.line + "\n"), "t.ini", d, messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].line, 6u);
    EXPECT_EQ(messages[0].text, c.message);
    ASSERT_NE(d.SfrNamed("PORTA"), nullptr);
    EXPECT_EQ(d.SfrNamed("PORTA")->address, 0x4CEu);
  }
}

TEST(PackXc8, RefusesAnIniItCannotUse) {
  const struct {
    const char* text;
    const char* message;
    std::size_t line;
  } cases[] = {
      {"[18F11Q43]\nARCH=PIC18XV\nSFR=PORTA,4CE,8\n",
       "no section [18F99Q43] in the file: it describes 18F11Q43 (the files disagree)", 0},
      {"# nothing\n", "no section [18F99Q43] in the file", 0},
      {"[18F99Q43]\nSFR=PORTA,4CE,8\n", "no ARCH line names the device's core (PIC18 or PIC18XV)", 0},
      {"[18F99Q43]\nARCH=PIC24\nSFR=PORTA,4CE,8\n", "ARCH PIC24 is no PIC18 core this reader knows", 2},
      {"[18F99Q43]\nARCH=PIC18\n", "no SFR lines: the file is cut short or no device file", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DeviceMessages messages;
    Device d;
    d.name = "18F99Q43";
    try {
      tolvane::ReadIniLines(Lines(c.text), "t.ini", d, messages);
      ADD_FAILURE() << "read";
    } catch (const tolvane::InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.line(), c.line);
    }
  }
}

TEST(PackXc8, ConfigurationDataOutsideItsFormIsReported) {
  DeviceMessages messages;
  const auto words = tolvane::ReadCfgdataLines(Lines("CSETTING:8:LOST:before any word\n"
                                                     "CWORD:300001:FF:FF:CONFIG1H\n"
                                                     "CVALUE:1:EARLY:before its setting\n"
                                                     "CSETTING:3:OSC:Oscillator\n"
                                                     "CVALUE:4:HIGH:outside the mask\n"
                                                     "CVALUE:2:HS:High speed\n"
                                                     "CWORD:30000X:FF:FF\n"
                                                     "CVALUE:1:ORPHAN:of no word\n"
                                                     "SOMETHING:else\n"),
                                               "t.cfgdata", messages);
  ASSERT_EQ(words.size(), 1u);
  ASSERT_EQ(words[0].fields.size(), 1u);
  EXPECT_EQ(words[0].fields[0].options, (std::vector<tolvane::ConfigOption>{{"HS", "High speed", 2}}));
  std::vector<std::pair<std::size_t, std::string>> got;
  for (const auto& m : messages) got.emplace_back(m.line, m.text);
  EXPECT_EQ(got, (std::vector<std::pair<std::size_t, std::string>>{{3, "a CVALUE line outside a CSETTING"},
                                                                   {5, "value 4 of OSC lies outside its bits"},
                                                                   {7, "a CWORD line this reader cannot read"},
                                                                   {9, "not a line of a .cfgdata file"}}));
}

// Two files of one device that place a register apart: the .ini's address
// stays, the .inc's fields for it are not taken, both places are named.
TEST(PackXc8, FilesThatDisagreeAreReported) {
  DeviceMessages messages;
  Device d;
  d.name = "18F99Q43";
  tolvane::ReadIniLines(Lines("[18F99Q43]\nARCH=PIC18XV\nCOMMON=500-55F\nSFRCOMMON=460-4FF\nSFR=PORTA,4CE,8\n"),
                        "t.ini", d, messages);
  const auto regs = tolvane::ReadPicAsIncLines(
      Lines("// Register: PORTA\nPORTA equ 04CFh\nPORTA_RA0_POSN equ 0000h\nPORTA_RA0_SIZE equ 0001h\n"), "t.inc",
      messages);
  tolvane::MergePicAsRegisters(d, regs, "t.inc", messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(
      messages[0].ToString(),
      "t.inc:1: PORTA is at 0x4CF here but at 0x4CE in the .ini (the files disagree): the .ini's address is kept");
  EXPECT_TRUE(d.sfrs[0].fields.empty());
  EXPECT_EQ(d.sfrs[0].address, 0x4CEu);
}

// Without a .cfgdata the configuration comes from the .PIC, without either
// the device has none; each is said.
TEST(PackXc8, AMissingCfgdataIsReported) {
  PackDeviceFiles files = Files();
  files.cfgdata.clear();
  DeviceMessages messages;
  const Device fromEdc = tolvane::ReadXc8Device(files, messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "no .cfgdata beside it: the configuration words are read from PIC18F99Q43.PIC");
  EXPECT_EQ(fromEdc.config.size(), 2u);
  EXPECT_TRUE(fromEdc.Xinst().has_value());

  files.edc.clear();
  messages.clear();
  const Device bare = tolvane::ReadXc8Device(files, messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "no .cfgdata beside it and no .PIC: the device has no configuration words");
  EXPECT_TRUE(bare.config.empty());
  EXPECT_FALSE(bare.Xinst().has_value());
  EXPECT_EQ(bare.SfrNameAt(0x4CE), "PORTA");
}

TEST(PackEdc, MalformedXmlIsRefusedWithItsLine) {
  const struct {
    const char* text;
    std::size_t line;
    const char* opens;  // the message's start
  } cases[] = {
      {"<edc:PIC xmlns:edc=\"e\" edc:name=\"PIC18F99Q43\">\n<edc:DataSpace>\n</edc:PIC>\n", 3, "not well-formed XML"},
      {"<edc:PIC\n  edc:name=\"PIC18F99Q43\">\n<a>\n", 3, "not well-formed XML"},
      {"garbage\n", 1, "not well-formed XML"},
      {"<edc:Other/>\n", 1, "not an MPLAB X device description"},
      {"<edc:PIC xmlns:edc=\"e\"\n edc:name=\"PIC18F11Q43\"/>\n", 1, "the file describes 18F11Q43, not 18F99Q43"},
      {"<edc:PIC xmlns:edc=\"e\" edc:name=\"PIC16F84\"/>\n", 1, "the PIC element names no PIC18 device"},
      {"<edc:PIC xmlns:edc=\"e\" edc:name=\"PIC18F99Q43\"><edc:DataSpace/></edc:PIC>", 0, "no registers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DeviceMessages messages;
    try {
      tolvane::ReadEdcText(c.text, "18F99Q43", "t.PIC", messages);
      ADD_FAILURE() << "read";
    } catch (const tolvane::InputError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_TRUE(std::string(e.what()).starts_with(c.opens)) << e.what();
    }
  }
}

TEST(PackEdc, AnUnknownInstructionSetTakesTheFamilysCore) {
  DeviceMessages messages;
  const Device d = tolvane::ReadEdcText(
      "<edc:PIC xmlns:edc=\"e\" edc:name=\"PIC18F11K42\">\n<edc:InstructionSet edc:instructionsetid=\"cpu_x\"/>\n"
      "<edc:DataSpace><edc:RegardlessOfMode><edc:SFRDataSector edc:beginaddr=\"0x3F00\" edc:endaddr=\"0x4000\">"
      "<edc:SFRDef edc:cname=\"PORTA\" edc:nzwidth=\"8\" edc:_addr=\"0x3FCA\"/>"
      "</edc:SFRDataSector></edc:RegardlessOfMode></edc:DataSpace></edc:PIC>\n",
      "", "t.PIC", messages);
  EXPECT_EQ(d.core, tolvane::Core::kV6);
  EXPECT_TRUE(d.coreFromFamily);
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0].line, 2u);
  EXPECT_EQ(messages[0].text,
            "the instruction set id cpu_x is none this reader knows: the core is taken from the "
            "device's family (v6)");
}

// A file cut short anywhere is refused or read as far as it goes; never a
// crash, never a register the file does not have.
TEST(PackReaders, FilesCutShortAnywhere) {
  const PackDeviceFiles files = Files();
  const std::string ini = tolvane::test::ReadFile(files.ini), cfg = tolvane::test::ReadFile(files.cfgdata),
                    edc = tolvane::test::ReadFile(files.edc);
  DeviceMessages full;
  const Device whole = tolvane::ReadXc8Device(files, full);
  std::set<std::pair<std::string, std::uint32_t>> registers;
  for (const auto& s : whole.sfrs) registers.emplace(s.name, s.address);
  for (std::size_t n = 0; n < ini.size(); ++n) {
    DeviceMessages messages;
    Device d;
    d.name = "18F99Q43";
    try {
      tolvane::ReadIniLines(Lines(ini.substr(0, n)), "t.ini", d, messages);
    } catch (const tolvane::InputError&) {
      continue;
    }
    for (const auto& s : d.sfrs) EXPECT_TRUE(registers.count({s.name, s.address})) << n << ": " << s.name;
  }
  for (std::size_t n = 0; n < cfg.size(); ++n) {
    DeviceMessages messages;
    for (const auto& w : tolvane::ReadCfgdataLines(Lines(cfg.substr(0, n)), "t.cfgdata", messages))
      for (const auto& f : w.fields)
        for (const auto& o : f.options) EXPECT_EQ(o.value & ~f.mask, 0) << n;
  }
  // Up to the last character of the closing tag: a document without it is no document.
  for (std::size_t n = 0; n < edc.rfind("</edc:PIC>") + 10; n += 3) {
    DeviceMessages messages;
    try {
      const Device d = tolvane::ReadEdcText(edc.substr(0, n), "18F99Q43", "t.PIC", messages);
      ADD_FAILURE() << "a document cut at " << n << " read as whole";
    } catch (const tolvane::InputError& e) {
      EXPECT_GE(e.line(), 1u) << n;
    }
  }
}
