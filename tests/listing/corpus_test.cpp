// The listing of every file of the public firmware corpus, with and without a
// device, byte for byte as tolvane-cli wrote it before the decoder was turned
// into typed instructions and printers: the SHA-256 of each output is kept in
// tests/data/corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/sha256.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::RunCli;
using tolvane::test::Sha256Hex;

namespace {

struct CorpusDigest {
  std::string file, device, plain, withDevice;
};

std::vector<CorpusDigest> ReadDigests() {
  std::ifstream in(fs::path(TOLVANE_TEST_DATA) / "corpus" / "listing_digests.txt");
  std::vector<CorpusDigest> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    CorpusDigest d;
    fields >> d.file >> d.device >> d.plain >> d.withDevice;
    out.push_back(d);
  }
  return out;
}

}  // namespace

TEST(Corpus, ListingsAreByteIdenticalToTheKeptDigests) {
  const fs::path corpus = tolvane::test::CorpusDir();
  if (corpus.empty())
    GTEST_SKIP() << "public corpus not found at TOLVANE_SOURCE_DIR/../shared/corpus/public";
  const std::vector<CorpusDigest> digests = ReadDigests();
  ASSERT_FALSE(digests.empty());
  const fs::path headers = tolvane::test::GputilsHeaderDir();
  for (const CorpusDigest& d : digests) {
    const std::string hex = (corpus / d.file).string();
    ASSERT_TRUE(fs::is_regular_file(hex)) << hex;
    const auto plain = RunCli({hex});
    EXPECT_EQ(plain.status, 0) << d.file << ": " << plain.err;
    EXPECT_EQ(Sha256Hex(plain.out), d.plain) << d.file << " without a device";
    if (headers.empty()) continue;  // the device half needs gputils' include files
    const auto dev = RunCli({"--device", d.device, "--inc-dir", headers.string(), hex});
    EXPECT_EQ(dev.status, 0) << d.file << ": " << dev.err;
    EXPECT_EQ(Sha256Hex(dev.out), d.withDevice) << d.file << " with " << d.device;
  }
  if (headers.empty()) GTEST_SKIP() << "gputils is not installed: listings with a device not compared";
}
