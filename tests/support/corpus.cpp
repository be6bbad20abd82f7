#include "support/corpus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "device/discovery.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace tolvane::test {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == extension) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string DeviceInName(const fs::path& file) {
  static const std::regex inName("18f[0-9]+[a-z]*[0-9]*", std::regex::icase);
  std::smatch m;
  const std::string name = file.stem().string();
  return std::regex_search(name, m, inName) ? Lower(m.str()) : std::string();
}

// The processor an assembler source names with `list p=` or `processor`.
std::string DeviceInSource(const fs::path& asmFile) {
  static const std::regex line(R"((?:list\s+p\s*=\s*|processor\s+)p?(18f\w+))", std::regex::icase);
  std::smatch m;
  const std::string text = ReadFile(asmFile);
  return std::regex_search(text, m, line) ? Lower(m[1].str()) : std::string();
}

}  // namespace

std::vector<CorpusImage> CorpusImages() {
  std::vector<CorpusImage> images;
  std::set<std::string> names;
  for (const fs::path& hex : FilesIn(fs::path(TOLVANE_TEST_DATA) / "corpus", ".hex")) {
    images.push_back({hex, CorpusImage::Origin::kCorpus, DeviceInName(hex)});
    names.insert(hex.filename().string());
  }
  for (const fs::path& source : FilesIn(fs::path(TOLVANE_SOURCE_DIR) / "examples", ".asm")) {
    const fs::path hex = fs::path(TOLVANE_EXAMPLES_BUILT) / source.filename().replace_extension(".hex");
    if (!fs::is_regular_file(hex))
      throw std::runtime_error(hex.string() + ": not built (the tests' build assembles every examples/*.asm)");
    images.push_back({hex, CorpusImage::Origin::kExample, DeviceInSource(source)});
    names.insert(hex.filename().string());
  }
  if (const char* extra = std::getenv("TOLVANE_EXTRA_CORPUS"); extra != nullptr && *extra != '\0') {
    if (!fs::is_directory(extra))
      throw std::runtime_error(std::string("TOLVANE_EXTRA_CORPUS=") + extra + ": not a folder");
    for (const fs::path& hex : FilesIn(extra, ".hex"))
      if (names.insert(hex.filename().string()).second)
        images.push_back({hex, CorpusImage::Origin::kExtra, DeviceInName(hex)});
  }
  return images;
}

std::map<std::string, CorpusDigest> ReadCorpusDigests() {
  std::ifstream in(fs::path(TOLVANE_TEST_DATA) / "corpus" / "listing_digests.txt");
  std::map<std::string, CorpusDigest> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file;
    CorpusDigest d;
    fields >> file >> d.device >> d.plain >> d.withDevice;
    out[file] = d;
  }
  return out;
}

ListingDevice DeviceToListWith(const CorpusImage& image, const std::map<std::string, CorpusDigest>& digests,
                               const fs::path& headers) {
  std::string upper = image.device;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto kept = digests.find(image.hex.filename().string());
  ListingDevice d{kept != digests.end() ? kept->second.device : upper, false};
  if (d.name == "-" || (kept == digests.end() && !fs::exists(headers / ("p" + image.device + ".inc")))) d.name.clear();
  d.standIn = upper != d.name;
  return d;
}

void LoadAndAnalyze(Session& core, const CorpusImage& image) {
  if (!image.device.empty() && !DefaultIncDir().empty()) {
    try {
      core.SelectDevice(DefaultIncDir(), image.device);
    } catch (const std::exception&) {
      core.SelectDevice(DefaultIncDir(), "");
    }
  }
  core.LoadHexFile(image.hex);
  core.Analyze();
}

const char* OriginName(CorpusImage::Origin origin) {
  switch (origin) {
    case CorpusImage::Origin::kCorpus: return "corpus";
    case CorpusImage::Origin::kExample: return "example";
    case CorpusImage::Origin::kExtra: return "extra";
  }
  return "";
}

}  // namespace tolvane::test
