#include "hex/memory_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <map>
#include <numeric>
#include <string_view>

#include "hex/address_space.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/shown.h"

namespace tolvane {

namespace {

std::string Hex2(unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

std::string Bytes(std::uint32_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Characters around a record that are trimmed without a word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Whether the file's text is UTF-16 rather than 8-bit: a byte order mark of
// UTF-16, or a record's characters each followed by a NUL.
bool LooksLikeUtf16(const TextLines& lines) {
  if (lines.empty()) return false;
  const std::string_view first = lines[0];
  if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF")) return true;
  return first.size() >= 4 && first[0] == ':' && first[1] == '\0' && first[3] == '\0';
}

}  // namespace

std::string HexWarning::Message() const {
  switch (kind) {
    case Kind::kChecksum: return "checksum is " + Hex2(a) + ", the record sums to " + Hex2(b);
    case Kind::kCutShort:
      return "the record is cut short: its byte count says " + Bytes(a) + ", the line holds " + std::to_string(b);
    case Kind::kRunsOn:
      return "the record runs on past its byte count: its byte count says " + Bytes(a) + ", the line holds " +
             std::to_string(b);
    case Kind::kNotARecord: return "the line is no Intel HEX record (it does not start with ':'); it is passed over";
    case Kind::kTooShort:
      return "the record is too short to hold a byte count, an address, a type and a checksum; it is passed over";
    case Kind::kOddDigits:
      return "the record has an odd number of hex digits, so a digit is missing somewhere; it is left out";
    case Kind::kUnknownType:
      return "record type " + Hex2(a) + " is none of Intel HEX's (00 to 05); the record is passed over";
    case Kind::kNulBytes:
      return std::to_string(a) + (a == 1 ? " NUL byte" : " NUL bytes") + " around the record passed over";
    case Kind::kAfterEof:
      return std::to_string(a) + (a == 1 ? " record stands" : " records stand") +
             " after the end-of-file record, from this line on; left out, as a device programmer leaves them";
    case Kind::kNotListed:
      return std::to_string(a) + (a == 1 ? " more line has" : " more lines have") +
             " faults from this line on, not listed one by one";
    case Kind::kRewritten:
      return std::to_string(a) + (a == 1 ? " byte is" : " bytes are") +
             " written again by later records, from this line on; the later values are used";
  }
  return {};
}

namespace {

// Reads n bytes from their 2n hex digits into out and adds them to sum;
// false when a character is no hex digit. Eight digits go at a time, in one
// 64-bit number: a digit's value is its low four bits, plus 9 for a letter
// (bit 6 set); it is a digit when it is '0'-'9', or 'A'-'F' in either case.
bool ReadHexBytes(const char* digits, std::size_t n, std::uint8_t* out, unsigned& sum) {
  std::size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x80 * kOnes;
    std::uint64_t bad = 0;  // a high bit for every character that is no digit
    for (; k + 4 <= n; k += 4) {
      std::uint64_t x;
      std::memcpy(&x, digits + 2 * k, 8);
      // Each test adds to characters below 0x80 without a carry into the
      // next; a character from 0x80 on is no digit anyway.
      const auto inRange = [](std::uint64_t v, std::uint64_t low, std::uint64_t high) {
        return (v + (0x80 - low) * kOnes) & ~(v + (0x7F - high) * kOnes) & kHigh;
      };
      const std::uint64_t folded = x | 0x20 * kOnes;
      bad |= (x & kHigh) | (~(inRange(x, '0', '9') | inRange(folded, 'a', 'f')) & kHigh);
      const std::uint64_t values = (x & 0x0F * kOnes) + ((x >> 6) & kOnes) * 9;
      // The first character of each pair is the high digit of its byte.
      const std::uint64_t pairs = ((values & 0x00FF00FF00FF00FFu) << 4) | ((values >> 8) & 0x00FF00FF00FF00FFu);
      const std::uint64_t packed = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFu;
      const auto four = static_cast<std::uint32_t>(packed | (packed >> 16));
      std::memcpy(out + k, &four, 4);
      sum += (four & 0xFF) + ((four >> 8) & 0xFF) + ((four >> 16) & 0xFF) + (four >> 24);
    }
    if (bad != 0) return false;
  }
  int bad = 0;  // negative once a character is no hex digit
  const auto* c = reinterpret_cast<const unsigned char*>(digits);
  for (; k < n; ++k) {
    const int hi = kHexDigitValues[c[2 * k]], lo = kHexDigitValues[c[2 * k + 1]];
    bad |= hi | lo;
    out[k] = static_cast<std::uint8_t>(hi * 16 + lo);
    sum += out[k];
  }
  return bad >= 0;
}

}  // namespace

// Reads a HEX file's lines into an image, one line at a time: the line
// trimmed, its record's bytes read and checked, then the record placed by
// its kind (data, end of file, address, start address). The steps a line
// takes are forced inline (gnu::always_inline): apart, their calls cost 7 %
// of reading the 128 KB bench image (BM_ReadImage).
class HexLineReader {
 public:
  explicit HexLineReader(const TextLines& lines) : lines_(lines) {}

  MemoryImage Read() {
    Reserve();
    for (std::size_t i = 0; i < lines_.size(); ++i) ReadLine(static_cast<std::uint32_t>(i + 1), lines_[i]);
    return Finish();
  }

 private:
  // The fields of a record line that is sound enough to place.
  struct Fields {
    std::uint32_t line;
    std::uint32_t held;  // data bytes the line holds
    std::uint16_t offset;
    std::uint8_t type;
    const std::uint8_t* data;
  };

  // Room for every line that looks like a record, and for its bytes.
  void Reserve() {
    std::size_t records = 0, digitCount = 0;
    for (const std::string_view line : lines_)
      if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon < 8) {
        ++records;
        digitCount += line.size() - colon;
      }
    image_.records_.reserve(records + records / 64 + 1);
    image_.bytes_.reserve(digitCount / 2);
  }

  // A warning about one line; beyond kMaxHexWarnings only counted.
  void Warn(HexWarning::Kind kind, std::uint32_t line, std::uint32_t a = 0, std::uint32_t b = 0) {
    if (image_.warnings_.size() < kMaxHexWarnings) {
      image_.warnings_.push_back({kind, line, a, b});
    } else if (image_.notListed_++ == 0) {
      firstNotListed_ = line;
    }
  }

  // Blanks, NULs and (on the first line) a UTF-8 byte order mark around the
  // record go; `nuls` counts the NULs.
  [[gnu::always_inline]] static std::string_view Trimmed(std::string_view line, std::uint32_t lineNo,
                                                         std::uint32_t& nuls) {
    if (lineNo == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    nuls = 0;
    while (!line.empty() && (IsBlank(line.front()) || line.front() == '\0')) {
      nuls += line.front() == '\0';
      line.remove_prefix(1);
    }
    while (!line.empty() && (IsBlank(line.back()) || line.back() == '\0')) {
      nuls += line.back() == '\0';
      line.remove_suffix(1);
    }
    return line;
  }

  [[gnu::always_inline]] void ReadLine(std::uint32_t lineNo, std::string_view raw) {
    std::uint32_t nuls = 0;
    const std::string_view line = Trimmed(raw, lineNo, nuls);
    if (line.empty()) return;
    if (ended_) {
      // Comment lines after the end (some tools write them) are no concern.
      if (line[0] == ':' && image_.afterEof_++ == 0) firstAfterEof_ = lineNo;
      return;
    }
    if (nuls > 0) Warn(HexWarning::Kind::kNulBytes, lineNo, nuls);
    if (line[0] != ':') return Warn(HexWarning::Kind::kNotARecord, lineNo);
    const std::string_view digits = line.substr(1);
    if (digits.size() < 10) return Warn(HexWarning::Kind::kTooShort, lineNo);
    // A digit is missing somewhere, unless a character is no digit at all.
    if (digits.size() % 2 != 0 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigitValue(c) >= 0; }))
      return Warn(HexWarning::Kind::kOddDigits, lineNo);
    Place(Decode(lineNo, digits));
  }

  // The record's bytes from its digits, its byte count and checksum checked
  // (a fault there is a warning). Throws for a character that is no digit.
  [[gnu::always_inline]] Fields Decode(std::uint32_t lineNo, std::string_view digits) {
    bytes_.resize(digits.size() / 2);
    unsigned sum = 0;
    const bool bad = !ReadHexBytes(digits.data(), bytes_.size(), bytes_.data(), sum);
    if (bad || digits.size() % 2 != 0) NoDigit(lineNo, digits);
    const std::uint32_t count = bytes_[0];
    const auto held = static_cast<std::uint32_t>(bytes_.size() - 5);
    if (held != count) {
      Warn(held < count ? HexWarning::Kind::kCutShort : HexWarning::Kind::kRunsOn, lineNo, count, held);
    } else if ((sum & 0xFF) != 0) {
      const unsigned stated = bytes_.back();
      Warn(HexWarning::Kind::kChecksum, lineNo, stated, (0x100 - ((sum - stated) & 0xFF)) & 0xFF);
    }
    return {lineNo, held, static_cast<std::uint16_t>(bytes_[1] << 8 | bytes_[2]), bytes_[3], bytes_.data() + 4};
  }

  // Refuses the line at its first character that is no hex digit.
  [[noreturn]] static void NoDigit(std::uint32_t lineNo, std::string_view digits) {
    std::size_t k = 0;
    while (HexDigitValue(digits[k]) >= 0) ++k;
    // The address names its four digits; any other byte its two.
    if (k >= 2 && k < 6)
      throw InputError("record address '" + ShownText(digits.substr(2, 4)) + "' is not a hexadecimal number", lineNo);
    throw InputError("'" + ShownText(digits.substr(k - k % 2, 2)) + "' is not a hexadecimal number", lineNo);
  }

  [[gnu::always_inline]] void Place(const Fields& f) {
    switch (f.type) {
      case 0x00: return PlaceData(f);
      case 0x01: ended_ = true; return Keep(f, RecordType::kEndOfFile);
      case 0x02:
      case 0x04: return SetBase(f);
      case 0x03: return Keep(f, RecordType::kStartSegment);
      case 0x05: return Keep(f, RecordType::kStartLinear);
      default: return Warn(HexWarning::Kind::kUnknownType, f.line, f.type);
    }
  }

  // A record without data, kept in file order.
  void Keep(const Fields& f, RecordType type, std::uint32_t address = 0) {
    HexRecord record;
    record.line = f.line;
    record.offset = f.offset;
    record.type = type;
    record.address = address;
    image_.records_.push_back(record);
  }

  // Offsets wrap inside a segment (02); linear addresses (04) at the end of
  // the 32-bit space.
  [[gnu::always_inline]] void PlaceData(const Fields& f) {
    const std::uint64_t start = std::uint64_t{base_} + f.offset;
    // After a record split into the next memory, the file's own base holds
    // again: its address record stands again where a record lies outside
    // that memory, as the file would have written it.
    if (splitInto_ && AreaOf(static_cast<std::uint32_t>(start)) != *splitInto_)
      image_.AddBase(f.line, segmented_ ? RecordType::kExtendedSegment : RecordType::kExtendedLinear, base_);
    splitInto_.reset();
    const std::size_t before = image_.records_.size();
    const std::uint64_t room = segmented_ ? 0x10000u - f.offset : (std::uint64_t{1} << 32) - start;
    if (f.held > room) {
      const auto first = static_cast<std::uint32_t>(room);
      image_.AddData(f.line, f.offset, static_cast<std::uint32_t>(start), f.data, first);
      image_.AddData(f.line, 0, segmented_ ? base_ : 0, f.data + first, f.held - first);
    } else {
      image_.AddData(f.line, f.offset, static_cast<std::uint32_t>(start), f.data, f.held);
    }
    // Split (rarely): the memory of the last part.
    if (image_.records_.size() > before + 1)
      for (std::size_t r = before; r < image_.records_.size(); ++r)
        if (image_.records_[r].type == RecordType::kExtendedLinear) splitInto_ = AreaOf(image_.records_[r].address);
  }

  // An extended segment (02) or extended linear (04) address record.
  void SetBase(const Fields& f) {
    if (f.held != 2)
      throw InputError(std::string(f.type == 0x02 ? "an extended segment" : "an extended linear") +
                           " address record holds two bytes; this one holds " + std::to_string(f.held),
                       f.line);
    segmented_ = f.type == 0x02;
    base_ = (std::uint32_t{f.data[0]} << 8 | f.data[1]) << (segmented_ ? 4 : 16);
    splitInto_.reset();
    Keep(f, segmented_ ? RecordType::kExtendedSegment : RecordType::kExtendedLinear, base_);
  }

  // The warnings about the whole file, kept whatever the count before.
  void WarnOfFile(HexWarning::Kind kind, std::uint32_t line, std::size_t a) {
    image_.warnings_.push_back({kind, line, static_cast<std::uint32_t>(std::min<std::size_t>(a, UINT32_MAX)), 0});
  }

  MemoryImage Finish() {
    if (image_.records_.empty() && image_.afterEof_ == 0) throw InputError("no Intel HEX records found");
    if (image_.notListed_ > 0) WarnOfFile(HexWarning::Kind::kNotListed, firstNotListed_, image_.notListed_);
    if (image_.afterEof_ > 0) WarnOfFile(HexWarning::Kind::kAfterEof, firstAfterEof_, image_.afterEof_);
    image_.Settle();
    if (image_.overwritten_ > 0) WarnOfFile(HexWarning::Kind::kRewritten, image_.firstRewriter_, image_.overwritten_);
    std::stable_sort(image_.warnings_.begin(), image_.warnings_.end(),
                     [](const HexWarning& x, const HexWarning& y) { return x.line < y.line; });
    return std::move(image_);
  }

  const TextLines& lines_;
  MemoryImage image_;
  std::uint32_t base_ = 0;
  bool segmented_ = false;  // 02 records: offsets wrap inside their 64 KB segment
  bool ended_ = false;
  std::uint32_t firstAfterEof_ = 0;
  std::uint32_t firstNotListed_ = 0;
  std::optional<AddressArea> splitInto_;  // the memory the last data record was split into
  std::vector<std::uint8_t> bytes_;       // the record being read
};

MemoryImage MemoryImage::FromHexLines(const TextLines& lines) {
  if (LooksLikeUtf16(lines))
    throw InputError("the file is UTF-16 text, and Intel HEX is 8-bit text: save it as ASCII or UTF-8");
  return HexLineReader(lines).Read();
}

void MemoryImage::AddData(std::uint32_t line, std::uint16_t offset, std::uint32_t address, const std::uint8_t* data,
                          std::uint32_t count) {
  // A record that runs from one memory into the next (program memory into
  // the ID locations, those into the configuration, into the EEPROM's
  // addresses) is kept as two records, one in each, with the address record
  // between them that the file would have written: every reader then finds
  // a record's bytes in one memory, and the listing each part in its section.
  // (The memories start on whole MiB: a record within one MiB, as nearly
  // all are, crosses none.)
  const std::uint64_t last = std::uint64_t{address} + count - 1;
  if (count > 0 && (address >> 20) != (last >> 20))
    for (const std::uint32_t boundary : {kIdAddress, kConfigAddress, kEepromAddress})
      if (address < boundary && last >= boundary) {
        const std::uint32_t first = boundary - address;
        AddData(line, offset, address, data, first);
        AddBase(line, RecordType::kExtendedLinear, boundary);
        AddData(line, static_cast<std::uint16_t>(offset + first), boundary, data + first, count - first);
        return;
      }
  HexRecord record;
  record.type = RecordType::kData;
  record.line = line;
  record.offset = offset;
  record.address = address;
  record.first = static_cast<std::uint32_t>(bytes_.size());
  record.count = count;
  bytes_.insert(bytes_.end(), data, data + count);
  records_.push_back(record);
  settled_ = false;
}

void MemoryImage::AddBase(std::uint32_t line, RecordType type, std::uint32_t base) {
  HexRecord record;
  record.line = line;
  record.type = type;
  record.address = base;
  records_.push_back(record);
}

void MemoryImage::Write(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    // Up to the end of the 32-bit address space, then on from 0.
    const std::uint64_t room = (std::uint64_t{1} << 32) - address;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, room));
    AddData(0, static_cast<std::uint16_t>(address & 0xFFFF), address, data, n);
    data += n;
    count -= n;
    address = 0;
  }
}

bool MemoryImage::Rewritten(std::size_t index) const {
  Settle();
  return index < rewritten_.size() && rewritten_[index];
}

void MemoryImage::Settle() const {
  if (settled_) return;
  settled_ = true;
  runs_.clear();
  runsMade_ = false;
  settledBytes_.clear();
  pieces_.clear();
  wholeRecords_.clear();
  rewritten_.assign(records_.size(), false);
  byteCount_ = 0;
  overwritten_ = 0;
  firstRewriter_ = 0;

  std::vector<std::uint32_t> order;
  for (std::size_t r = 0; r < records_.size(); ++r)
    if (records_[r].type == RecordType::kData && records_[r].count > 0) order.push_back(static_cast<std::uint32_t>(r));
  bool sorted = true;
  for (std::size_t k = 1; k < order.size() && sorted; ++k)
    sorted = records_[order[k - 1]].address <= records_[order[k]].address;
  if (!sorted)
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return records_[x].address < records_[y].address; });
  bool overlap = false;
  std::uint64_t end = 0;
  for (const std::uint32_t r : order) {
    if (records_[r].address < end) overlap = true;
    end = std::max(end, std::uint64_t{records_[r].address} + records_[r].count);
  }

  if (!overlap) {
    // Each record is one piece of its own, whole: its index is all there is
    // to keep.
    for (const std::uint32_t r : order) byteCount_ += records_[r].count;
    wholeRecords_ = std::move(order);
    return;
  }
  // Some byte is written twice: the records are laid over one another in
  // file order, each cutting away what it covers of the ones before.
  struct Span {
    std::uint64_t end;
    std::uint32_t record;
    std::uint32_t skip;  // bytes of the record before this span's start
  };
  std::map<std::uint32_t, Span> spans;
  for (std::size_t r = 0; r < records_.size(); ++r) {
    const HexRecord& rec = records_[r];
    if (rec.type != RecordType::kData || rec.count == 0) continue;
    const std::uint32_t a = rec.address;
    const std::uint64_t e = std::uint64_t{a} + rec.count;
    auto it = spans.lower_bound(a);
    if (it != spans.begin() && std::prev(it)->second.end > a) --it;
    std::uint64_t covered = 0;
    while (it != spans.end() && it->first < e) {
      const std::uint32_t start = it->first;
      const Span span = it->second;
      covered += std::min<std::uint64_t>(span.end, e) - std::max<std::uint64_t>(start, a);
      rewritten_[span.record] = true;
      it = spans.erase(it);
      if (start < a) spans.emplace(start, Span{a, span.record, span.skip});
      if (span.end > e)
        it = spans
                 .emplace(static_cast<std::uint32_t>(e),
                          Span{span.end, span.record, span.skip + static_cast<std::uint32_t>(e - start)})
                 .first;
    }
    if (covered > 0) {
      overwritten_ += covered;
      if (firstRewriter_ == 0) firstRewriter_ = rec.line;
    }
    spans.emplace(a, Span{e, static_cast<std::uint32_t>(r), 0});
  }
  pieces_.reserve(spans.size());
  for (const auto& [start, span] : spans) {
    const auto length = static_cast<std::uint32_t>(span.end - start);
    pieces_.push_back({start, length, span.record, span.skip});
    byteCount_ += length;
  }
}

std::optional<MemoryImage::Piece> MemoryImage::PieceAt(std::uint32_t address) const {
  Settle();
  if (!pieces_.empty()) {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), address,
                               [](std::uint32_t a, const Piece& p) { return a < p.address; });
    if (it == pieces_.begin()) return std::nullopt;
    --it;
    if (address >= std::uint64_t{it->address} + it->length) return std::nullopt;
    return *it;
  }
  auto it = std::upper_bound(wholeRecords_.begin(), wholeRecords_.end(), address,
                             [&](std::uint32_t a, std::uint32_t r) { return a < records_[r].address; });
  if (it == wholeRecords_.begin()) return std::nullopt;
  const HexRecord& rec = records_[*--it];
  if (address >= std::uint64_t{rec.address} + rec.count) return std::nullopt;
  return Piece{rec.address, rec.count, *it, 0};
}

const std::vector<MemoryRun>& MemoryImage::Runs() const {
  Settle();
  if (runsMade_) return runs_;
  runsMade_ = true;
  // Pieces that touch are one run. Its bytes are the records' own where they
  // follow each other in the records' bytes too (as in a file written in
  // address order), else a copy; the copies are made first, so that no span
  // into them moves.
  const std::size_t count = pieces_.empty() ? wholeRecords_.size() : pieces_.size();
  const auto piece = [&](std::size_t p) {
    if (!pieces_.empty()) return pieces_[p];
    const HexRecord& rec = records_[wholeRecords_[p]];
    return Piece{rec.address, rec.count, wholeRecords_[p], 0};
  };
  const auto bytesOf = [&](const Piece& p) { return bytes_.data() + records_[p.record].first + p.skip; };
  struct Group {
    std::size_t from, to;  // pieces [from, to)
    std::size_t length;
    bool contiguous;
  };
  std::vector<Group> groups;
  std::size_t copies = 0;
  for (std::size_t p = 0; p < count; ++p) {
    const Piece here = piece(p);
    if (groups.empty()) {
      groups.push_back({p, p + 1, here.length, true});
      continue;
    }
    const Piece before = piece(p - 1);
    if (std::uint64_t{before.address} + before.length != here.address) {
      groups.push_back({p, p + 1, here.length, true});
      continue;
    }
    Group& g = groups.back();
    g.to = p + 1;
    g.length += here.length;
    g.contiguous = g.contiguous && bytesOf(before) + before.length == bytesOf(here);
  }
  for (const Group& g : groups)
    if (!g.contiguous) copies += g.length;
  settledBytes_.reserve(copies);
  runs_.reserve(groups.size());
  for (const Group& g : groups) {
    const Piece first = piece(g.from);
    if (g.contiguous) {
      runs_.push_back({first.address, {bytesOf(first), g.length}});
      continue;
    }
    const std::size_t at = settledBytes_.size();
    for (std::size_t p = g.from; p < g.to; ++p) {
      const Piece part = piece(p);
      settledBytes_.insert(settledBytes_.end(), bytesOf(part), bytesOf(part) + part.length);
    }
    runs_.push_back({first.address, {settledBytes_.data() + at, g.length}});
  }
  return runs_;
}

std::size_t MemoryImage::ByteCount() const {
  Settle();
  return byteCount_;
}

std::size_t MemoryImage::OverwrittenBytes() const {
  Settle();
  return overwritten_;
}

std::optional<std::uint8_t> MemoryImage::At(std::uint32_t address) const {
  const auto p = PieceAt(address);
  if (!p) return std::nullopt;
  return bytes_[records_[p->record].first + p->skip + (address - p->address)];
}

std::uint32_t MemoryImage::LineAt(std::uint32_t address) const {
  const auto p = PieceAt(address);
  return p ? records_[p->record].line : 0;
}

}  // namespace tolvane
