#include "hex/memory_image.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "convert/convert.h"
#include "convert/errors.h"

namespace tolvane {

namespace {

std::string Hex2(unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

// The bytes of a record line after its ':', or an error text.
bool RecordBytes(std::string_view line, std::vector<std::uint8_t>& bytes, std::string& error) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  const std::string_view digits = line.substr(1);
  bytes.clear();
  if (digits.size() % 2 != 0 || digits.size() < 10) {
    error = "record too short or with an odd number of digits";
    return false;
  }
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = HexDigitValue(digits[i]), lo = HexDigitValue(digits[i + 1]);
    if (hi < 0 || lo < 0) {
      error.assign(1, '\'').append(digits.substr(i, 2)).append("' in the record is not hexadecimal");
      return false;
    }
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  if (bytes.size() != std::size_t{bytes[0]} + 5) {
    error = "the record's byte count " + Hex2(bytes[0]) + " does not match its length";
    return false;
  }
  // A wrong checksum is warned of elsewhere (CheckRecordSums); the bytes are
  // taken as the record gives them, as the listing takes them.
  return true;
}

}  // namespace

MemoryImage MemoryImage::FromHexLines(const TextLines& lines) {
  MemoryImage image;
  std::uint32_t base = 0;
  bool segmented = false;  // 02 records: offsets wrap inside their 64 KB segment
  bool ended = false;
  std::vector<std::uint8_t> bytes;
  std::string error;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty() || line[0] != ':') continue;
    const bool ok = RecordBytes(line, bytes, error);
    if (ended) {
      if (ok && bytes[3] == 0x00) ++image.afterEof_;
      continue;
    }
    if (!ok) throw InputError(error, i + 1);
    const std::uint8_t count = bytes[0];
    const std::uint32_t offset = std::uint32_t{bytes[1]} << 8 | bytes[2];
    const std::uint8_t* data = bytes.data() + 4;
    switch (bytes[3]) {
      case 0x00:
        if (segmented && offset + count > 0x10000) {
          const std::uint32_t first = 0x10000 - offset;
          image.Write(base + offset, data, first);
          image.Write(base, data + first, count - first);
        } else {
          image.Write(base + offset, data, count);
        }
        break;
      case 0x01:
        ended = true;
        break;
      case 0x02:
      case 0x04:
        if (count != 2) throw InputError("an extended address record holds two bytes", i + 1);
        segmented = bytes[3] == 0x02;
        base = (std::uint32_t{data[0]} << 8 | data[1]) << (segmented ? 4 : 16);
        break;
      case 0x03:
      case 0x05:
        break;  // a start address: nothing in memory
      default:
        throw InputError("unknown record type " + Hex2(bytes[3]), i + 1);
    }
  }
  return image;
}

void MemoryImage::Write(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    // Up to the end of the 32-bit address space, then on from 0.
    const std::uint64_t room = (std::uint64_t{1} << 32) - address;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    segments_.push_back({address, static_cast<std::uint32_t>(n), pool_.size()});
    pool_.insert(pool_.end(), data, data + n);
    settled_ = false;
    data += n;
    count -= n;
    address = 0;
  }
}

void MemoryImage::Settle() const {
  if (settled_) return;
  settled_ = true;
  runs_.clear();
  byteCount_ = 0;
  overwritten_ = 0;

  std::vector<std::uint32_t> order(segments_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    return segments_[x].address < segments_[y].address;
  });
  bool overlap = false;
  std::uint64_t end = 0;
  for (std::uint32_t k : order) {
    const Segment& s = segments_[k];
    if (s.length == 0) continue;
    if (s.address < end) overlap = true;
    end = std::max<std::uint64_t>(end, std::uint64_t{s.address} + s.length);
  }

  auto append = [&](std::uint32_t address, const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    if (runs_.empty() || runs_.back().end() != address) runs_.push_back({address, {}});
    runs_.back().bytes.insert(runs_.back().bytes.end(), data, data + n);
    byteCount_ += n;
  };

  if (!overlap) {
    for (std::uint32_t k : order) append(segments_[k].address, pool_.data() + segments_[k].offset, segments_[k].length);
    return;
  }
  // Some byte is written twice: sort the bytes themselves, the later write
  // last among equal addresses, and keep that one.
  struct Byte {
    std::uint32_t address;
    std::uint8_t value;
  };
  std::vector<Byte> all;
  all.reserve(pool_.size());
  for (const Segment& s : segments_)
    for (std::uint32_t i = 0; i < s.length; ++i)
      all.push_back({s.address + i, pool_[s.offset + i]});
  std::stable_sort(all.begin(), all.end(),
                   [](const Byte& x, const Byte& y) { return x.address < y.address; });
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i + 1 < all.size() && all[i + 1].address == all[i].address) {
      ++overwritten_;
      continue;
    }
    append(all[i].address, &all[i].value, 1);
  }
}

const std::vector<MemoryRun>& MemoryImage::Runs() const {
  Settle();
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
  const auto& runs = Runs();
  auto it = std::upper_bound(runs.begin(), runs.end(), address,
                             [](std::uint32_t a, const MemoryRun& r) { return a < r.address; });
  if (it == runs.begin()) return std::nullopt;
  --it;
  if (address >= it->end()) return std::nullopt;
  return it->bytes[address - it->address];
}

}  // namespace tolvane
