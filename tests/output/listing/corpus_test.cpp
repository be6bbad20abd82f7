// The listing of every image of the corpus (real firmware in tests/data/corpus,
// the example programs, and TOLVANE_EXTRA_CORPUS's images when it is set),
// with and without a device, byte for byte as tolvane-cli wrote it before the
// decoder was turned into typed instructions and printers: the SHA-256 of
// each output is kept in tests/data/corpus/listing_digests.txt. An extra image
// without a kept digest is listed all the same and must list without error.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/sha256.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::CorpusDigest;
using tolvane::test::CorpusImage;
using tolvane::test::RunCli;
using tolvane::test::Sha256Hex;

TEST(Corpus, ListingsAreByteIdenticalToTheKeptDigests) {
  const fs::path headers = tolvane::test::GputilsHeaderDir();
  ASSERT_FALSE(headers.empty()) << tolvane::test::kNoGputils;
  const std::map<std::string, CorpusDigest> digests = tolvane::test::ReadCorpusDigests();
  ASSERT_FALSE(digests.empty());
  const std::vector<CorpusImage> images = tolvane::test::CorpusImages();

  std::map<std::string, int> compared, listed;
  std::string linesToAdd;
  for (const CorpusImage& image : images) {
    const std::string file = image.hex.filename().string(), hex = image.hex.string();
    SCOPED_TRACE(std::string(OriginName(image.origin)) + " image " + hex);
    const auto kept = digests.find(file);
    const auto [device, standIn] = tolvane::test::DeviceToListWith(image, digests, headers);

    const auto plain = RunCli({hex});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out, "");
    tolvane::test::RunResult dev;
    if (!device.empty()) {
      std::vector<std::string> args{"--device", device, "--inc-dir", headers.string(), hex};
      if (standIn) args.push_back("--standard");
      dev = RunCli(args);
      EXPECT_EQ(dev.status, 0) << "with " << device << ": " << dev.err;
      EXPECT_NE(dev.out, "");
    }

    if (kept != digests.end()) {
      EXPECT_EQ(Sha256Hex(plain.out), kept->second.plain) << "without a device";
      EXPECT_EQ(Sha256Hex(dev.out), kept->second.withDevice) << "with " << device;
      ++compared[OriginName(image.origin)];
    } else if (image.origin == CorpusImage::Origin::kExtra) {
      ++listed[OriginName(image.origin)];
    } else {
      // Every image of the repository has its digests: a new one gets them here.
      ADD_FAILURE() << file << " has no kept digests";
      linesToAdd +=
          file + " " + (device.empty() ? "-" : device) + " " + Sha256Hex(plain.out) + " " + Sha256Hex(dev.out) + "\n";
    }
  }
  if (!linesToAdd.empty())
    ADD_FAILURE() << "the digests of the listings as they are now, for listing_digests.txt once "
                     "checked by eye:\n"
                  << linesToAdd;
  const auto counts = [](const std::map<std::string, int>& perOrigin) {
    std::string text;
    for (const auto& [origin, n] : perOrigin) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + origin;
    return text.empty() ? std::string("none") : text;
  };
  std::cout << "[ corpus ] images compared with their kept digests: " << counts(compared)
            << "; listed without a kept digest: " << counts(listed) << "\n";
  EXPECT_GT(compared["corpus"], 0);
  EXPECT_GT(compared["example"], 0);
}

// examples/ keeps the .hex of the examples the README shows; it is what gpasm
// makes of the source beside it, byte for byte.
TEST(Examples, KeptImagesAreWhatGpasmMakes) {
  int checked = 0;
  for (const CorpusImage& image : tolvane::test::CorpusImages()) {
    if (image.origin != CorpusImage::Origin::kExample) continue;
    const fs::path kept = fs::path(TOLVANE_SOURCE_DIR) / "examples" / image.hex.filename();
    if (!fs::exists(kept)) continue;
    EXPECT_EQ(tolvane::test::ReadFile(kept), tolvane::test::ReadFile(image.hex))
        << kept << " differs from " << image.hex << ", which gpasm made of its source";
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no example keeps its .hex in examples/";
}
