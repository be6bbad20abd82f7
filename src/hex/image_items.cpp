#include "hex/image_items.h"

#include <cstring>
#include <optional>

#include "text/convert.h"

namespace tolvane {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* PutHex2(char* out, unsigned v) {
  out[0] = kHexDigits[(v >> 4) & 15];
  out[1] = kHexDigits[v & 15];
  return out + 2;
}

char* PutText(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

// The bytes of the data records as the image holds them: a record's own, or,
// where a later record wrote some of them again, the image's.
class RecordBytes {
 public:
  explicit RecordBytes(const MemoryImage& image) : image_(image) {}
  void Use(std::size_t index) {
    record_ = &image_.Records()[index];
    own_ = image_.RecordBytes(*record_).data();
    rewritten_ = image_.Rewritten(index);
  }
  std::uint8_t operator[](std::uint32_t i) const {
    return rewritten_ ? image_.At(record_->address + i).value_or(own_[i]) : own_[i];
  }
  // The record's own bytes, when the image holds them all as they are; else null.
  const std::uint8_t* Own() const { return rewritten_ ? nullptr : own_; }

 private:
  const MemoryImage& image_;
  const HexRecord* record_ = nullptr;
  const std::uint8_t* own_ = nullptr;
  bool rewritten_ = false;
};

// The data record after `index` in the file, over records of other types.
std::optional<std::size_t> NextDataRecord(const std::vector<HexRecord>& records, std::size_t index) {
  for (std::size_t k = index + 1; k < records.size(); ++k)
    if (records[k].type == RecordType::kData) return k;
  return std::nullopt;
}

}  // namespace

std::vector<ImageItem> ItemsOf(const MemoryImage& image) {
  const std::vector<HexRecord>& records = image.Records();
  std::vector<ImageItem> items;
  // A record item or marker per record, a word per two bytes, and at most one
  // lone byte more per record.
  items.reserve(2 * records.size() + image.ByteCount() / 2 + 2);
  RecordBytes bytes(image), nextBytes(image);
  bool firstByteTaken = false;  // the word before took the current record's first byte
  for (std::size_t r = 0; r < records.size(); ++r) {
    const HexRecord& rec = records[r];
    const auto index = static_cast<std::uint32_t>(r);
    if (rec.type != RecordType::kData) {
      ImageItem marker{ItemKind::kMarker, rec.type, 0, rec.address, index};
      if (rec.type == RecordType::kExtendedLinear) marker.value = static_cast<std::uint16_t>(rec.address >> 16);
      if (rec.type == RecordType::kExtendedSegment) marker.value = static_cast<std::uint16_t>(rec.address >> 4);
      items.push_back(marker);
      continue;
    }
    bytes.Use(r);
    const std::uint32_t a = rec.address, n = rec.count;
    std::uint32_t i = 0;
    std::uint32_t firstWord = a & ~1u;
    if (firstByteTaken && n > 0) {
      i = 1;
      firstWord = a + 1;
    }
    items.push_back({ItemKind::kRecord, RecordType::kData, rec.offset, firstWord, index});
    if (i == 0 && a % 2 != 0 && n > 0) {
      // The record starts on the high byte of a word.
      if (const auto low = image.At(a - 1))
        items.push_back(
            {ItemKind::kWord, RecordType::kData, static_cast<std::uint16_t>(bytes[0] << 8 | *low), a - 1, index});
      else
        items.push_back({ItemKind::kHighByte, RecordType::kData, bytes[0], a - 1, index});
      i = 1;
    }
    firstByteTaken = false;
    if (const std::uint8_t* own = bytes.Own())  // the usual record: its own bytes, read directly
      for (; i + 1 < n; i += 2)
        items.push_back(
            {ItemKind::kWord, RecordType::kData, static_cast<std::uint16_t>(own[i + 1] << 8 | own[i]), a + i, index});
    for (; i + 1 < n; i += 2)
      items.push_back(
          {ItemKind::kWord, RecordType::kData, static_cast<std::uint16_t>(bytes[i + 1] << 8 | bytes[i]), a + i, index});
    if (i < n) {
      // A byte at an even address ends the record: its high byte is the first
      // byte of the next data record when that starts right here.
      const std::uint32_t at = a + i;
      const auto next = NextDataRecord(records, r);
      if (next && records[*next].address == at + 1 && records[*next].count > 0) {
        nextBytes.Use(*next);
        items.push_back(
            {ItemKind::kWord, RecordType::kData, static_cast<std::uint16_t>(nextBytes[0] << 8 | bytes[i]), at, index});
        firstByteTaken = true;
      } else if (const auto high = image.At(at + 1)) {
        items.push_back(
            {ItemKind::kWord, RecordType::kData, static_cast<std::uint16_t>(*high << 8 | bytes[i]), at, index});
      } else {
        items.push_back({ItemKind::kLowByte, RecordType::kData, bytes[i], at, index});
      }
    }
  }
  return items;
}

char* PutItemText(char* out, const ImageItem& item) {
  switch (item.kind) {
    case ItemKind::kWord: out = PutHex2(out, item.value >> 8); return PutHex2(out, item.value & 0xFF);
    case ItemKind::kLowByte: out = PutHex2(out, item.value & 0xFF); return PutText(out, "..");
    case ItemKind::kHighByte: out = PutText(out, ".."); return PutHex2(out, item.value & 0xFF);
    case ItemKind::kRecord:
      out = PutText(out, "_lbl_");
      out = PutSixDigits(out, item.value);
      out = PutText(out, "\t; ");
      out = PutHex2(out, item.value >> 8);
      return PutHex2(out, item.value & 0xFF);
    case ItemKind::kMarker:
      switch (item.type) {
        case RecordType::kEndOfFile: return PutText(out, ">>01 EOF Record");
        case RecordType::kExtendedSegment: return PutText(out, ">>02 Extended Segment Address Record");
        case RecordType::kStartSegment: return PutText(out, ">>03 Start Segment Address Record");
        case RecordType::kExtendedLinear:
          out = PutText(out, ">>04 ");
          out = PutHex2(out, item.value >> 8);
          out = PutHex2(out, item.value & 0xFF);
          return PutText(out, "0000");
        case RecordType::kStartLinear: return PutText(out, ">>05 Start Linear Address Record");
        case RecordType::kData: break;
      }
      break;
  }
  return out;
}

std::string ItemText(const ImageItem& item) {
  char buf[48];
  return std::string(buf, PutItemText(buf, item));
}

WordList MakeWordList(const MemoryImage& image, const std::vector<ImageItem>& items) {
  WordList list;
  std::size_t chars = 0;
  for (const ImageItem& item : items)
    chars += item.kind == ItemKind::kRecord ? 18 : item.kind == ItemKind::kMarker ? 40 : 4;
  list.items.reserve(items.size(), chars);
  list.lines.reserve(items.size());
  const std::vector<HexRecord>& records = image.Records();
  for (const ImageItem& item : items) {
    list.items.EndLine(PutItemText(list.items.Room(48), item));
    list.lines.push_back(records[item.record].line);
  }
  return list;
}

}  // namespace tolvane
