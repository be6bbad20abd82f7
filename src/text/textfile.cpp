#include "text/textfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "text/temp_file.h"

namespace fs = std::filesystem;

namespace tolvane {

namespace {

std::string SystemReason(int err) { return std::strerror(err); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; the error of close, 0 when there is none.
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// What a file that is not a regular file is, in words.
std::string KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

InputError NotRegular(mode_t mode) {
  return InputError("is not a regular file (" + KindOf(mode) + "); only regular files are read");
}

// Writes the lines with CR LF in blocks, so the text is never held twice.
// Returns the error, 0 when there is none.
template <class Lines>
int WriteLines(int fd, const Lines& lines, std::string_view lineEnd) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string out;
  out.reserve(kBlock + 256);
  for (const auto& line : lines) {
    out += line;
    out += lineEnd;
    if (out.size() >= kBlock) {
      if (const int err = WriteAll(fd, out.data(), out.size())) return err;
      out.clear();
    }
  }
  return WriteAll(fd, out.data(), out.size());
}

// A FIFO or a character device takes the text as it comes; `write` writes it
// to the descriptor and returns the error, 0 when there is none.
void WriteDirectly(const fs::path& path, const std::function<int(int fd)>& write) {
  // Without O_NONBLOCK, opening a FIFO that nobody reads would wait forever.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENXIO) throw InputError("cannot write the file: it is a FIFO that nobody reads");
    throw InputError("cannot write the file: " + SystemReason(errno));
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  int err;
  {
    const SaveSignals signals;  // a file size limit: an error, not the end
    err = write(fd.get());
  }
  if (const int closeErr = fd.Close(); err == 0) err = closeErr;
  if (err != 0) throw InputError("cannot write the file: " + SystemReason(err));
}

// How many times c stands in s: counted a block of 256 characters at a time
// into a small counter, a loop the compiler makes into vector code.
std::size_t CountOf(std::string_view s, char c) {
  std::size_t total = 0, i = 0;
  for (; i + 256 <= s.size(); i += 256) {
    std::uint16_t block = 0;
    for (std::size_t k = 0; k < 256; ++k) block = static_cast<std::uint16_t>(block + (s[i + k] == c ? 1 : 0));
    total += block;
  }
  for (; i < s.size(); ++i) total += s[i] == c ? 1u : 0u;
  return total;
}

// Splits the n characters at text into lines in place (see SplitLines): the
// line ends go, and ends receives the end of each line. Returns the length of
// the lines' text.
std::size_t SplitInPlace(char* text, std::size_t n, std::vector<std::uint32_t>& ends) {
  const std::string_view all(text, n);
  // The line end the text uses most: LF (CR LF), or a CR alone. Only where
  // CRs outnumber LFs can CRs alone do so.
  // CRs alone can outnumber LFs only where CRs do (not in a text of CR LF).
  const std::size_t lfs = CountOf(all, '\n');
  std::size_t loneCrs = 0;
  if (CountOf(all, '\r') > lfs)
    for (std::size_t i = 0; i < n; ++i) loneCrs += all[i] == '\r' && (i + 1 == n || all[i + 1] != '\n') ? 1u : 0u;
  const bool byCr = loneCrs > lfs;
  // As many ends as there are lines, so that the table is never copied to
  // give back room (for 64 MiB of LF, a 256 MiB table).
  const bool endsInBreak = n > 0 && (all.back() == '\n' || (byCr && all.back() == '\r'));
  ends.reserve(std::max<std::size_t>((byCr ? loneCrs : 0) + lfs + (n > 0 && !endsInBreak ? 1 : 0), 1));
  std::size_t from = 0, to = 0;
  while (from < n) {
    std::size_t end = byCr ? all.find_first_of("\r\n", from) : all.find('\n', from);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = n;
    std::size_t len = end - from;
    if (!lastLine && !byCr && len > 0 && text[end - 1] == '\r') --len;
    if (to != from) std::memmove(text + to, text + from, len);
    to += len;
    ends.push_back(static_cast<std::uint32_t>(to));
    from = lastLine ? n : end + 1;
    // By CR, a CR LF is one line end.
    if (byCr && !lastLine && text[end] == '\r' && from < n && text[from] == '\n') ++from;
  }
  if (ends.empty()) ends.push_back(0);
  return to;
}

// Makes the n characters written at lines.Room() into its lines.
void SplitWritten(TextLines& lines, std::size_t n) {
  if (n > UINT32_MAX) throw std::length_error("text too large");
  std::vector<std::uint32_t> ends;
  char* const text = n == 0 ? nullptr : lines.Room(n);
  const std::size_t kept = SplitInPlace(text, n, ends);
  lines.adopt_written(kept, std::move(ends));
  // Many short lines leave most of the buffer unused.
  if (kept < n / 2) lines.shrink_to_fit();
}

FileStamp StampOfBytes(const struct stat& st, std::string_view bytes) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.size = bytes.size();
  stamp.mtimeNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  sha256_digest(&ctx, stamp.sha256.size(), stamp.sha256.data());
  return stamp;
}

}  // namespace

TextLines SplitLines(std::string_view text) {
  TextLines lines;
  if (!text.empty()) std::memcpy(lines.Room(text.size()), text.data(), text.size());
  SplitWritten(lines, text.size());
  return lines;
}

TextLines SplitLines(std::string&& text) {
  const std::string owned = std::move(text);
  return SplitLines(std::string_view(owned));
}

TextLines ReadTextLines(const fs::path& path, FileStamp* stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw InputError("no such file");
    throw InputError("cannot open the file: " + SystemReason(errno));
  }
  if (S_ISDIR(st.st_mode)) throw InputError("is a folder, not a file");
  if (!S_ISREG(st.st_mode)) throw NotRegular(st.st_mode);
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxInputFileBytes)
    throw InputError("file too large (" + std::to_string(st.st_size) + " bytes); at most 64 MiB are read");
  // O_NONBLOCK: should a FIFO have taken the file's place since, opening it
  // does not wait for a writer; it is then refused as any FIFO is.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) throw InputError("cannot open the file: " + SystemReason(errno));
  if (::fstat(fd.get(), &st) != 0) throw InputError("cannot read the file: " + SystemReason(errno));
  if (!S_ISREG(st.st_mode)) throw NotRegular(st.st_mode);

  constexpr std::size_t kChunk = 64 * 1024;
  TextLines lines;
  // One allocation for a file of known size (it may still grow while read).
  lines.Room(static_cast<std::size_t>(st.st_size) + kChunk);
  std::size_t have = 0;
  char* text = nullptr;  // the bytes read so far
  for (;;) {
    text = lines.Room(have + kChunk);
    const ssize_t n = ::read(fd.get(), text + have, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputError("cannot read the file: " + SystemReason(errno));
    have += static_cast<std::size_t>(n);
    if (have > kMaxInputFileBytes) throw InputError("file too large; at most 64 MiB are read");
    if (n == 0) break;
  }
  if (stamp) {
    if (::fstat(fd.get(), &st) != 0) throw InputError("cannot read the file: " + SystemReason(errno));
    *stamp = StampOfBytes(st, std::string_view(text, have));
  }
  SplitWritten(lines, have);
  return lines;
}

FileStamp StampOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  FileStamp stamp;
  ReadTextLines(path, &stamp);
  return stamp;
}

bool ChangedSince(const fs::path& path, const FileStamp& stamp) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists != stamp.exists) return true;
  if (!exists) return false;
  if (static_cast<std::uint64_t>(st.st_size) != stamp.size) return true;
  // The same size: the bytes tell (a time stamp may be too coarse to).
  try {
    return StampOf(path).sha256 != stamp.sha256;
  } catch (const InputError&) {
    return true;  // no longer a file that can be read
  }
}

namespace {

// A link the system makes to a descriptor of the program (/dev/stdout,
// /proc/self/fd/1): a save through it goes where the descriptor leads.
bool IsSystemLink(const fs::path& path) {
  std::error_code ec;
  const std::string dir = fs::weakly_canonical(fs::absolute(path, ec).parent_path(), ec).string();
  return !ec && (dir == "/dev" || dir.starts_with("/dev/") || dir == "/proc" || dir.starts_with("/proc/"));
}

void WriteAtomic(const fs::path& path, const std::function<int(int fd)>& write) {
  struct stat old {
  }, own{};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  fs::path target = path;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  if (exists) {
    if (S_ISDIR(old.st_mode)) throw InputError("cannot write the file: " + SystemReason(EISDIR));
    if (S_ISFIFO(old.st_mode) || S_ISCHR(old.st_mode)) return WriteDirectly(path, write);
    if (!S_ISREG(old.st_mode))
      throw InputError("cannot write the file: it is " + KindOf(old.st_mode) + ", left as it is");
    // A symbolic link at the name is replaced by the file, and the file it
    // leads to left alone: a link planted at an output's name cannot send the
    // text over a file elsewhere. (The system's links to the program's own
    // descriptors are followed.)
    std::error_code ec;
    if (link && IsSystemLink(path)) {
      const fs::path real = fs::canonical(path, ec);
      if (!ec) target = real;
    }
    if (!link || target != path) {
      if ((old.st_mode & 0222) == 0)
        throw InputError("cannot write the file: it is read-only; make it writable to replace it");
      // The permissions of the file it replaces, without set-user-ID,
      // set-group-ID and sticky bits.
      mode = old.st_mode & 0777;
    }
  }

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  TempFile tmp(dir);
  ::fchmod(tmp.fd(), mode);
  int err = write(tmp.fd());
  if (err == 0 && ::fsync(tmp.fd()) != 0) err = errno;
  if (const int closeErr = tmp.Close(); err == 0) err = closeErr;
  if (err == 0 && ::rename(tmp.path().c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) throw InputError("cannot write the file: " + SystemReason(err));
  tmp.Keep();
}

}  // namespace

void WriteTextLinesAtomic(const fs::path& path, const std::vector<std::string>& lines, std::string_view lineEnd) {
  WriteAtomic(path, [&](int fd) { return WriteLines(fd, lines, lineEnd); });
}

void WriteLinesAtomic(const fs::path& path, const TextLines& lines, std::string_view lineEnd) {
  WriteAtomic(path, [&](int fd) { return WriteLines(fd, lines, lineEnd); });
}

void WriteLineBlocksAtomic(const fs::path& path, const LineBlocks& produce, std::string_view lineEnd) {
  WriteAtomic(path, [&](int fd) {
    int err = 0;
    produce([&](const TextLines& block) {
      if (err == 0) err = WriteLines(fd, block, lineEnd);
    });
    return err;
  });
}

int WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace tolvane
