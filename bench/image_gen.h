#pragma once
// Deterministic test images in Intel HEX, shared by the image generator and the
// core benchmarks, so that both always work on the same bytes.
//
//   "128k": a full 128 KB program image (two 64 KB segments) of random words,
//           a configuration record at 0x300000..0x30000D and 256 bytes of
//           EEPROM data at 0xF00000.
//   "2m":   2 MB of random words spread over 32 segments of 64 KB.
//
// The random bytes come from std::mt19937 with a fixed seed. Its output
// sequence is fixed by the C++ standard; the distributions of <random> are not,
// so every value is taken from the raw 32-bit outputs here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::bench {

enum class ImageKind { k128K, k2M };

inline std::optional<ImageKind> ParseImageKind(std::string_view name) {
  if (name == "128k" || name == "128K") return ImageKind::k128K;
  if (name == "2m" || name == "2M") return ImageKind::k2M;
  return std::nullopt;
}

inline constexpr std::uint32_t kImageSeed = 0x18F8722u;
inline constexpr std::size_t kRecordBytes = 16;
inline constexpr std::uint32_t kSegmentBytes = 0x10000;

// One record line without its line end: ':' + count + address + type + data +
// checksum, upper-case hex digits. The checksum makes the bytes of the record
// add up to 0 modulo 256.
inline std::string HexRecord(std::uint16_t address, std::uint8_t type, const std::uint8_t* data, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(11 + 2 * count);
  unsigned sum = 0;
  auto put = [&](std::uint8_t b) {
    line += kDigits[b >> 4];
    line += kDigits[b & 15];
    sum += b;
  };
  line += ':';
  put(static_cast<std::uint8_t>(count));
  put(static_cast<std::uint8_t>(address >> 8));
  put(static_cast<std::uint8_t>(address & 0xFF));
  put(type);
  for (std::size_t i = 0; i < count; ++i) put(data[i]);
  const auto checksum = static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
  line += kDigits[checksum >> 4];
  line += kDigits[checksum & 15];
  return line;
}

// Writes an image of Intel HEX lines: data records of up to 16 bytes, with an
// extended linear address record wherever the upper 16 address bits change.
class HexImageWriter {
 public:
  explicit HexImageWriter(std::vector<std::string>& lines) : lines_(lines) {}

  void Data(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const std::uint32_t at = address + static_cast<std::uint32_t>(done);
      const std::uint32_t upper = at >> 16;
      if (!haveUpper_ || upper_ != upper) {
        const std::uint8_t ext[2] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper & 0xFF)};
        lines_.push_back(HexRecord(0, 0x04, ext, 2));
        upper_ = upper;
        haveUpper_ = true;
      }
      // A record never crosses a 64 KB boundary.
      std::size_t n = bytes.size() - done;
      if (n > kRecordBytes) n = kRecordBytes;
      const std::uint32_t toBoundary = kSegmentBytes - (at & 0xFFFF);
      if (n > toBoundary) n = toBoundary;
      lines_.push_back(HexRecord(static_cast<std::uint16_t>(at & 0xFFFF), 0x00, bytes.data() + done, n));
      done += n;
    }
  }

  void End() { lines_.push_back(HexRecord(0, 0x01, nullptr, 0)); }

 private:
  std::vector<std::string>& lines_;
  // The upper address bits of the last extended address record, if any.
  bool haveUpper_ = false;
  std::uint32_t upper_ = 0;
};

// count random bytes, four from each 32-bit output of the generator.
inline std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; i += 4) {
    auto v = static_cast<std::uint32_t>(rng());
    for (std::size_t k = 0; k < 4 && i + k < count; ++k, v >>= 8) bytes[i + k] = static_cast<std::uint8_t>(v & 0xFF);
  }
  return bytes;
}

// The lines of an image, without line ends.
inline std::vector<std::string> GenerateImage(ImageKind kind) {
  std::mt19937 rng(kImageSeed);
  std::vector<std::string> lines;
  HexImageWriter out(lines);
  if (kind == ImageKind::k128K) {
    constexpr std::size_t kProgramBytes = 128 * 1024;
    lines.reserve(kProgramBytes / kRecordBytes + 32);
    out.Data(0, RandomBytes(rng, kProgramBytes));
    out.Data(0x300000, RandomBytes(rng, 14));   // CONFIG1L..CONFIG7H
    out.Data(0xF00000, RandomBytes(rng, 256));  // data EEPROM
  } else {
    constexpr std::size_t kSegments = 32;
    lines.reserve(kSegments * (kSegmentBytes / kRecordBytes + 1) + 1);
    for (std::size_t s = 0; s < kSegments; ++s)
      out.Data(static_cast<std::uint32_t>(s) * kSegmentBytes, RandomBytes(rng, kSegmentBytes));
  }
  out.End();
  return lines;
}

// The number of program words (word items) an image gives: two bytes each.
inline std::size_t ImageWordCount(const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  for (const auto& line : lines) {
    if (line.size() < 11 || line.compare(7, 2, "00") != 0) continue;
    bytes += (line.size() - 11) / 2;
  }
  return (bytes + 1) / 2;
}

}  // namespace tolvane::bench
