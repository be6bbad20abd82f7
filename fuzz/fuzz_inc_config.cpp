// libFuzzer target: include-file text to the device stores, then configuration
// items decoded against them (RunIncConfig in harness.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunIncConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunIncConfig: %s\n", e.what());
    std::abort();
  }
  return 0;
}
