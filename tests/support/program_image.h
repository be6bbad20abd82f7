#pragma once
// Small hand-made program images for the tests of the analysis and of what
// prints it: program words from an address on, low byte first as in the image.
#include <cstdint>
#include <vector>

#include "hex/memory_image.h"

namespace tolvane::test {

struct Words {
  std::uint32_t address;
  std::vector<std::uint16_t> words;
};

inline MemoryImage ImageOf(const std::vector<Words>& blocks) {
  MemoryImage image;
  for (const Words& block : blocks) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t w : block.words) {
      bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    image.Write(block.address, bytes.data(), bytes.size());
  }
  return image;
}

}  // namespace tolvane::test
