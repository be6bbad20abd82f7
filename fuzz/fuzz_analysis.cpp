// libFuzzer target: HEX text to the image, its analysis and the analysis as
// JSON, in both instruction sets, without a device and with a small one
// (RunAnalysis in harness.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunAnalysis(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunAnalysis: %s\n", e.what());
    std::abort();
  }
  return 0;
}
