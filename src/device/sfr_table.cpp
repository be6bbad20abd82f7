#include "device/sfr_table.h"

#include <algorithm>

#include "text/convert.h"

namespace tolvane {

namespace {

// Common PIC18 SFRs by access-bank address: key, two blanks, name. Listed in
// table order already.
const char* const kBuiltInItems[] = {
    "62  SPPDATA",    "63  SPPCFG",     "64  SPPEPS",     "65  SPPCON",   "66  UFRM/L",     "67  UFRMH",
    "68  UIR",        "69  UIE",        "6A  UEIR",       "6B  UEIE",     "6C  USTAT",      "6D  UCON",
    "6E  UADDR",      "6F  UCFG",       "70  UEP0",       "71  UEP1",     "72  UEP2",       "73  UEP3",
    "74  UEP4",       "75  UEP5",       "76  UEP6",       "77  UEP7",     "78  UEP8",       "79  UEP9",
    "7A  UEP10",      "7B  UEP11",      "7C  UEP12",      "7D  UEP13",    "7E  UEP14",      "7F  UEP15",
    "80  PORTA",      "81  PORTB",      "82  PORTC",      "83  PORTD",    "84  PORTE",      "89  LATA",
    "8A  LATB",       "8B  LATC",       "8C  LATD",       "8D  LATE",     "92  TRISA/DDRA", "93  TRISB/DDRB",
    "94  TRISC/DDRC", "95  TRISD/DDRD", "96  TRISE/DDRE", "9B  OSCTUNE",  "9D  PIE1",       "9E  PIR1",
    "9F  IPR1",       "A0  PIE2",       "A1  PIR2",       "A2  IPR2",     "A6  EECON1",     "A7  EECON2",
    "A8  EEDATA",     "A9  EEADR",      "AB  RCSTA",      "AC  TXSTA",    "AD  TXREG",      "AE  RCREG",
    "AF  SPBRG",      "B0  SPBRGH",     "B1  T3CON",      "B2  TMR3L",    "B3  TMR3H",      "B4  CMCON",
    "B5  CVRCON",     "B6  E/CCP1AS",   "B7  E/CCP1DEL",  "B8  BAUDCON",  "BA  CCP2CON",    "BB  CCPR2",
    "BB  CCPR2L",     "BC  CCPR2H",     "BD  E/CCP1CON",  "BE  CCPR1/L",  "BF  CCPR1H",     "C0  ADCON2",
    "C1  ADCON1",     "C2  ADCON0",     "C3  ADRES/L",    "C4  ADRESH",   "C5  SSPCON2",    "C6  SSPCON1",
    "C7  SSPSTAT",    "C8  SSPADD",     "C9  SSPBUF",     "CA  T2CON",    "CB  PR2",        "CC  TMR2",
    "CD  T1CON",      "CE  TMR1L",      "CF  TMR1H",      "D0  RCON",     "D1  WDTCON",     "D2  H/LVDCON",
    "D3  OSCCON",     "D5  T0CON",      "D6  TMR0L",      "D7  TMR0H",    "D8  STATUS",     "D9  FSR2L",
    "DA  FSR2H",      "DB  PLUSW2",     "DC  PREINC2",    "DD  POSTDEC2", "DE  POSTINC2",   "DF  INDF2",
    "E0  BSR",        "E1  FSR1L",      "E2  FSR1H",      "E3  PLUSW1",   "E4  PREINC1",    "E5  POSTDEC1",
    "E6  POSTINC1",   "E7  INDF1",      "E8  WREG",       "E9  FSR0L",    "EA  FSR0H",      "EB  PLUSW0",
    "EC  PREINC0",    "ED  POSTDEC0",   "EE  POSTINC0",   "EF  INDF0",    "F0  INTCON3",    "F1  INTCON2",
    "F2  INTCON",     "F3  PROD",       "F3  PRODL",      "F4  PRODH",    "F5  TABLAT",     "F6  TBLPTR/L",
    "F7  TBLPTRH",    "F8  TBLPTRU",    "F9  PC",         "F9  PCL",      "FA  PCLATH",     "FB  PCLATU",
    "FC  STKPTR",     "FD  TOS",        "FD  TOSL",       "FE  TOSH",     "FF  TOSU",
};

// The part of an item before its first blank (all of it without a blank).
std::string_view KeyOf(std::string_view item) {
  const std::size_t blank = item.find(' ');
  return blank == std::string_view::npos ? item : item.substr(0, blank);
}

// The part after the first blank, at most 99 characters, trimmed.
std::string NameOf(std::string_view item) {
  const std::size_t blank = item.find(' ');
  if (blank == std::string_view::npos) return {};
  return Trim(item.substr(blank + 1, 99));
}

// The first entry of an ascending list of positions that is above `after`.
template <class T>
const T* FirstAbove(const std::vector<T>& positions, long long after) {
  const auto it = std::upper_bound(positions.begin(), positions.end(), after,
                                   [](long long v, T p) { return v < static_cast<long long>(p); });
  return it == positions.end() ? nullptr : &*it;
}

}  // namespace

SfrTable::SfrTable() { AddBuiltInItems(); }

void SfrTable::AddBuiltInItems() {
  for (const char* item : kBuiltInItems) items_.Add(item);
  Invalidate();
}

void SfrTable::Invalidate() { indexed_ = false; }

void SfrTable::AddDeviceEntry(std::string item) {
  items_.Add(std::move(item));
  ++deviceEntries_;
  Invalidate();
}

void SfrTable::ClearDeviceEntries() {
  if (deviceEntries_ == 0) return;
  // Device entries can look like anything, so rather than telling them apart
  // by their form the table starts again from the built-in items.
  items_.Clear();
  deviceEntries_ = 0;
  AddBuiltInItems();
}

void SfrTable::BuildIndex() const {
  const std::vector<std::string>& items = items_.Items();
  names_.clear();
  names_.reserve(items.size());
  keyPositions_.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    names_.push_back(NameOf(items[i]));
    keyPositions_[UpperCase(KeyOf(items[i]))].push_back(static_cast<std::int32_t>(i));
  }
  // The answers for every address of two and three hex digits, as FindItem's
  // passes would give them: the first item in table order whose key is the
  // address; with a device, for two digits, its entry "F" + address after
  // that item (or anywhere when there is none) wins.
  static constexpr char kHex[] = "0123456789ABCDEF";
  byteAnswers_.fill(-1);
  fileAnswers_.assign(4096, -1);
  for (const auto& [key, positions] : keyPositions_) {
    if (key.size() != 2 && key.size() != 3) continue;
    if (const auto value = HexDigitsValue(key))
      (key.size() == 2 ? byteAnswers_[*value] : fileAnswers_[*value]) = positions.front();
  }
  for (unsigned v = 0; v < 256; ++v) {
    std::int32_t found = byteAnswers_[v];
    const char key[3] = {'F', kHex[v >> 4], kHex[v & 15]};
    if (const auto it = keyPositions_.find(std::string_view(key, 3)); it != keyPositions_.end())
      if (const std::int32_t* p = FirstAbove(it->second, found)) found = *p;
    byteAnswers_[256 + v] = found;
  }
  accessSplit_ = 0x80;
  for (unsigned f = 0x60; f < 0x80 && accessSplit_ == 0x80; ++f) {
    const char key[3] = {'F', kHex[f >> 4], kHex[f & 15]};
    if (keyPositions_.count(std::string_view(key, 3)) != 0) accessSplit_ = 0x60;
  }
  indexed_ = true;
}

std::int32_t SfrTable::FindItem(std::string_view addr, bool deviceSelected) const {
  if (!indexed_) BuildIndex();

  // Two hex digits (the usual file-register operand) and three (MOVFF's) are
  // answered from the index's tables.
  if (addr.size() == 2 || addr.size() == 3) {
    if (const auto value = HexDigitsValue(addr))
      return addr.size() == 2 ? byteAnswers_[(deviceSelected ? 256 : 0) + *value] : fileAnswers_[*value];
  }

  // First pass: the first item in table order whose key matches.
  const std::string upper = UpperCase(addr);
  std::int32_t found = -1;
  if (const auto it = keyPositions_.find(std::string_view(upper)); it != keyPositions_.end())
    found = it->second.front();

  // Second pass: with a device, its entry "F" + address after the first hit
  // (or anywhere when there was none) wins over a built-in name.
  if (addr.size() == 2 && deviceSelected) {
    const std::string sought = "F" + upper;
    if (const auto it = keyPositions_.find(std::string_view(sought)); it != keyPositions_.end())
      if (const std::int32_t* p = FirstAbove(it->second, found)) found = *p;
  }
  return found;
}

std::string_view SfrTable::LookupSfrNameView(std::string_view addr, bool deviceSelected) const {
  const std::int32_t pos = FindItem(addr, deviceSelected);
  if (pos < 0) return addr;
  return names_[static_cast<std::size_t>(pos)];
}

unsigned SfrTable::AccessSplit() const {
  if (!indexed_) BuildIndex();
  return accessSplit_;
}

std::optional<std::string_view> SfrTable::AccessName(unsigned f, bool deviceSelected) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char key[3] = {'F', kHex[(f >> 4) & 15], kHex[f & 15]};
  std::string_view name;
  if (!deviceSelected) {
    name = LookupSfrNameView(std::string_view(key + 1, 2), false);
    if (name.data() == key + 1) return std::nullopt;
  } else {
    if ((f & 0xFF) < AccessSplit()) return std::nullopt;
    name = LookupSfrNameView(std::string_view(key, 3), true);
    if (name.data() == key) return std::nullopt;
  }
  return name;
}

std::string SfrTable::LookupSfrName(std::string_view addr, bool deviceSelected) const {
  return std::string(LookupSfrNameView(addr, deviceSelected));
}

namespace {

// A header item: not empty and not a bit item ("7 RBPU": blank in second place).
bool IsHeaderCandidate(const std::string& item) { return !item.empty() && !(item.size() >= 2 && item[1] == ' '); }

}  // namespace

std::string LookupBitName(const std::vector<std::string>& bitNames, std::string_view reg, std::string_view bit) {
  if (bitNames.empty()) return std::string(bit);
  const std::string name = UpperCase(Trim(reg));

  std::size_t header = 0;
  while (header < bitNames.size() && !(IsHeaderCandidate(bitNames[header]) && bitNames[header] == name)) ++header;
  if (header == bitNames.size()) return std::string(bit);

  // The search does not stop at the next header: a bit the register's own
  // group lacks is taken from the groups that follow.
  for (std::size_t i = header + 1; i < bitNames.size(); ++i) {
    const std::string& item = bitNames[i];
    if (item.empty()) continue;
    if (std::string_view(item).substr(0, 1) == bit) return std::string(Slice(item, 2));
  }
  return std::string(bit);
}

BitNameIndex::BitNameIndex(const std::vector<std::string>& bitNames)
    : list_(&bitNames), size_(bitNames.size()), data_(bitNames.data()) {
  for (std::size_t i = 0; i < bitNames.size(); ++i) {
    const std::string& item = bitNames[i];
    if (item.empty()) continue;
    byFirstChar_[static_cast<unsigned char>(item[0])].push_back(static_cast<std::uint32_t>(i));
    if (IsHeaderCandidate(item)) headers_.emplace(std::string_view(item), i);  // keeps the first
  }
}

bool BitNameIndex::BuiltFor(const std::vector<std::string>& bitNames) const {
  return list_ == &bitNames && size_ == bitNames.size() && data_ == bitNames.data();
}

std::string_view BitNameIndex::Lookup(std::string_view reg, std::string_view bit) const {
  if (size_ == 0 || bit.size() != 1) return bit;
  return BitFrom(HeaderOf(reg), bit);
}

std::int64_t BitNameIndex::HeaderOf(std::string_view reg) const {
  if (size_ == 0) return -1;
  // The register's name in upper case; names are short, so it is written
  // into a buffer on the stack when it fits.
  const std::string_view trimmed = TrimView(reg);
  char buffer[32];
  std::string longName;
  char* upper = buffer;
  if (trimmed.size() > sizeof buffer) {
    longName.resize(trimmed.size());
    upper = longName.data();
  }
  for (std::size_t i = 0; i < trimmed.size(); ++i) upper[i] = UpperCaseChar(trimmed[i]);
  const auto it = headers_.find(std::string_view(upper, trimmed.size()));
  return it == headers_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

std::string_view BitNameIndex::BitFrom(std::int64_t header, std::string_view bit) const {
  if (header < 0 || bit.size() != 1) return bit;
  const auto& positions = byFirstChar_[static_cast<unsigned char>(bit[0])];
  const std::uint32_t* p = FirstAbove(positions, header);
  if (!p) return bit;
  return Slice((*list_)[*p], 2);
}

}  // namespace tolvane
