#pragma once
// The temporary file of an atomic save (textfile.cpp): made in the target's
// folder, renamed over the target when written whole, and removed otherwise,
// also when a signal ends the program while it is there.
#include <filesystem>
#include <string>

namespace tolvane {

// While any lives (in any thread): SIGXFSZ is ignored, so that a file size
// limit makes a write fail with EFBIG instead of ending the program; and the
// signals whose default action ends the program (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGABRT, the
// real-time ones and the rest that end it) remove every temporary file that
// lives before the program ends by them. Signals ignored or handled by the
// program are left to it.
class SaveSignals {
 public:
  SaveSignals();
  ~SaveSignals();
  SaveSignals(const SaveSignals&) = delete;
  SaveSignals& operator=(const SaveSignals&) = delete;
};

// A temporary file ".tvXXXXXX" in `dir` (a short name, so that it fits
// wherever the target's name fits), open for writing. It is removed when the
// object goes without Keep().
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& dir);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; the error of close, 0 when there is none.
  int Close();
  // The file was renamed over its target: it is not removed.
  void Keep() { kept_ = true; }

 private:
  SaveSignals signals_;
  std::string path_;
  int fd_ = -1;
  int dirFd_ = -1;  // the folder, for the signal handler's unlinkat
  int slot_ = -1;   // its place among the files the handler removes; -1: none
  bool kept_ = false;
};

}  // namespace tolvane
