#pragma once
// SFR and bit names.
//
// The SFR table holds built-in items ("80  PORTA": two hex digits, two blanks,
// the name) and device entries read from an include file ("F80 PORTA": three hex
// digits, one blank, the name), all in the order of CompareText.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/sorted_list.h"

namespace tolvane {

class SfrTable {
 public:
  SfrTable();  // starts with the 143 built-in items

  // Adds a device entry ("F80 PORTA").
  void AddDeviceEntry(std::string item);
  // Removes all device entries, keeping the built-in items.
  void ClearDeviceEntries();
  std::size_t DeviceEntryCount() const { return deviceEntries_; }

  // The table's items in order.
  const std::vector<std::string>& Items() const { return items_.Items(); }

  // The register name for a two-digit (access bank) or three-digit address, or
  // the argument itself when no name is known. The second pass over device
  // entries ("F" + a two-digit address) runs only when deviceSelected is set.
  std::string LookupSfrName(std::string_view addr, bool deviceSelected) const;
  // The same without a copy: a view of the name held by the table, or addr
  // itself. Valid until the table changes (or addr's text goes away).
  std::string_view LookupSfrNameView(std::string_view addr, bool deviceSelected) const;

  // The name of the access-bank register f (an operand with a = 0), or
  // nothing. Without a device: the built-in table's. With one: only the
  // device's own entry for 0xF00 + f, and none below the access bank's SFR
  // half (AccessSplit), which is general purpose RAM.
  std::optional<std::string_view> AccessName(unsigned f, bool deviceSelected) const;
  // Where the access bank's SFR half starts by the device's entries: 0x60
  // when one of them names a register at F60-F7F, else 0x80.
  unsigned AccessSplit() const;

  // Hash for texts, usable with string_view keys.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

 private:
  void AddBuiltInItems();
  void Invalidate();
  void BuildIndex() const;
  // Position in Items() of the item whose name is the answer, or -1.
  std::int32_t FindItem(std::string_view addr, bool deviceSelected) const;

  SortedTextList items_;
  std::size_t deviceEntries_ = 0;

  // Lookup index over Items(), built on the first lookup after a change.
  mutable bool indexed_ = false;
  mutable std::vector<std::string> names_;  // trimmed name of each item
  // upper-cased key -> positions of its items, ascending
  mutable std::unordered_map<std::string, std::vector<std::int32_t>, TextHash, std::equal_to<>> keyPositions_;
  // Answers for two-hex-digit addresses: [deviceSelected * 256 + value] ->
  // position, -1 for none.
  mutable std::array<std::int32_t, 512> byteAnswers_{};
  // The same for three hex digits (MOVFF's twelve-bit addresses), [value].
  mutable std::vector<std::int32_t> fileAnswers_;
  mutable unsigned accessSplit_ = 0x80;
};

// The name of bit `bit` ("0".."7") of register `reg` from the include file's bit
// list, or `bit` itself when none is found.
std::string LookupBitName(const std::vector<std::string>& bitNames, std::string_view reg, std::string_view bit);

// Gives the same answers as LookupBitName for one bit-name list, without
// walking the list for every question. Built over the list as it is at
// construction; the list must stay unchanged (and alive) while the index is
// used. BuiltFor tells whether the index still describes a given list.
class BitNameIndex {
 public:
  explicit BitNameIndex(const std::vector<std::string>& bitNames);

  // A view of the bit name inside the list, or of `bit` itself.
  std::string_view Lookup(std::string_view reg, std::string_view bit) const;
  // The same in two steps, for a caller that asks for several bits of one
  // register: the position of the register's header item (-1 for none), then
  // the bit's name from there.
  std::int64_t HeaderOf(std::string_view reg) const;
  std::string_view BitFrom(std::int64_t header, std::string_view bit) const;
  bool BuiltFor(const std::vector<std::string>& bitNames) const;

 private:
  const std::vector<std::string>* list_;
  std::size_t size_;
  const std::string* data_;
  // header text (a view into the list) -> position of its first header item
  std::unordered_map<std::string_view, std::size_t> headers_;
  // first character -> positions of the non-empty items starting with it
  std::array<std::vector<std::uint32_t>, 256> byFirstChar_;
};

}  // namespace tolvane
