// The device readers: a 2.5 MB MPLAB X .PIC file (the size of the largest
// Q84 parts' files; target: read within 50 ms), generated here in the shape
// of the hand-written fixture (tests/data/device/pack) since the real ones
// may not be committed; a gputils include file into the model; and the
// catalogue of gputils' headers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "device/device_catalogue.h"
#include "device/inc_device.h"
#include "device/pack_edc.h"

namespace {

constexpr char kHeaderDir[] = "/usr/share/gputils/header";

std::string Hex(unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return "0x" + out;
}

// A register as the .PIC files give one: its attributes, eight one-bit
// fields in its data sheet mode, a wider field and a skip in a legacy mode.
void AppendRegister(std::string& xml, unsigned address) {
  const std::string name = "R" + std::to_string(address);
  xml += "        <edc:SFRDef edc:access=\"nnnnnnnn\" edc:cname=\"" + name +
         "\" edc:desc=\"\" edc:impl=\"0xff\" edc:isindirect=\"false\" edc:isvolatile=\"true\" "
         "edc:mclr=\"uuuuuuuu\" edc:name=\"" +
         name + "\" edc:nzwidth=\"0x8\" edc:por=\"xxxxxxxx\" edc:_addr=\"" + Hex(address) +
         "\">\n          <edc:AliasList/>\n          <edc:SFRModeList>\n            <edc:SFRMode edc:id=\"DS.0\">\n";
  for (int bit = 0; bit < 8; ++bit) {
    const std::string field = name + "B" + std::to_string(bit);
    xml += "              <edc:SFRFieldDef edc:cname=\"" + field + "\" edc:desc=\"\" edc:mask=\"0x1\" edc:name=\"" +
           field + "\" edc:nzwidth=\"0x1\"/>\n";
  }
  xml +=
      "            </edc:SFRMode>\n            <edc:SFRMode edc:id=\"LT.0\">\n              <edc:AdjustPoint "
      "edc:offset=\"0x2\"/>\n              <edc:SFRFieldDef edc:cname=\"" +
      name + "W\" edc:mask=\"0x7\" edc:name=\"" + name +
      "W\" edc:nzwidth=\"0x3\"/>\n            </edc:SFRMode>\n          </edc:SFRModeList>\n"
      "          <edc:StimInfo edc:stimpcfiles=\"rw\" edc:stimregfiles=\"rw\" edc:stimscl=\"rwb\" "
      "edc:stimtype=\"Record\"/>\n        </edc:SFRDef>\n";
}

void AppendConfigWord(std::string& xml, unsigned index) {
  xml += "      <edc:DCRDef edc:cname=\"CONFIG" + std::to_string(index) +
         "\" edc:impl=\"0xff\" edc:default=\"0xff\" "
         "edc:_addr=\"" +
         Hex(0x300000 + index) + "\">\n        <edc:DCRModeList>\n          <edc:DCRMode edc:id=\"DS.0\">\n";
  for (int field = 0; field < 4; ++field) {
    xml += "            <edc:DCRFieldDef edc:cname=\"F" + std::to_string(index) + "_" + std::to_string(field) +
           "\" edc:desc=\"A setting of two bits\" edc:mask=\"0x3\" edc:nzwidth=\"0x2\">\n";
    for (int v = 0; v < 4; ++v)
      xml += "              <edc:DCRFieldSemantic edc:cname=\"V" + std::to_string(v) + "\" edc:desc=\"The value " +
             std::to_string(v) + " of this setting\" edc:when=\"(field &amp; 0x3) == " + Hex(static_cast<unsigned>(v)) +
             "\"/>\n";
    xml += "            </edc:DCRFieldDef>\n";
  }
  xml += "          </edc:DCRMode>\n        </edc:DCRModeList>\n      </edc:DCRDef>\n";
}

// A .PIC file of about `bytes` bytes: the fixture's frame, 35 configuration
// words and as many registers as it takes from 0x000 up.
std::string GeneratePic(std::size_t bytes) {
  std::string xml =
      "<?xml version='1.0' encoding='UTF-8' standalone='no'?>\n<edc:PIC xmlns:edc=\"http://crownking/edc\" "
      "edc:arch=\"18xxxx\" edc:name=\"PIC18F99Q84\">\n  <edc:InstructionSet edc:instructionsetid=\"cpu_pic18f_v6\"/>\n"
      "  <edc:InterruptList>\n";
  for (unsigned irq = 0; irq < 125; ++irq)
    xml += "    <edc:Interrupt edc:cname=\"I" + std::to_string(irq) + "\" edc:desc=\"Interrupt " + std::to_string(irq) +
           "\" edc:irq=\"" + std::to_string(irq) + "\"/>\n";
  xml +=
      "  </edc:InterruptList>\n  <edc:ProgramSpace>\n    <edc:CodeSector edc:beginaddr=\"0x0\" "
      "edc:endaddr=\"0x20000\"/>\n    <edc:ConfigFuseSector edc:beginaddr=\"0x300000\" edc:endaddr=\"0x300023\">\n";
  for (unsigned i = 0; i < 35; ++i) AppendConfigWord(xml, i);
  xml +=
      "    </edc:ConfigFuseSector>\n    <edc:EEDataSector edc:beginaddr=\"0x380000\" edc:endaddr=\"0x380400\"/>\n"
      "  </edc:ProgramSpace>\n  <edc:DataSpace edc:endaddr=\"0x4000\">\n    <edc:RegardlessOfMode>\n"
      "      <edc:SFRDataSector edc:beginaddr=\"0x0000\" edc:endaddr=\"0x3F60\" edc:regionid=\"sfr\">\n";
  const std::string tail =
      "      </edc:SFRDataSector>\n    </edc:RegardlessOfMode>\n    <edc:TraditionalModeOnly>\n"
      "      <edc:GPRDataSector edc:beginaddr=\"0x0500\" edc:endaddr=\"0x0560\" edc:regionid=\"accessram\"/>\n"
      "    </edc:TraditionalModeOnly>\n  </edc:DataSpace>\n</edc:PIC>\n";
  for (unsigned address = 0; xml.size() + tail.size() < bytes && address < 0x3F60; ++address)
    AppendRegister(xml, address);
  return xml + tail;
}

// Marks the case skipped when what it reads is missing (gputils not
// installed); a skipped case still has to run its loop.
bool Missing(benchmark::State& state, bool present, const char* what) {
  if (present) return false;
  state.SkipWithError((std::string(what) + " not found; case skipped").c_str());
  for (auto _ : state) {
  }
  return true;
}

void BM_ReadPicFile(benchmark::State& state) {
  static const std::string xml = GeneratePic(2'500'000);
  std::size_t registers = 0;
  for (auto _ : state) {
    tolvane::DeviceMessages messages;
    const tolvane::Device d = tolvane::ReadEdcText(xml, "18F99Q84", "bench.PIC", messages);
    registers = d.sfrs.size();
    benchmark::DoNotOptimize(registers);
  }
  state.counters["bytes"] = static_cast<double>(xml.size());
  state.counters["registers"] = static_cast<double>(registers);
}

// p18f8722.inc, as BM_ProcessIncFile reads it for the listing.
void BM_ReadIncDevice(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(kHeaderDir) / "p18f8722.inc";
  std::error_code ec;
  if (Missing(state, std::filesystem::is_regular_file(file, ec), "p18f8722.inc")) return;
  std::size_t registers = 0;
  for (auto _ : state) {
    tolvane::DeviceMessages messages;
    registers = tolvane::ReadIncDeviceFile(file, messages).sfrs.size();
    benchmark::DoNotOptimize(registers);
  }
  state.counters["registers"] = static_cast<double>(registers);
}

// The catalogue of gputils' 294 PIC18 headers: file names and heads only.
void BM_CatalogueOfGputils(benchmark::State& state) {
  std::error_code ec;
  if (Missing(state, std::filesystem::is_directory(kHeaderDir, ec), "gputils' header folder")) return;
  std::size_t devices = 0;
  for (auto _ : state) {
    tolvane::CatalogueSources sources;
    sources.incDirs = {kHeaderDir};
    devices = tolvane::DeviceCatalogue::Build(sources).Entries().size();
    benchmark::DoNotOptimize(devices);
  }
  state.counters["devices"] = static_cast<double>(devices);
}

BENCHMARK(BM_ReadPicFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIncDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatalogueOfGputils)->Unit(benchmark::kMillisecond);

}  // namespace
