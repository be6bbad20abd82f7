#pragma once
// The firmware images the corpus and round-trip tests run over, all of them
// from the repository: the real firmware kept in tests/data/corpus (where its
// README says where each comes from and under which licence), the example
// programs as gpasm assembled them for this build, and, when the variable
// TOLVANE_EXTRA_CORPUS names a folder, the .hex files in it.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tolvane {
class Session;
}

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

// A line of tests/data/corpus/listing_digests.txt: the device an image is
// listed with ("18F4550"; "-" for none: gputils has no part of its family),
// and the SHA-256 of tolvane-cli's listing without that device and with it.
struct CorpusDigest {
  std::string device, plain, withDevice;
};
// The lines of listing_digests.txt by file name.
std::map<std::string, CorpusDigest> ReadCorpusDigests();

// The device an image is listed with: the one its line in listing_digests.txt
// names, else the part it is for when gputils has its include file; empty for
// none. A stand-in (a part gputils knows, for one it does not) lays its
// configuration out otherwise, so that its XINST bit says nothing of the
// image: such an image is listed in the standard set.
struct ListingDevice {
  std::string name;  // "18F4550"
  bool standIn = false;
};
ListingDevice DeviceToListWith(const CorpusImage& image, const std::map<std::string, CorpusDigest>& digests,
                               const std::filesystem::path& headers);

// Loads the image into `core` and analyses it, with the part it is for when
// gputils' include folder has it (else with no device).
void LoadAndAnalyze(Session& core, const CorpusImage& image);

// "corpus", "example" or "extra".
const char* OriginName(CorpusImage::Origin origin);

}  // namespace tolvane::test
