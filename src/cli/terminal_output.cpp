#include "cli/terminal_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane::cli {

namespace {

bool gStdoutClosed = false;

}  // namespace

void Report(const std::string& file, const std::exception& e) {
  std::cerr << file;
  if (const auto* ie = dynamic_cast<const InputError*>(&e); ie && ie->line() > 0) std::cerr << ':' << ie->line();
  if (dynamic_cast<const std::bad_alloc*>(&e))
    std::cerr << ": out of memory: there is not enough memory to list this file\n";
  else
    std::cerr << ": " << e.what() << '\n';
}

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\nRun with --help for more information.\n";
  return kUsageStatus;
}

void HoldClosedStdout() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF) return;
  gStdoutClosed = true;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
}

bool PrintLines(const TextLines& lines, std::string_view what) {
  // Block by block without a copy per line.
  constexpr std::size_t kBlock = 64 * 1024;
  std::size_t room = kBlock;
  auto out = std::make_unique_for_overwrite<char[]>(room);
  int err = 0;
  for (std::size_t next = 0; next < lines.size() && err == 0;) {
    std::size_t n = PutShownLines(lines, next, out.get(), room);
    if (n == 0) {  // a line longer than the block
      room = lines[next].size() + 1;
      out = std::make_unique_for_overwrite<char[]>(room);
      n = PutShownLines(lines, next, out.get(), room);
    }
    if (gStdoutClosed) err = EBADF;
    if (err == 0) err = WriteAll(STDOUT_FILENO, out.get(), n);
  }
  if (err == 0) return true;
  std::cerr << kProgram << ": cannot write " << what << ": " << std::strerror(err) << '\n';
  return false;
}

bool WriteOutput(const std::filesystem::path& target, std::string_view what,
                 const std::function<void(const LineBlockSink&)>& write, std::string_view lineEnd,
                 const std::string& maker) {
  if (target.empty()) {
    bool written = true;
    write([&](const TextLines& block) { written = written && PrintLines(block, what); });
    return written;
  }
  bool made = true;
  try {
    WriteLineBlocksAtomic(
        target,
        [&](const auto& emit) {
          try {
            write(emit);
          } catch (...) {
            made = false;
            throw;
          }
        },
        lineEnd);
  } catch (const std::exception& e) {
    Report(made || maker.empty() ? target.string() : maker, e);
    return false;
  }
  return true;
}

}  // namespace tolvane::cli
