#pragma once
// The firmware images the corpus and round-trip tests run over, all of them
// from the repository: the real firmware kept in tests/data/corpus (where its
// README says where each comes from and under which licence), the example
// programs as gpasm assembled them for this build, and, when the variable
// TOLVANE_EXTRA_CORPUS names a folder, the .hex files in it.
#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::test {

struct CorpusImage {
  enum class Origin { kCorpus, kExample, kExtra };
  std::filesystem::path hex;
  Origin origin = Origin::kCorpus;
  // The part the image is for, in lower case ("18f4550"): named in the file
  // name, or, for an example, by the processor line of its source. Empty when
  // neither says.
  std::string device;
};

// Images of tests/data/corpus, then the examples, then the extra folder's
// (an extra image whose file name is already among the others is left out),
// each group sorted by name. Throws when TOLVANE_EXTRA_CORPUS is set to
// something that is not a folder, or when an example's image was not built.
std::vector<CorpusImage> CorpusImages();

// "corpus", "example" or "extra".
const char* OriginName(CorpusImage::Origin origin);

}  // namespace tolvane::test
