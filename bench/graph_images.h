#pragma once
// A program of one large routine for the graph benchmarks (the core's and
// the window's): `groups` groups of four blocks each, reached from the reset
// vector's GOTO.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hex/memory_image.h"
#include "image_gen.h"

namespace tolvane::bench {

// Where the routine starts.
inline constexpr std::uint32_t kGraphMain = 0x100;

inline void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint16_t word) {
  if (bytes.size() < at + 2) bytes.resize(at + 2, 0xFF);
  bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

inline std::uint16_t RelativeWord(std::uint16_t base, std::uint32_t at, std::uint32_t target, unsigned bits) {
  const auto n = static_cast<std::int32_t>(target / 2) - static_cast<std::int32_t>(at / 2 + 1);
  return static_cast<std::uint16_t>(base | (static_cast<std::uint32_t>(n) & ((1u << bits) - 1)));
}

// The bytes from address 0: each group a load and a skip; a BRA two groups
// on; a BZ back to the group before (a loop); an INCF and a CALL of a
// routine that returns, placed after the routine's RETURN.
inline std::vector<std::uint8_t> RoutineOfGroupsBytes(std::uint32_t groups) {
  constexpr std::uint32_t kGroupBytes = 14;
  const std::uint32_t end = kGraphMain + groups * kGroupBytes;  // the RETURN of the routine
  const std::uint32_t callee = end + 2;
  std::vector<std::uint8_t> bytes;
  PutWord(bytes, 0, static_cast<std::uint16_t>(0xEF00 | ((kGraphMain / 2) & 0xFF)));  // GOTO main
  PutWord(bytes, 2, static_cast<std::uint16_t>(0xF000 | (kGraphMain / 2) >> 8));
  PutWord(bytes, 0x08, 0x0010);  // RETFIE
  PutWord(bytes, 0x18, 0x0010);  // RETFIE
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::uint32_t at = kGraphMain + g * kGroupBytes;
    const std::uint32_t forward = g + 2 < groups ? at + 2 * kGroupBytes : end;
    const std::uint32_t back = g > 0 ? at - kGroupBytes : at;
    PutWord(bytes, at, 0x5020);                                                           // MOVF 0x20, W
    PutWord(bytes, at + 2, 0xB021);                                                       // BTFSC 0x21, 0
    PutWord(bytes, at + 4, RelativeWord(0xD000, at + 4, forward, 11));                    // BRA forward
    PutWord(bytes, at + 6, RelativeWord(0xE000, at + 6, back, 8));                        // BZ back
    PutWord(bytes, at + 8, 0x2A22);                                                       // INCF 0x22, F
    PutWord(bytes, at + 10, static_cast<std::uint16_t>(0xEC00 | ((callee / 2) & 0xFF)));  // CALL callee
    PutWord(bytes, at + 12, static_cast<std::uint16_t>(0xF000 | (callee / 2) >> 8));
  }
  PutWord(bytes, end, 0x0012);     // RETURN
  PutWord(bytes, callee, 0x0012);  // RETURN
  return bytes;
}

// The routine's callee: after its RETURN.
inline std::uint32_t RoutineOfGroupsCallee(std::uint32_t groups) { return kGraphMain + groups * 14 + 2; }

inline MemoryImage RoutineOfGroups(std::uint32_t groups) {
  const std::vector<std::uint8_t> bytes = RoutineOfGroupsBytes(groups);
  MemoryImage image;
  image.Write(0, bytes.data(), bytes.size());
  return image;
}

// The same as Intel HEX lines (the program stays below 64 KB).
inline std::vector<std::string> RoutineOfGroupsHex(std::uint32_t groups) {
  const std::vector<std::uint8_t> bytes = RoutineOfGroupsBytes(groups);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes)
    lines.push_back(
        HexRecord(static_cast<std::uint16_t>(at), 0, bytes.data() + at, std::min(kRecordBytes, bytes.size() - at)));
  lines.push_back(HexRecord(0, 1, nullptr, 0));
  return lines;
}

}  // namespace tolvane::bench
