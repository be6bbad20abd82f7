#pragma once
// gpasm, gputils' assembler, for the tests that assemble the source the
// program writes and compare what it gives back with an image.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "hex/memory_image.h"

namespace tolvane::test {

bool HaveGpasm();

// The part to give gpasm with -p for an image made for `device` (lower case,
// "18f4550"): the device itself when gputils knows it (known is then true),
// else one of the same family, or a part with 128 KB of program memory.
std::string GpasmPart(const std::string& device, bool& known);

struct Assembled {
  std::string problem;           // empty: gpasm gave no error, message or warning but 220
  std::size_t beyondMemory = 0;  // warnings 220: an address beyond the part's memory
  MemoryImage image;             // the HEX file gpasm wrote
};

// Assembles `source` with gpasm -a inhx32 and gpasmArgs (and -y where the
// source says it is written in the extended set) into a HEX file beside it,
// and reads that back.
Assembled Assemble(const std::filesystem::path& source, const std::vector<std::string>& gpasmArgs);

// The first difference between two images, or empty when they agree: every
// byte of `shown` must come back in `rebuilt` with its value, and `rebuilt`
// may hold beside them only 0xFF in the other half of a word `shown` holds
// one byte of (gpasm writes whole words and fills the blank half so).
std::string CompareImages(const MemoryImage& shown, const MemoryImage& rebuilt);

}  // namespace tolvane::test
