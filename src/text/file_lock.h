#pragma once
// An advisory lock for a file that is read, changed and written back (a
// reader's project): every writer takes it first, so that two programs (or
// two windows) never both read the same text and each write their own change
// over the other's.
//
// The lock is taken on a file of its own beside the one it guards
// (FILE.lock), not on FILE itself: FILE is replaced whole by each save (a new
// file renamed over it), so a lock on it would be held on a file the next
// reader no longer opens. The lock file stays, empty; removing it would let a
// waiting writer lock a file that a newcomer then makes anew.
#include <chrono>
#include <filesystem>

namespace tolvane {

// FILE.lock.
std::filesystem::path LockPathOf(const std::filesystem::path& file);

class FileLock {
 public:
  // Takes the lock of `file` (flock on its FILE.lock, made when missing),
  // waiting up to `wait` for another holder to let it go. Throws InputError
  // when the lock file cannot be made or opened (a read-only folder; a
  // symbolic link stands there), or the wait runs out.
  explicit FileLock(const std::filesystem::path& file,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(10'000));
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace tolvane
