#include "reliability/reliability_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace tolvane::reliability {

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

uid_t ChildUid(CliLimits limits) { return limits.asNobody && geteuid() == 0 ? kNobody : geteuid(); }

ChildRun RunCliLimited(const std::vector<std::string>& args, CliLimits limits) {
  test::TempDir tmp;
  const auto outPath = tmp.path() / "out", errPath = tmp.path() / "err";
  const auto memPath = tmp.path() / "mem";
  const std::string timeProg = "/usr/bin/time";
  const bool timed = limits.measureMemory && access(timeProg.c_str(), X_OK) == 0;
  std::vector<std::string> copy;
  if (timed) copy = {timeProg, "-f", "%M", "-o", memPath.string()};
  const bool switchUser = ChildUid(limits) != geteuid();
  if (switchUser) {
    // The build folder may lie where the user nobody cannot go (a clone in a
    // private temporary folder): that user runs a copy in this run's folder.
    const fs::path cli = tmp.path() / "tolvane-cli";
    fs::copy_file(TOLVANE_CLI, cli);
    copy.push_back(cli.string());
  } else {
    copy.push_back(TOLVANE_CLI);
  }
  copy.insert(copy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int watch = limits.signalOnNewEntry > 0 ? inotify_init1(IN_CLOEXEC | IN_NONBLOCK) : -1;
  if (watch >= 0) inotify_add_watch(watch, limits.watchDir.c_str(), IN_CREATE);

  const pid_t pid = fork();
  if (pid == 0) {
    using Stdout = CliLimits::Stdout;
    const std::string outFile = limits.stdoutTo == Stdout::kFile ? limits.stdoutPath : outPath.string();
    const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (limits.stdoutTo == Stdout::kClosed) close(1);
    if (limits.stdoutTo == Stdout::kBrokenPipe) {
      int p[2];
      if (pipe(p) != 0) _exit(126);
      dup2(p[1], 1);
      close(p[0]);
      close(p[1]);
    }
    // Signals keep their default action, whatever the test process set.
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU})
      signal(sig, SIG_DFL);
    // A signal that dumps core (SIGQUIT, SIGXCPU) leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (limits.fileSize > 0) {
      // An ignored SIGXFSZ stays ignored across exec: the write fails instead.
      if (!limits.defaultSigxfsz) signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
    }
    if (limits.addressSpace > 0) {
      const rlimit lim{limits.addressSpace, limits.addressSpace};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
    }
    // A program that hangs ends here instead of holding up the tests.
    alarm(120);
    if (switchUser) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun r;
  if (pid < 0) return r;
  if (watch >= 0) {
    pollfd pfd{watch, POLLIN, 0};
    if (poll(&pfd, 1, 60'000) == 1) r.signalSent = kill(pid, limits.signalOnNewEntry) == 0;
    close(watch);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  if (timed) {
    // "Command exited with ..." or "Command terminated by signal N", then the figure.
    std::istringstream report(test::ReadFile(memPath));
    for (std::string line; std::getline(report, line);) {
      if (line.rfind("Command terminated by signal ", 0) == 0) r.signal = std::atoi(line.c_str() + 28);
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
        r.maxRssKb = std::atol(line.c_str());
    }
  }
  r.out = test::ReadFile(outPath);
  r.err = test::ReadFile(errPath);
  return r;
}

void ExpectPeakBelow(const ChildRun& r, long kb) {
  ASSERT_GE(r.maxRssKb, 0) << "no figure from /usr/bin/time (scripts/setup installs time)";
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's own memory (its allocator and shadow pages) comes on
  // top from the start: tolvane-cli refusing a file unread peaks at about
  // 51 MB under it, against 3.5 MB in a plain build.
  kb += 16 * 1024;
#endif
  EXPECT_LT(r.maxRssKb, kb);
}

std::string PrintedListing(const TextLines& lines) {
  std::string out;
  for (const std::string_view line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
      out += line[i];
    }
    out += '\n';
  }
  return out;
}

std::string DataRecord(unsigned address, const std::vector<unsigned char>& bytes) {
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF);
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(bytes.size()), address & 0xFFFF);
  std::string line = buf;
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    line += buf;
    sum += b;
  }
  std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + buf;
}

std::string NopImage(std::size_t words) {
  std::string text;
  for (std::size_t w = 0; w < words; w += 8) {
    const std::size_t address = w * 2;
    if (address % 0x10000 == 0) {
      const auto upper = static_cast<unsigned>(address >> 16);
      char line[32];
      std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper,
                    (0x100 - ((6 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
      text += line;
    }
    text += DataRecord(static_cast<unsigned>(address & 0xFFFF), std::vector<unsigned char>(16, 0)) + "\n";
  }
  return text + ":00000001FF\n";
}

std::vector<std::string> HeaderOnlyListing() {
  Session dis;
  dis.BuildListing();
  return dis.listing().ToStrings();
}

std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tolvane::reliability
