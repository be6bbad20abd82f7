#pragma once
// The typed model of one PIC18 device, whatever it was read from (a gputils
// include file, a device pack's XC8 files or its MPLAB X description): its
// core, memories, registers with their fields, configuration words with their
// options, interrupt vectors and where the data came from. Every question is
// asked by integer address; names are answered as views into the model.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

// The instruction set family of the CPU: the classic PIC18 core, or the core
// of the K42 and Q parts (14-bit data addresses, MOVFFL, a 6-bit BSR).
enum class Core : std::uint8_t { kClassic, kV6 };
std::string_view CoreName(Core core);  // "classic", "v6"

// Where a device's data was read from.
enum class DeviceSourceKind : std::uint8_t {
  kGputils,  // a gputils include file p18xxxx.inc
  kPackXc8,  // a device pack's XC8 files: .ini, .cfgdata and the pic-as .inc
  kPackEdc,  // a device pack's MPLAB X description, the .PIC file
};
std::string_view SourceKindName(DeviceSourceKind kind);  // "gputils", "pack-xc8", "pack-edc"

// Addresses begin..end-1.
struct DeviceRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;

  std::uint32_t size() const { return end - begin; }
  bool empty() const { return end <= begin; }
  bool Contains(std::uint32_t address) const { return address >= begin && address < end; }
  friend bool operator==(const DeviceRange&, const DeviceRange&) = default;
};

// A named field of a register: `width` bits from bit `position` up.
struct BitField {
  std::string name;
  std::uint8_t position = 0;
  std::uint8_t width = 1;

  bool Covers(unsigned bit) const { return bit >= position && bit < position + width; }
  friend bool operator==(const BitField&, const BitField&) = default;
};

// A special function register. A register wider than 8 bits (PROD, TBLPTR)
// names the bytes from `address` up; its bytes have registers of their own.
struct Sfr {
  std::uint32_t address = 0;
  std::string name;
  std::uint8_t width = 8;  // bits
  std::vector<BitField> fields;

  friend bool operator==(const Sfr&, const Sfr&) = default;
};

// The data memory's layout.
struct DataMemory {
  std::uint8_t addressBits = 12;  // 12 on the classic core, 14 on the v6 core
  std::uint8_t bsrBits = 4;
  std::uint32_t size = 0x1000;  // bytes of the data address space
  // The access bank (a = 0): operands below accessRam.size() reach accessRam,
  // the others the SFRs of accessSfr.
  DeviceRange accessRam{0x000, 0x080};
  DeviceRange accessSfr{0xF80, 0x1000};
  std::vector<DeviceRange> sfrRegions;  // where SFRs lie, ascending

  // The first operand of the access bank's SFR half (0x60 or 0x80).
  unsigned AccessSplit() const { return accessRam.size(); }
  // The data address an access-bank operand f (0-255) names.
  std::uint32_t AccessAddress(std::uint8_t f) const;
  // The data address of a banked operand f with BSR = bsr.
  std::uint32_t BankedAddress(unsigned bsr, std::uint8_t f) const;
  bool IsSfrAddress(std::uint32_t address) const;

  friend bool operator==(const DataMemory&, const DataMemory&) = default;
};

// One setting of a configuration field: the field's bits equal `value`
// (both given in the configuration byte's bit positions).
struct ConfigOption {
  std::string name;
  std::string description;
  std::uint8_t value = 0;

  friend bool operator==(const ConfigOption&, const ConfigOption&) = default;
};

struct ConfigField {
  std::string name;
  std::vector<std::string> aliases;
  std::string description;
  std::uint8_t mask = 0;  // its bits in the configuration byte
  std::vector<ConfigOption> options;

  bool IsNamed(std::string_view name) const;  // its name or an alias, without regard to case
  // The option the byte selects, or none (a value no option names).
  const ConfigOption* Selected(std::uint8_t byte) const;
  friend bool operator==(const ConfigField&, const ConfigField&) = default;
};

// One configuration byte (PIC18 configuration words are bytes at 0x300000 up,
// or at the end of program memory on the J parts).
struct ConfigWord {
  std::uint32_t address = 0;
  std::string name;                 // "CONFIG1H", "CONFIG3"
  std::uint8_t implemented = 0xFF;  // bits that exist
  std::uint8_t defaultValue = 0xFF;
  std::vector<ConfigField> fields;

  friend bool operator==(const ConfigWord&, const ConfigWord&) = default;
};

// A one-bit configuration field that turns a feature on (XINST, MVECEN).
struct ConfigSwitch {
  std::string word;  // the configuration word's name
  std::uint32_t address = 0;
  std::uint8_t bit = 0;
  bool activeLow = false;  // on when the bit is 0

  bool IsOn(std::uint8_t byte) const { return (((static_cast<unsigned>(byte) >> bit) & 1u) == 0) == activeLow; }
  friend bool operator==(const ConfigSwitch&, const ConfigSwitch&) = default;
};

// Where program memory, EEPROM and the other non-volatile areas are.
struct MemoryRegions {
  std::uint32_t programBytes = 0;  // 0: not known
  std::optional<DeviceRange> eeprom;
  std::optional<DeviceRange> userIds;
  std::optional<DeviceRange> config;
  std::optional<DeviceRange> deviceId;
  std::optional<DeviceRange> revisionId;
  std::optional<DeviceRange> dia;  // device information area
  std::optional<DeviceRange> dci;  // device configuration information

  friend bool operator==(const MemoryRegions&, const MemoryRegions&) = default;
};

struct Interrupt {
  unsigned irq = 0;
  std::string name;  // "TMR0"
  std::string description;

  friend bool operator==(const Interrupt&, const Interrupt&) = default;
};

// The interrupt entry points: the fixed vectors 0x08 and 0x18, and on parts
// with a vector table (MVECEN) the table at IVTBASE, one entry per irq.
struct InterruptVectors {
  std::uint32_t high = 0x08;
  std::uint32_t low = 0x18;
  bool hasVectorTable = false;
  std::uint32_t ivtBaseDefault = 0x08;  // IVTBASE after reset
  std::uint32_t ivtBaseRegister = 0;    // data address of IVTBASEL (H and U follow); 0: not known
  std::vector<Interrupt> interrupts;    // ascending by irq

  const Interrupt* ByIrq(unsigned irq) const;
  friend bool operator==(const InterruptVectors&, const InterruptVectors&) = default;
};

// Where the model was read from.
struct DeviceOrigin {
  DeviceSourceKind kind = DeviceSourceKind::kGputils;
  std::vector<std::filesystem::path> files;  // the main file first
  std::string packName;                      // empty for gputils
  std::string version;                       // the pack's version, or the include file's build date

  friend bool operator==(const DeviceOrigin&, const DeviceOrigin&) = default;
};

// An option a configuration byte selects, with its field.
struct SelectedOption {
  const ConfigField* field = nullptr;
  const ConfigOption* option = nullptr;  // null: the byte's bits name no option
};

class Device {
 public:
  std::string name;  // canonical form, "18F57Q43"
  Core core = Core::kClassic;
  bool coreFromFamily = false;  // the data named no core: taken from the family's name
  MemoryRegions memory;
  DataMemory data;
  InterruptVectors vectors;
  DeviceOrigin origin;

  // The registers and configuration words as read. After changing them call
  // Finish(), which orders them and builds the look-ups.
  std::vector<Sfr> sfrs;
  std::vector<ConfigWord> config;
  // Every name the source file defines, in its order: a gputils include
  // file's equates (registers, bits, _CONFIG1H, option symbols such as
  // _OSC_HS_1H, _DEVID1), which gpasm source that includes the file may not
  // take for a label. Empty for the other sources.
  std::vector<std::string> symbols;

  // Orders sfrs by address (the register that names a byte first: 8 bits
  // wide, with fields, then as read) and config by address; indexes names.
  void Finish();

  // Every form the device's name is given in: "18F57Q43", "PIC18F57Q43", "P18F57Q43".
  std::vector<std::string> NameForms() const;

  // The registers at a data address, the one that names the byte first.
  std::span<const Sfr> SfrsAt(std::uint32_t address) const;
  const Sfr* SfrAt(std::uint32_t address) const;
  std::optional<std::string_view> SfrNameAt(std::uint32_t address) const;
  // The register of that name, without regard to case.
  const Sfr* SfrNamed(std::string_view name) const;
  // The register an access-bank operand names, and its name.
  std::optional<std::string_view> AccessSfrName(std::uint8_t f) const;

  // The field of the register at `address` that holds `bit`: a one-bit field
  // first, else a wider one within the byte; of the byte's registers in
  // their order.
  const BitField* FieldAt(std::uint32_t address, unsigned bit) const;
  // The name of a one-bit field at that bit, or none.
  std::optional<std::string_view> BitNameAt(std::uint32_t address, unsigned bit) const;

  const ConfigWord* ConfigWordAt(std::uint32_t address) const;
  // For each field of the configuration byte at address, the option `value`
  // selects. Empty when the device has no configuration word there.
  std::vector<SelectedOption> ConfigOptionsOf(std::uint32_t address, std::uint8_t value) const;
  // A one-bit configuration field by name (any case) with an option named ON
  // or OFF that tells its polarity; none when the device has no such field.
  std::optional<ConfigSwitch> Switch(std::string_view fieldName) const;
  std::optional<ConfigSwitch> Xinst() const { return Switch("XINST"); }
  std::optional<ConfigSwitch> Mvecen() const { return Switch("MVECEN"); }

 private:
  std::unordered_map<std::string, std::size_t> byName_;  // upper-cased name -> index into sfrs
};

}  // namespace tolvane
