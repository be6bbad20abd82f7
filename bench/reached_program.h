#pragma once
// A generated program the analysis's flow reaches whole, for the benchmarks
// that show how the work grows with the code followed.
#include <cstdint>
#include <vector>

#include "hex/memory_image.h"

namespace tolvane::bench {

// A program the flow reaches whole, `bytes` long: blocks of MOVLB, a banked
// write, a skip, two branches, an INCF and a CALL of the one routine (a
// RETURN) at its end. The random images' flow reaches 2 % of the 128 KB image
// and half of the 2 MB one; this one shows how the analysis grows with the
// code it follows.
inline tolvane::MemoryImage ReachedProgram(std::uint32_t bytes) {
  const std::uint32_t routine = bytes - 2, k = routine / 2;
  const std::uint16_t block[8] = {0x0101,  // MOVLB 1
                                  0x6F25,  // MOVWF 0x25, BANKED
                                  0xB020,  // BTFSC 0x20, 0, ACCESS
                                  0xD000,  // BRA to the next word
                                  0xE000,  // BZ to the next word
                                  0x2A20,  // INCF 0x20, F, ACCESS
                                  static_cast<std::uint16_t>(0xEC00 | (k & 0xFF)),
                                  static_cast<std::uint16_t>(0xF000 | (k >> 8))};  // CALL the routine
  std::vector<std::uint8_t> data(bytes, 0);                                        // NOPs after the last whole block
  for (std::uint32_t a = 0; a + 16 <= routine; a += 16)
    for (std::uint32_t w = 0; w < 8; ++w) {
      data[a + 2 * w] = static_cast<std::uint8_t>(block[w] & 0xFF);
      data[a + 2 * w + 1] = static_cast<std::uint8_t>(block[w] >> 8);
    }
  data[routine] = 0x12;  // RETURN
  tolvane::MemoryImage image;
  image.Write(0, data.data(), data.size());
  return image;
}

}  // namespace tolvane::bench
