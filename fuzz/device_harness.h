#pragma once
// What the device pack fuzz target does with one input, shared with the
// regression test that replays its saved inputs
// (tests/reliability/fuzz_regression_test.cpp). The input is read as each
// kind of device file: an XC8 .ini, a .cfgdata, a pic-as .inc merged into
// the .ini's device, an MPLAB X .PIC and a gputils include file. Each reader
// refuses it (InputError, with a line the text has) or gives a device that
// holds together.
#include <algorithm>
#include <string>
#include <string_view>

#include "device/device_model.h"
#include "device/device_name.h"
#include "device/inc_device.h"
#include "device/pack_edc.h"
#include "device/pack_xc8.h"
#include "harness.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane::fuzz {

inline void CheckDeviceMessages(const DeviceMessages& messages, std::size_t lines) {
  for (const DeviceMessage& m : messages) {
    Require(m.line <= lines, "a message names a line the text does not have");
    Require(m.ToString().find_first_of("\r\n") == std::string::npos, "a message holds a line end");
  }
}

// A device as the model promises it: registers in address order, each
// field within its register, the registers of every address found again by
// their address, options within their fields' bits, interrupts in order.
inline void CheckDevice(const Device& d) {
  for (std::size_t i = 0; i < d.sfrs.size(); ++i) {
    const Sfr& s = d.sfrs[i];
    Require(!s.name.empty(), "a register without a name");
    Require(s.width >= 8 && s.width <= 32 && s.width % 8 == 0, "a register of no byte width");
    Require(i == 0 || d.sfrs[i - 1].address <= s.address, "registers out of address order");
    Require(d.SfrAt(s.address) != nullptr, "a register not found by its address");
    for (const BitField& f : s.fields)
      Require(f.width > 0 && f.position + f.width <= s.width && !f.name.empty(), "a field outside its register");
    for (unsigned bit = 0; bit < 8; ++bit)
      if (const BitField* f = d.FieldAt(s.address, bit)) Require(f->Covers(bit), "a field named for a bit it lacks");
  }
  for (const ConfigWord& w : d.config)
    for (const ConfigField& f : w.fields) {
      Require(f.mask != 0, "a configuration field without bits");
      for (const ConfigOption& o : f.options) Require((o.value & ~f.mask) == 0, "an option outside its field's bits");
    }
  for (const auto* name : {"XINST", "MVECEN"})
    if (const auto s = d.Switch(name)) Require(s->bit < 8 && d.ConfigWordAt(s->address), "a switch of no word");
  Require(d.data.AccessSplit() <= 0x100, "an access bank larger than 256 bytes");
  const auto& irqs = d.vectors.interrupts;
  Require(
      std::is_sorted(irqs.begin(), irqs.end(), [](const Interrupt& a, const Interrupt& b) { return a.irq < b.irq; }),
      "interrupts out of order");
}

template <class Read>
void RefusedOrSound(std::size_t lines, Read&& read) {
  try {
    CheckDevice(read());
  } catch (const InputError& e) {
    Require(*e.what() != '\0', "an InputError without a message");
    Require(e.line() <= lines, "an InputError names a line the text does not have");
  }
}

inline void RunDevicePack(std::string_view data) {
  const TextLines lines = SplitLines(data);
  DeviceMessages messages;
  Device ini;
  ini.name = "18F99Q43";
  bool iniRead = true;
  try {
    ReadIniLines(lines, "fuzz.ini", ini, messages);
  } catch (const InputError& e) {
    Require(e.line() <= lines.size(), "an InputError names a line the text does not have");
    iniRead = false;
  }
  const std::vector<ConfigWord> words = ReadCfgdataLines(lines, "fuzz.cfgdata", messages);
  for (const ConfigWord& w : words) Require(w.address >= 0x300000, "a configuration word below 0x300000");
  const auto registers = ReadPicAsIncLines(lines, "fuzz.inc", messages);
  if (iniRead) {
    ini.config = words;
    MergePicAsRegisters(ini, registers, "fuzz.inc", messages);
    CheckDevice(ini);
  }
  RefusedOrSound(lines.size(), [&] {
    Device d = ReadEdcText(data, "", "fuzz.PIC", messages);
    Require(CanonicalDeviceName(d.name) == d.name, "a .PIC device whose name is not canonical");
    d.Finish();
    return d;
  });
  RefusedOrSound(lines.size(), [&] { return ReadIncDevice(lines, "18F99Z9", "fuzz.inc", messages); });
  CheckDeviceMessages(messages, lines.size());
}

}  // namespace tolvane::fuzz
