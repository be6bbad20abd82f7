// tolvane_gen_image: writes one of the deterministic benchmark images.
//
//   tolvane_gen_image 128k OUT.hex
//   tolvane_gen_image 2m OUT.hex
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "image_gen.h"

// Builds the whole text in memory before opening the output, so a bad argument leaves an existing
// file untouched; returns 2 for bad arguments, 1 for file errors.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tolvane_gen_image 128k|2m OUT.hex\n";
    return 2;
  }
  const auto kind = tolvane::bench::ParseImageKind(argv[1]);
  if (!kind) {
    std::cerr << "tolvane_gen_image: unknown image '" << argv[1] << "' (128k or 2m)\n";
    return 2;
  }
  std::string text;
  for (const auto& line : tolvane::bench::GenerateImage(*kind)) {
    text += line;
    text += "\r\n";
  }
  // Binary mode keeps each "\r\n" as written on every platform.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << argv[2] << ": cannot create the file\n";
    return 1;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Closing flushes the buffer, so a full disk may show only here.
  if (!out) {
    std::cerr << argv[2] << ": write failed\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
