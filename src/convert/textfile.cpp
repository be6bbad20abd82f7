#include "convert/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace tolvane {

namespace {

std::string SystemReason(int err) { return std::strerror(err); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = text.size();
    std::size_t len = end - start;
    if (!lastLine && len > 0 && text[end - 1] == '\r') --len;
    lines.emplace_back(text.substr(start, len));
    start = lastLine ? text.size() : end + 1;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::vector<std::string> ReadTextLines(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!fs::exists(status)) throw InputError("no such file");
  if (fs::is_directory(status)) throw InputError("is a folder, not a file");
  std::uintmax_t expected = 0;
  if (fs::is_regular_file(status)) {
    const auto size = fs::file_size(path, ec);
    if (!ec) expected = size;
    if (!ec && size > kMaxInputFileBytes)
      throw InputError("file too large (" + std::to_string(size) +
                       " bytes); at most 64 MiB are read");
  }
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw InputError("cannot open the file: " + SystemReason(errno));

  std::string text;
  // One allocation for a file of known size (it may still grow while read).
  text.reserve(static_cast<std::size_t>(expected) + 1);
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    text.append(buf, n);
    // A device or pipe has no size up front; stop it at the same limit.
    if (text.size() > kMaxInputFileBytes)
      throw InputError("file too large; at most 64 MiB are read");
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) throw InputError("cannot read the file: " + SystemReason(errno));
  return SplitLines(text);
}

namespace {

// Every line followed by CR LF.
template <class Lines>
std::string SavedText(const Lines& lines) {
  std::string text;
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  text.reserve(total);
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

void WriteTextAtomic(const fs::path& path, const std::string& text) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string name = ".";
  name += path.filename().string();
  name += ".XXXXXX";
  std::string tmpl = (dir / name).string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw InputError("cannot write the file: " + SystemReason(errno));

  // The new file gets the permissions an ordinary new file gets, or those of the
  // file it replaces.
  struct stat old{};
  mode_t mode;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);

  int err = 0;
  for (std::size_t done = 0; done < text.size() && err == 0;) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno != EINTR) err = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    std::remove(tmpl.c_str());
    throw InputError("cannot write the file: " + SystemReason(err));
  }
}

}  // namespace

void WriteTextLinesAtomic(const fs::path& path, const std::vector<std::string>& lines) {
  WriteTextAtomic(path, SavedText(lines));
}

void WriteLinesAtomic(const fs::path& path, const TextLines& lines) {
  WriteTextAtomic(path, SavedText(lines));
}

}  // namespace tolvane
