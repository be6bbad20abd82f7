#include "text/output_guard.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "text/shown.h"

namespace tolvane {

namespace fs = std::filesystem;

namespace {

struct FileId {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileId&, const FileId&) = default;
};

std::optional<FileId> IdOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Where a path that is not there would be made: its folder (by identity) and
// its name. A dangling symbolic link is followed to the place it names, as a
// writer that follows it would make the file there.
struct Place {
  FileId folder;
  std::string name;
};

std::optional<Place> PlaceOf(fs::path path) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const auto id = IdOf(folder);
  if (!id) return std::nullopt;
  return Place{*id, name.string()};
}

}  // namespace

bool SameFileOrPlace(const fs::path& a, const fs::path& b) {
  const auto idA = IdOf(a), idB = IdOf(b);
  if (idA && idB) return *idA == *idB;
  // One of them (at least) is not there: the same once made?
  const auto placeA = PlaceOf(a), placeB = PlaceOf(b);
  return placeA && placeB && placeA->folder == placeB->folder && placeA->name == placeB->name;
}

std::string OutputTargetRefusal(const fs::path& target, std::span<const KeptFile> kept) {
  for (const KeptFile& k : kept) {
    if (k.path.empty() || !SameFileOrPlace(target, k.path)) continue;
    std::error_code ec;
    const bool spelledSo = fs::absolute(target, ec).lexically_normal() == fs::absolute(k.path, ec).lexically_normal();
    return "is " + k.what + (spelledSo ? std::string() : " (" + ShownText(k.path.string(), 200) + ")");
  }
  return {};
}

}  // namespace tolvane
