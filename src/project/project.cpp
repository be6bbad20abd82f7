// A reader's project as the program holds it: what it holds, its identity of
// an image, and what the analysis takes from it. Its edits are in
// project_edits.cpp, its file in project_read.cpp and project_write.cpp.
#include "project/project.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cstdio>

#include "project/project_text.h"
#include "text/file_lock.h"

namespace tolvane {

namespace {

const char* const kKindKeys[] = {"code", "data", "registers"};

}  // namespace

std::filesystem::path ProjectPath(const std::filesystem::path& hexFile) {
  std::filesystem::path p = hexFile;
  p += ".tolvane";
  return p;
}

std::vector<KeptFile> KeptFilesOf(const std::filesystem::path& hexFile, const std::filesystem::path& projectFile) {
  std::vector<KeptFile> kept = {{hexFile, "the HEX file being listed"}};
  if (!projectFile.empty()) {
    kept.push_back({projectFile, "the project file"});
    kept.push_back({LockPathOf(projectFile), "the project file's lock"});
  }
  return kept;
}

const char* NameKindKey(NameKind kind) { return kKindKeys[static_cast<int>(kind)]; }
const char* RangeMarkName(RangeMark mark) { return project_text::kMarkNames[static_cast<int>(mark)]; }

ImageIdentity IdentityOf(const MemoryImage& image) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  for (const MemoryRun& run : image.Runs()) {
    const auto size = static_cast<std::uint32_t>(run.bytes.size());
    const std::uint8_t head[8] = {
        static_cast<std::uint8_t>(run.address >> 24), static_cast<std::uint8_t>(run.address >> 16),
        static_cast<std::uint8_t>(run.address >> 8),  static_cast<std::uint8_t>(run.address),
        static_cast<std::uint8_t>(size >> 24),        static_cast<std::uint8_t>(size >> 16),
        static_cast<std::uint8_t>(size >> 8),         static_cast<std::uint8_t>(size)};
    sha256_update(&ctx, sizeof head, head);
    sha256_update(&ctx, run.bytes.size(), run.bytes.data());
  }
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  ImageIdentity id;
  id.size = image.ByteCount();
  for (const std::uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    id.sha256 += two;
  }
  return id;
}

const std::string* Project::NameAt(NameKind kind, std::uint32_t address) const {
  const auto& names = names_[Index(kind)];
  const auto it = names.find(address);
  return it == names.end() ? nullptr : &it->second;
}

const std::string* Project::LabelNameAt(std::uint32_t address) const {
  if (const std::string* n = NameAt(NameKind::kCode, address)) return n;
  return NameAt(NameKind::kData, address);
}

bool Project::Empty() const {
  return device.empty() && !extended && !identity && names_[0].empty() && names_[1].empty() && names_[2].empty() &&
         comments_.empty() && headers_.empty() && entries_.empty() && bsr_.empty() && ranges_.empty();
}

bool operator==(const Project& a, const Project& b) {
  return a.device == b.device && a.extended == b.extended && a.identity == b.identity &&
         std::equal(std::begin(a.names_), std::end(a.names_), std::begin(b.names_)) && a.comments_ == b.comments_ &&
         a.headers_ == b.headers_ && a.entries_ == b.entries_ && a.bsr_ == b.bsr_ && a.ranges_ == b.ranges_;
}

std::size_t Project::LineOf(const std::string& table, std::uint32_t address) const {
  const auto it = lines_.find({table, address});
  return it == lines_.end() ? 0 : it->second;
}

AnalysisHints Project::Hints() const {
  AnalysisHints hints;
  hints.entries.assign(entries_.begin(), entries_.end());
  for (const MarkedRange& r : ranges_) {
    AnalysisHints::Mark mark = AnalysisHints::Mark::kData;
    if (r.mark == RangeMark::kCode) mark = AnalysisHints::Mark::kCode;
    if (r.mark == RangeMark::kText) mark = AnalysisHints::Mark::kText;
    if (r.mark == RangeMark::kErased) mark = AnalysisHints::Mark::kErased;
    if (r.mark == RangeMark::kBytes) mark = AnalysisHints::Mark::kBytes;
    if (r.mark == RangeMark::kAddressTable) mark = AnalysisHints::Mark::kAddressTable;
    hints.ranges.push_back({r.start, r.end, mark});
  }
  for (const auto& [at, value] : bsr_) hints.bsr.push_back({at, value});
  return hints;
}

}  // namespace tolvane
