// Configuration bytes explained from the include file's option lines.
//
// For each byte the register line is written, then the options of the
// register's block are laid out in a table: one row per option, an empty row
// for each separator (blank or unusable line). Each run of option rows between
// separators is one field of the register; its mask is the set of bits in which
// at least one of its options has a 0. An option is selected when its value and
// the byte agree under that mask.
#include "output/listing/config_bits.h"

#include <cstddef>
#include <cstdint>

#include "text/convert.h"

namespace tolvane {

namespace {

// One row of the option table. Rows 0 and 1 stay empty; options start at row 2.
struct OptionRow {
  std::string value;        // two hex digits; empty for a separator; "END" at the end
  std::int32_t number = 0;  // the value as a number
  std::int32_t masked = 0;  // the value AND the field mask of its group
  std::string description;  // text after the first ";" of the option line
};

bool IsEndRow(const OptionRow& r) { return r.value.size() == 3 && FindUpperCase(r.value, "END") == 0; }
bool IsSeparatorRow(const OptionRow& r) { return TrimView(r.value).empty(); }

// Lays out the option lines after the register's heading at `heading`. The row
// that the walk reaches last is marked "END"; the table has as many rows as
// the block needs.
std::vector<OptionRow> FillOptionTable(const std::vector<std::string>& options, std::size_t heading) {
  std::vector<OptionRow> rows(2);
  std::size_t row = 2;
  std::string lastValue;
  const std::size_t n = options.size();
  std::size_t i = heading + 1;
  while (i < n) {
    const std::string& line = options[i];
    const std::size_t semi = line.find(';');
    if (TrimView(line).empty() || semi == std::string::npos || semi == 0) {
      ++row;
    } else if (const std::size_t equ = FindUpperCase(line, "EQU"); equ == std::string::npos) {
      ++row;
    } else {
      // The two value digits of "EQU H'F8'" stand six places after "EQU".
      std::string value(Slice(line, equ + 6, 2));
      if (value != lastValue) {
        if (rows.size() <= row) rows.resize(row + 1);
        rows[row].value = value;
        rows[row].description = std::string(Slice(line, semi + 1));
        lastValue = std::move(value);
        ++row;
      }
    }
    ++i;
    // The next register's heading, or the last line of the list, ends the
    // walk without being examined.
    if (i + 1 >= n || options[i].starts_with(';')) break;
  }
  if (rows.size() < row) rows.resize(row);
  rows[row - 1].value = "END";
  return rows;
}

// Works out each group's field mask into fieldMasks and the masked value of each
// option row.
void ComputeMasks(std::vector<OptionRow>& rows, std::vector<std::int32_t>& fieldMasks) {
  fieldMasks.clear();
  int separators = 0;
  std::int32_t runningAnd = 255;
  std::vector<std::size_t> group;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    OptionRow& row = rows[r];
    const bool end = IsEndRow(row);
    if (!end && !IsSeparatorRow(row)) {
      row.number = ParseHexLiteral("$" + row.value);
      runningAnd &= row.number;
      group.push_back(r);
      continue;
    }
    if (separators > 0) {
      const std::int32_t mask = 255 - runningAnd;
      fieldMasks.push_back(mask);
      for (std::size_t g : group) rows[g].masked = rows[g].number & mask;
    }
    group.clear();
    ++separators;
    runningAnd = 255;
    if (end) break;
  }
}

// Appends the descriptions of the options whose field value equals the byte's.
void MatchOptions(const std::vector<OptionRow>& rows, const std::vector<std::int32_t>& fieldMasks,
                  std::int32_t byteValue, TextLines& listing) {
  int entry = -1;
  std::int32_t mask = 255;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const OptionRow& row = rows[r];
    if (IsEndRow(row)) break;
    if (IsSeparatorRow(row)) {
      ++entry;
      mask = static_cast<std::size_t>(entry) < fieldMasks.size() ? fieldMasks[static_cast<std::size_t>(entry)] : 0;
      continue;
    }
    if ((byteValue & mask) == (row.masked & mask)) listing.push_back(row.description);
  }
}

}  // namespace

void DecodeConfigByte(std::uint32_t address, std::uint8_t value, const DeviceData& dev, TextLines& listing) {
  char digits[16];
  const std::string_view addressText(digits, static_cast<std::size_t>(PutHex(digits, address, 6) - digits));
  const std::string* regLine = nullptr;
  for (const auto& line : dev.configRegisters)
    if (Contains(line, addressText)) {
      regLine = &line;
      break;
    }
  if (regLine == nullptr) return;
  const std::string regName(Slice(*regLine, 1, 8));
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char byte[2] = {kHex[value >> 4], kHex[value & 15]};
  std::string head = regName + ": $";
  head.append(byte, 2);
  head += " (";
  head += Quartet(value >> 4);
  head += Quartet(value & 15);
  head += ')';
  listing.push_back(head);
  for (std::size_t h = 0; h < dev.configOptions.size(); ++h) {
    if (!Contains(dev.configOptions[h], regName)) continue;
    std::vector<OptionRow> rows = FillOptionTable(dev.configOptions, h);
    std::vector<std::int32_t> masks;
    ComputeMasks(rows, masks);
    MatchOptions(rows, masks, value, listing);
    break;
  }
}

}  // namespace tolvane
