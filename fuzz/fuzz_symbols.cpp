// libFuzzer target: symbol files of every format (RunSymbols in harness.h):
// refused with their place, or read into names and comments a project takes.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunSymbols(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunSymbols: %s\n", e.what());
    std::abort();
  }
  return 0;
}
