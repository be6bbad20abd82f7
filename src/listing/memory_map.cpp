#include "listing/memory_map.h"

#include <string_view>

#include "convert/convert.h"

namespace tolvane {

namespace {

// Four hex digits, or -1 when they are not (a damaged record still lists).
std::int32_t Hex4(std::string_view digits) {
  if (digits.size() != 4) return -1;
  const auto value = HexDigitsValue(digits);
  return value ? static_cast<std::int32_t>(*value) : -1;
}

MemoryKind KindOfSegment(std::uint32_t upper) {
  if (upper == kIdAddress) return MemoryKind::Id;
  if (upper == kConfigAddress) return MemoryKind::Config;
  if (upper == kEepromAddress) return MemoryKind::Eeprom;
  // The listing shows code from the first 64 KB and dumps whatever lies above.
  return upper == 0 ? MemoryKind::Code : MemoryKind::Data;
}

class Builder {
 public:
  explicit Builder(MemoryMap& map) : map_(map) {}

  void Bytes(std::uint32_t start, std::uint32_t length, MemoryKind kind, std::size_t item, bool erased) {
    if (erased && (kind == MemoryKind::Code || kind == MemoryKind::Data)) {
      if (run_.words > 0 && run_.end == start && run_.kind == kind) {
        run_.end += length;
        ++run_.words;
        return;
      }
      FlushRun();
      run_ = {start, start + length, kind, item, 1};
      return;
    }
    FlushRun();
    Add(start, length, kind, item);
  }

  void Finish() { FlushRun(); }

 private:
  struct Run {
    std::uint32_t start = 0, end = 0;
    MemoryKind kind = MemoryKind::Code;
    std::size_t item = 0, words = 0;
  };

  void FlushRun() {
    if (run_.words == 0) return;
    const Run run = run_;
    run_ = {};
    Add(run.start, run.end - run.start, run.words >= kErasedRunWords ? MemoryKind::Erased : run.kind, run.item);
  }

  void Add(std::uint32_t start, std::uint32_t length, MemoryKind kind, std::size_t item) {
    if (!map_.ranges.empty()) {
      MemoryRange& last = map_.ranges.back();
      if (last.end == start && last.kind == kind) {
        last.end += length;
        return;
      }
    }
    map_.ranges.push_back({start, start + length, kind, item});
  }

  MemoryMap& map_;
  Run run_;
};

}  // namespace

const MemoryRange* MemoryMap::At(std::uint32_t address) const {
  for (const MemoryRange& r : ranges)
    if (address >= r.start && address < r.end) return &r;
  return nullptr;
}

std::size_t MemoryMap::ItemAt(const WordList& slWords, std::uint32_t address) const {
  const MemoryRange* r = At(address);
  if (!r) return 0;
  std::uint32_t at = r->start;
  for (std::size_t i = r->item; i < slWords.items.size(); ++i) {
    const std::string_view item = slWords.items[i];
    if (item.empty() || item[0] == '>' || item[0] == '_' || item[0] == '@') continue;
    const std::uint32_t size = item.size() == 4 && item[2] == '.' ? 1 : 2;
    if (address < at + size) return i;
    at += size;
  }
  return r->item;
}

namespace {

// Walks the word list's words and odd bytes with their addresses: the segment
// of the last ">>04" marker plus the record address of the last label item.
// Calls f(item, address, size, upper) for every byte item a label has placed.
template <class F>
void ForEachPlacedItem(const WordList& slWords, F&& f) {
  std::uint32_t upper = 0, address = 0;
  bool placed = false;  // a label item has given the address
  for (std::size_t i = 0; i < slWords.items.size(); ++i) {
    const std::string_view item = slWords.items[i];
    if (item.empty() || item[0] == '@') continue;
    if (item[0] == '>') {
      if (item.starts_with(">>04 ") && item.size() >= 9) {
        const std::int32_t value = Hex4(item.substr(5, 4));
        if (value >= 0) upper = static_cast<std::uint32_t>(value) << 16;
      }
      continue;
    }
    if (item[0] == '_') {
      // "_lbl_" + six decimal digits + TAB + "; " + the record's four address digits.
      const std::int32_t value = item.size() >= 18 ? Hex4(item.substr(14, 4)) : -1;
      placed = value >= 0;
      if (placed) address = upper + static_cast<std::uint32_t>(value);
      continue;
    }
    if (!placed) continue;
    const std::uint32_t size = item.size() == 4 && item[2] == '.' ? 1 : 2;  // the odd byte of a record
    f(i, address, size, upper);
    address += size;
  }
}

}  // namespace

MemoryMap BuildMemoryMap(const WordList& slWords) {
  MemoryMap map;
  Builder builder(map);
  ForEachPlacedItem(slWords, [&](std::size_t i, std::uint32_t address, std::uint32_t size, std::uint32_t upper) {
    builder.Bytes(address, size, KindOfSegment(upper), i, size == 2 && slWords.items[i] == "FFFF");
  });
  builder.Finish();
  return map;
}

std::vector<std::int64_t> ItemAddresses(const WordList& slWords) {
  std::vector<std::int64_t> addresses(slWords.size(), -1);
  ForEachPlacedItem(slWords, [&](std::size_t i, std::uint32_t address, std::uint32_t, std::uint32_t) {
    addresses[i] = address;
  });
  return addresses;
}

const char* KindName(MemoryKind kind) {
  switch (kind) {
    case MemoryKind::Code: return "code";
    case MemoryKind::Data: return "data";
    case MemoryKind::Erased: return "erased";
    case MemoryKind::Config: return "configuration";
    case MemoryKind::Id: return "ID";
    case MemoryKind::Eeprom: return "EEPROM";
  }
  return "";
}

}  // namespace tolvane
