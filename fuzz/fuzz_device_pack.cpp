// libFuzzer target: one input read as every kind of device file (a pack's
// .ini, .cfgdata, pic-as .inc and .PIC, and a gputils include file), each
// refused or giving a device that holds together (RunDevicePack in
// device_harness.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "device_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  try {
    tolvane::fuzz::RunDevicePack(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RunDevicePack: %s\n", e.what());
    std::abort();
  }
  return 0;
}
