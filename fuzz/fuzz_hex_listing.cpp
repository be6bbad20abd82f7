// libFuzzer target: HEX text to the finished listing, without a device and with
// a small one (RunHexListing in harness.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunHexListing(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunHexListing: %s\n", e.what());
    std::abort();
  }
  return 0;
}
