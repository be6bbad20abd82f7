// Finding the device include files p18*.inc and naming their devices.
#include "device/discovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;

namespace tolvane {

namespace {

// A file name matching the mask p18*.inc, letters compared without regard to case.
bool MatchesIncMask(std::string_view name) {
  const std::string u = UpperCase(name);
  return u.size() >= 7 && u.starts_with("P18") && u.ends_with(".INC");
}

// Orders file names as a case-insensitive directory search returns them; names
// that differ only in case keep a fixed order.
bool FileNameLess(const std::string& a, const std::string& b) {
  const std::string ua = UpperCase(a), ub = UpperCase(b);
  if (ua != ub) return ua < ub;
  return a < b;
}

// The regular files directly in dir whose names satisfy pred, sorted by name.
template <class Pred>
std::vector<std::string> FileNamesIn(const fs::path& dir, Pred pred) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) return names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!pred(name)) continue;
    std::error_code fec;
    // Directories, devices and pipes are never include files.
    if (!it->is_regular_file(fec) || fec) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), FileNameLess);
  return names;
}

}  // namespace

std::vector<std::string> FindIncFiles(const fs::path& dir) {
  std::vector<std::string> files;
  for (const auto& name : FileNamesIn(dir, MatchesIncMask)) files.push_back((dir / name).string());
  return files;
}

std::vector<std::string> DeviceNamesFromFiles(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) {
    const std::string name = fs::path(file).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || UpperCase(name.substr(dot)) != ".INC") continue;
    if (UpperCase(Slice(name, 0, 3)) != "P18") continue;
    // From the second character up to the one before the first ".".
    const std::size_t firstDot = name.find('.');
    names.emplace_back(Slice(name, 1, firstDot - 1));
  }
  return names;
}

std::string ReadFileHead(const fs::path& file, std::size_t maxBytes,
                         const std::function<bool(std::string_view head)>& enough) {
  constexpr std::size_t kChunk = 4096;
  // Never waits: a FIFO or device put in the file's place is not read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct stat st {};
  std::string head;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (head.size() < maxBytes) {
      const std::size_t old = head.size();
      head.resize(old + std::min(kChunk, maxBytes - old));
      const ssize_t n = ::read(fd, head.data() + old, head.size() - old);
      head.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || enough(head)) break;
    }
  }
  ::close(fd);
  return head;
}

std::string ReadDeviceFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw InputError(std::string("cannot open the file: ") + std::strerror(errno));
  struct stat st {};
  std::string text;
  const auto fail = [&](const std::string& why) {
    ::close(fd);
    throw InputError(why);
  };
  if (::fstat(fd, &st) != 0) fail(std::string("cannot read the file: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail("not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxInputFileBytes) fail("the file is larger than 64 MiB");
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(std::string("cannot read the file: ") + std::strerror(errno));
    if (n == 0) break;  // it became shorter while it was read
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  ::close(fd);
  return text;
}

bool IsDeviceIncFile(const fs::path& file) {
  constexpr std::string_view kMarker = "Register Files";
  constexpr std::size_t kHeadBytes = 64 * 1024;
  // Each block is searched from where the marker may straddle the last one.
  std::size_t from = 0;
  const std::string head = ReadFileHead(file, kHeadBytes, [&](std::string_view h) {
    const bool found = h.find(kMarker, from) != std::string_view::npos;
    from = h.size() >= kMarker.size() ? h.size() - kMarker.size() + 1 : 0;
    return found;
  });
  return head.find(kMarker) != std::string::npos;
}

std::vector<std::string> ListDevices(const fs::path& dir) {
  std::vector<std::string> files = FindIncFiles(dir);
  std::erase_if(files, [](const std::string& f) { return !IsDeviceIncFile(f); });
  return DeviceNamesFromFiles(files);
}

fs::path IncFilePath(const std::string& incPath, const std::string& device) {
  const std::string wanted = "P" + device + ".inc";
  const fs::path exact = incPath + wanted;
  std::error_code ec;
  if (fs::is_regular_file(exact, ec)) return exact;
  // gputils names its include files in lower case: looked for before the
  // folder is read.
  std::string lower = wanted;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (const fs::path named = incPath + lower; fs::is_regular_file(named, ec)) return named;
  const std::string u = UpperCase(wanted);
  const auto names = FileNamesIn(fs::path(incPath), [&u](std::string_view name) { return UpperCase(name) == u; });
  if (names.empty()) return exact;
  return incPath + names.front();
}

std::string DefaultIncDir() {
  static const char* const kGputilsHeader = "/usr/share/gputils/header/";
  std::error_code ec;
  return fs::is_directory(kGputilsHeader, ec) ? kGputilsHeader : std::string();
}

}  // namespace tolvane
