#include "text/temp_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "text/errors.h"

namespace tolvane {

namespace {

// --- The files the signal handler removes ---------------------------------
// Each in a slot of its own: its folder's descriptor and its name, so that the
// handler removes it with unlinkat alone (async-signal-safe; no memory that a
// thread may free meanwhile). A slot's folder is -1 when free, -2 while taken.

constexpr std::size_t kSlots = 64;
constexpr std::size_t kNameRoom = 16;  // ".tvXXXXXX" and its NUL

struct Slot {
  std::atomic<int> dir{-1};
  char name[kNameRoom] = {};
};
Slot gSlots[kSlots];

// The handler runs in one thread while the others go on: a thread may be
// making a temporary file as it looks at the slots. So the handler first
// says the program is ending, then waits for the files being made to be
// noted in their slots; a thread that is to make one after that makes none.
std::atomic<bool> gEnding{false};
std::atomic<int> gMaking{0};

extern "C" void RemoveTempFilesAndDie(int sig) {
  gEnding.store(true);
  // mkstemp and a slot's noting take microseconds; wait for them a while at most.
  for (int i = 0; i < 100000 && gMaking.load() > 0; ++i) {
    const struct timespec pause = {0, 1000};
    ::nanosleep(&pause, nullptr);
  }
  for (Slot& slot : gSlots)
    if (const int dir = slot.dir.load(); dir >= 0) ::unlinkat(dir, slot.name, 0);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with its default action once the handler returns
}

// Counts a temporary file as being made, unless the program is ending: then
// the thread waits for its end (the ending signal is blocked in it).
class Making {
 public:
  Making() {
    gMaking.fetch_add(1);
    if (!gEnding.load()) return;
    gMaking.fetch_sub(1);
    for (;;) ::pause();
  }
  ~Making() { gMaking.fetch_sub(1); }
  Making(const Making&) = delete;
  Making& operator=(const Making&) = delete;
};

// Every signal whose default action ends the program and that it can catch;
// SIGSEGV, SIGBUS, SIGFPE and SIGILL come from a fault where the program
// stands, not from outside.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,  SIGTRAP, SIGABRT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// Blocks the ending signals in this thread while alive.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : EndingSignals()) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_{};
};

// The actions in place before the first SaveSignals, given back after the last.
std::mutex gSignalsMutex;
int gLive = 0;
std::vector<std::pair<int, struct sigaction>> gOldActions;

}  // namespace

SaveSignals::SaveSignals() {
  const std::lock_guard<std::mutex> lock(gSignalsMutex);
  if (gLive++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  sigaction(SIGXFSZ, &ignore, &old);
  gOldActions.emplace_back(SIGXFSZ, old);
  struct sigaction cleanup {};
  cleanup.sa_handler = RemoveTempFilesAndDie;
  sigemptyset(&cleanup.sa_mask);
  for (const int sig : EndingSignals()) {
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    sigaction(sig, &cleanup, nullptr);
    gOldActions.emplace_back(sig, old);
  }
}

SaveSignals::~SaveSignals() {
  const std::lock_guard<std::mutex> lock(gSignalsMutex);
  if (--gLive > 0) return;
  for (const auto& [sig, action] : gOldActions) sigaction(sig, &action, nullptr);
  gOldActions.clear();
}

TempFile::TempFile(const std::filesystem::path& dir) {
  path_ = (dir / ".tvXXXXXX").string();
  const SignalBlock block;  // no signal between making the file and noting it
  const Making making;
  fd_ = mkstemp(path_.data());
  if (fd_ < 0) throw InputError("cannot write the file: " + std::string(std::strerror(errno)));
  dirFd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string name = std::filesystem::path(path_).filename().string();
  if (dirFd_ < 0 || name.size() >= kNameRoom) return;  // removed on the way out only
  for (std::size_t s = 0; s < kSlots; ++s) {
    int expected = -1;
    if (!gSlots[s].dir.compare_exchange_strong(expected, -2)) continue;
    std::memcpy(gSlots[s].name, name.c_str(), name.size() + 1);
    gSlots[s].dir.store(dirFd_);
    slot_ = static_cast<int>(s);
    return;
  }
}

TempFile::~TempFile() {
  const SignalBlock block;
  if (fd_ >= 0) ::close(fd_);
  if (!kept_) ::unlink(path_.c_str());
  if (slot_ >= 0) gSlots[slot_].dir.store(-1);
  if (dirFd_ >= 0) ::close(dirFd_);
}

int TempFile::Close() {
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

}  // namespace tolvane
