// libFuzzer target: HEX text to the memory image and the gpasm source, in both
// instruction sets, without a device and with a small one (RunHexSource in
// harness.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunHexSource(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunHexSource: %s\n", e.what());
    std::abort();
  }
  return 0;
}
