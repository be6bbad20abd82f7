#include "text/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "text/errors.h"

namespace tolvane {

std::filesystem::path LockPathOf(const std::filesystem::path& file) {
  std::filesystem::path lock = file;
  lock += ".lock";
  return lock;
}

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds wait) {
  const std::filesystem::path path = LockPathOf(file);
  // O_NOFOLLOW: a link planted at the lock's name makes no file elsewhere.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
  if (fd_ < 0) {
    const int err = errno;
    throw InputError("cannot lock the file for the change (" + path.filename().string() +
                     "): " + (err == ELOOP ? std::string("a symbolic link stands there") : std::strerror(err)));
  }
  // Held by another writer: asked again every few milliseconds until the wait
  // runs out (a blocking flock could wait forever on a program that hangs).
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      fd_ = -1;
      throw InputError(err == EWOULDBLOCK ? "another program is changing the file (it holds " +
                                                path.filename().string() + "); try again when it is done"
                                          : "cannot lock the file for the change: " + std::string(std::strerror(err)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

}  // namespace tolvane
