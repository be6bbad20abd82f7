// libFuzzer target: the conversions, the tokenizer and the sorted list on
// arbitrary text (RunConvert in harness.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunConvert(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunConvert: %s\n", e.what());
    std::abort();
  }
  return 0;
}
