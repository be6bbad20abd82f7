// libFuzzer target: project files over a small image (RunProject in
// harness.h): refused with a message, or read back as written and making a
// source in which the reader's texts stay comments.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunProject(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunProject: %s\n", e.what());
    std::abort();
  }
  return 0;
}
