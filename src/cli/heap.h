#pragma once
#include <cstdint>

namespace tolvane::cli {

// Grows the heap once to what a HEX file of this size will need and offers
// it to the kernel for transparent huge pages (only speed depends on it).
void PrepareHeap(std::uintmax_t hexBytes);

}  // namespace tolvane::cli
