// tolvane-cli: lists a PIC18F Intel HEX file on the command line.
#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/errors.h"
#include "convert/text_lines.h"
#include "convert/textfile.h"
#include "device/discovery.h"
#include "listing/disassembler.h"

namespace fs = std::filesystem;
using tolvane::Disassembler;
using tolvane::InputError;

namespace {

// "FILE:LINE: message" when the line is known, "FILE: message" otherwise.
void Report(const std::string& file, const std::exception& e) {
  std::cerr << file;
  if (const auto* ie = dynamic_cast<const InputError*>(&e); ie && ie->line() > 0)
    std::cerr << ':' << ie->line();
  std::cerr << ": " << e.what() << '\n';
}

// Writes the lines as the window shows them: a line that carries its own CR LF
// (RETFIE, RETURN) is followed by an empty line. The text goes out in blocks, so
// a large listing is never held twice in memory.
void PrintLines(const tolvane::TextLines& lines) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string out;
  out.reserve(kBlock + 256);
  for (const std::string_view line : lines) {
    tolvane::AppendShownLine(out, line);
    if (out.size() >= kBlock) {
      std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The word list and the listing take up to some 40 bytes of heap per byte of HEX
// text, in a few large blocks. Handed out one 4 KB page at a time, that heap
// costs more in page faults than the listing costs to build. So the heap is
// grown once to the size the file will need, offered to the kernel for
// transparent huge pages, and kept (no trimming, no separate mappings for
// large blocks). Only speed depends
// on this; where a step is refused, the program runs as it would without it.
// Sanitizer builds bring their own allocator and are left alone.
void PrepareHeap(std::uintmax_t hexBytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
  constexpr std::uintmax_t kMin = 8u << 20, kMax = 1u << 30;
  const auto want = static_cast<std::size_t>(std::clamp<std::uintmax_t>(hexBytes * 40, kMin, kMax));
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_TOP_PAD, 16 << 20);
  void* block = std::malloc(want);
  if (!block) return;
  constexpr std::uintptr_t kHugePage = 2u << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const auto from = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = (begin + want) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(block);  // back to the heap's free top, where the listing is built
#else
  (void)hexBytes;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Disassembles a PIC18F Intel HEX file into an assembler listing."};
  app.name("tolvane-cli");
  std::string hexFile, outFile, device, incDir;
  bool words = false, save = false, listDevices = false;
  app.add_option("FILE.hex", hexFile, "Intel HEX file to list");
  app.add_flag("--words", words, "print the word list instead of the listing");
  app.add_option("-o,--output", outFile, "write the listing to this file (CR LF line ends)");
  app.add_flag("--save", save, "write the listing to FILE.hex.disasm.txt");
  app.add_option("--device", device, "device name as --list-devices shows it, e.g. 18F452");
  app.add_option("--inc-dir", incDir, "folder of the p18*.inc include files "
                                      "(default: gputils' header folder)");
  app.add_flag("--list-devices", listDevices, "print the devices found in the include folder");
  CLI11_PARSE(app, argc, argv);

  if (incDir.empty()) incDir = tolvane::DefaultIncDir();
  incDir = tolvane::WithSeparator(incDir);

  if (listDevices) {
    std::error_code ec;
    if (incDir.empty() || !fs::is_directory(incDir, ec)) {
      std::cerr << (incDir.empty() ? std::string("(no include folder)") : incDir)
                << ": include folder not found; name one with --inc-dir\n";
      return 1;
    }
    for (const auto& name : tolvane::ListDevices(incDir)) std::cout << name << '\n';
    if (hexFile.empty()) return 0;
  }
  if (hexFile.empty()) {
    std::cerr << "tolvane-cli: no HEX file given (see --help)\n";
    return 2;
  }

  {
    std::error_code ec;
    const auto size = fs::file_size(hexFile, ec);
    if (!ec) PrepareHeap(size);
  }
  Disassembler dis;
  dis.keepLineRefs = false;  // only a reader of the window moves between the panes
  if (!device.empty()) {
    std::error_code ec;
    if (incDir.empty() || !fs::is_directory(incDir, ec)) {
      std::cerr << (incDir.empty() ? std::string("(no include folder)") : incDir)
                << ": include folder not found; name one with --inc-dir\n";
      return 1;
    }
    const auto incFile = tolvane::IncFilePath(incDir, device);
    if (!fs::exists(incFile, ec)) {
      std::cerr << incFile.string() << ": unknown device '" << device
                << "': no include file for it in " << incDir << '\n';
      return 1;
    }
    try {
      dis.SelectDevice(incDir, device);
    } catch (const std::exception& e) {
      Report(incFile.string(), e);
      return 1;
    }
  }

  try {
    // The open flow's steps, with the HEX lines let go once they are decoded:
    // unlike the window, the command line never shows them again.
    dis.slHexLines = tolvane::ReadTextLines(hexFile);
    dis.DecodeRecords();
    std::vector<std::string>().swap(dis.slHexLines);
    // For the word list, a fault in the listing must not hide the records.
    if (!words) dis.BuildListing();
  } catch (const std::exception& e) {
    Report(hexFile, e);
    return 1;
  }

  const auto& lines = words ? dis.slWords.items : dis.slListing;
  if (!outFile.empty() || save) {
    const fs::path target = !outFile.empty() ? fs::path(outFile) : Disassembler::ListingPath(hexFile);
    try {
      Disassembler::SaveListing(target, lines);
    } catch (const std::exception& e) {
      Report(target.string(), e);
      return 1;
    }
    return 0;
  }
  PrintLines(lines);
  return 0;
}
