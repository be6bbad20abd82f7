// Sound input and output of the command line under hostile conditions: output
// that cannot be written, a target that is the input, interrupted saves,
// special files as targets or inputs, odd include files, usage errors and
// damaged records. Every case runs tolvane-cli as a separate process and checks
// its status, its messages and what the folder holds afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../../fuzz/harness.h"
#include "reliability/reliability_support.h"
#include "session/outputs.h"
#include "session/session.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::ReadFile;
using tolvane::test::TempDir;
using namespace tolvane::reliability;
using Stdout = CliLimits::Stdout;

namespace {

// 2.5 million NOP words: the listing takes a while to write.
std::string LongImage() { return NopImage(2'500'000); }

// The configuration bytes 300000-300006 of the small test device.
const std::string kConfigHex =
    ":020000040030CA\n" + DataRecord(0, {0x00, 0xFA, 0xFF, 0, 0, 0, 0xFB}) + "\n:00000001FF\n";

const std::string kEarlier = "the earlier listing\r\n";

// The files of one case. `Keep` names files that must come out byte for byte
// as they went in.
struct Scene {
  TempDir tmp;
  fs::path dir = tmp.path() / "work";
  fs::path hex = dir / "prog.hex";
  fs::path target = dir / "prog.lst";
  fs::path incDir = tmp.path() / "inc";
  fs::path inc = incDir / "p18fzz.inc";
  std::map<fs::path, std::string> kept;
  int fifoReader = -1;

  Scene() {
    fs::create_directory(dir);
    fs::create_directory(incDir);
  }
  ~Scene() {
    if (fifoReader >= 0) close(fifoReader);
  }
  fs::path Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  void Keep(const fs::path& p) { kept[p] = ReadFile(p); }
  // The earlier listing at `p` (the default target), to be kept.
  void Earlier(const fs::path& p) {
    Write(p, kEarlier);
    Keep(p);
  }
  std::vector<std::string> DeviceArgs() const {
    return {"--inc-dir", incDir.string(), "--device", "18FZZ", hex.string()};
  }
};

struct IoCase {
  std::string name;
  // Makes the files, sets the limits that need paths, gives the arguments.
  std::function<std::vector<std::string>(Scene&, CliLimits&)> prepare;
  CliLimits limits;
  int status;       // exit status, when no signal is expected
  std::string err;  // standard error; {hex} {target} {dir} {inc} stand for the paths
  int signal = 0;   // the signal that must end the program
  // Further checks; the folder's entries and the kept files are always checked.
  std::function<void(const Scene&, const ChildRun&)> check = nullptr;
  bool sameEntries = true;     // the folder holds the same entries afterwards
  bool underSanitizer = true;  // false: the case needs the plain allocator
};

// Test names show the case's name, not the bytes of the case.
void PrintTo(const IoCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const Scene& s) {
  const std::pair<std::string, std::string> names[] = {
      {"{hex}", s.hex.string()}, {"{target}", s.target.string()}, {"{dir}", s.dir.string()}, {"{inc}", s.inc.string()}};
  for (const auto& [key, value] : names)
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

bool IsKind(const fs::path& p, mode_t kind) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

constexpr const char* kUsage = "\nRun with --help for more information.\n";

// --- prepare steps shared by several cases ---

std::vector<std::string> Listing(Scene& s, CliLimits&) {
  s.Write(s.hex, NopImage(1000));
  return {s.hex.string()};
}

std::vector<std::string> ListingTo(Scene& s, const fs::path& target) {
  s.Write(s.hex, NopImage(1000));
  s.target = target;
  return {s.hex.string(), "-o", target.string()};
}

std::vector<std::string> OverEarlier(Scene& s, CliLimits&) {
  s.Earlier(s.target);
  return ListingTo(s, s.target);
}

// The HEX file's own name in another spelling as the target.
std::function<std::vector<std::string>(Scene&, CliLimits&)> HexAs(std::function<fs::path(const Scene&)> name) {
  return [name](Scene& s, CliLimits&) {
    s.Write(s.hex, NopImage(8));
    s.Keep(s.hex);
    const fs::path target = name(s);
    s.target = target;
    return std::vector<std::string>{s.hex.string(), "-o", target.string()};
  };
}

// A save of the long image interrupted by `sig` once the temporary file is there.
std::function<std::vector<std::string>(Scene&, CliLimits&)> Interrupted(int sig, bool save) {
  return [sig, save](Scene& s, CliLimits& limits) {
    s.Write(s.hex, LongImage());
    if (save) s.target = tolvane::SavePath(s.hex, tolvane::OutputKind::kListing);
    s.Earlier(s.target);
    limits.signalOnNewEntry = sig;
    limits.watchDir = s.dir;
    return save ? std::vector<std::string>{s.hex.string(), "--save"}
                : std::vector<std::string>{s.hex.string(), "-o", s.target.string()};
  };
}

std::function<std::vector<std::string>(Scene&, CliLimits&)> WithInclude(const std::string& inc) {
  return [inc](Scene& s, CliLimits&) {
    s.Write(s.inc, inc);
    s.Write(s.hex, kConfigHex);
    return s.DeviceArgs();
  };
}

std::string Utf16(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string WithLineEnds(std::string_view text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += end;
    else
      out += c;
  }
  return out;
}

// Seven records whose checksum byte is one too high.
std::string DamagedImage(bool damaged) {
  std::string text = ":020000040000FA\n";
  for (unsigned r = 0; r < 7; ++r) {
    std::string line = DataRecord(r * 4, {0x41, 0x0E, 0x00, 0x00});
    if (damaged) {
      const auto sum = static_cast<unsigned>(std::stoul(line.substr(line.size() - 2), nullptr, 16));
      static constexpr char kHex[] = "0123456789ABCDEF";
      const unsigned wrong = (sum + 1) & 0xFF;
      line.replace(line.size() - 2, 2, std::string{kHex[wrong >> 4], kHex[wrong & 15]});
    }
    text += line + "\n";
  }
  return text + ":00000001FF\n";
}

void ExpectListed(const Scene& s, const ChildRun&) {
  const std::string text = ReadFile(s.target);
  EXPECT_NE(text.find("\tNOP\r\n"), std::string::npos);
  EXPECT_TRUE(IsKind(s.target, S_IFREG));
}

std::vector<IoCase> Cases() {
  const std::string smallDevice(tolvane::fuzz::kSmallDeviceInc);
  const std::string noSpace = "No space left on device";
  return {
      // Output that cannot be written: a message and status 1.
      {"ListingToFullDevice",
       Listing,
       {.stdoutTo = Stdout::kFile, .stdoutPath = "/dev/full"},
       1,
       "tolvane-cli: cannot write the listing: " + noSpace + "\n"},
      {"WordsToFullDevice",
       [](Scene& s, CliLimits& l) {
         auto args = Listing(s, l);
         args.push_back("--words");
         return args;
       },
       {.stdoutTo = Stdout::kFile, .stdoutPath = "/dev/full"},
       1,
       "tolvane-cli: cannot write the word list: " + noSpace + "\n"},
      {"DeviceListToFullDevice",
       [smallDevice](Scene& s, CliLimits&) {
         s.Write(s.inc, smallDevice);
         return std::vector<std::string>{"--list-devices", "--inc-dir", s.incDir.string()};
       },
       {.stdoutTo = Stdout::kFile, .stdoutPath = "/dev/full"},
       1,
       "tolvane-cli: cannot write the device list: " + noSpace + "\n"},
      {"ListingToClosedOutput",
       Listing,
       {.stdoutTo = Stdout::kClosed},
       1,
       "tolvane-cli: cannot write the listing: Bad file descriptor\n"},
      // ulimit -f with the default action of SIGXFSZ, standard output a file.
      {"ListingToFullFileSystem",
       [](Scene& s, CliLimits& l) {
         l.stdoutPath = (s.dir / "out.txt").string();
         return Listing(s, l);
       },
       {.fileSize = 4096, .defaultSigxfsz = true, .stdoutTo = Stdout::kFile},
       1,
       "tolvane-cli: cannot write the listing: File too large\n",
       0,
       nullptr,
       false},
      // A reader that has gone (| head): the program ends quietly.
      {"ListingToClosedPipe", Listing, {.stdoutTo = Stdout::kBrokenPipe}, -1, "", SIGPIPE},

      // The HEX file as the target, however it is named: refused, kept.
      {"OutputIsHexThroughDot",
       HexAs([](const Scene& s) { return s.dir / "." / "prog.hex"; }),
       {},
       2,
       "{target}: is the HEX file being listed; it is not overwritten\n"},
      {"OutputIsHexThroughDotDot",
       HexAs([](const Scene& s) {
         fs::create_directory(s.dir / "sub");
         return s.dir / "sub" / ".." / "prog.hex";
       }),
       {},
       2,
       "{target}: is the HEX file being listed; it is not overwritten\n"},
      {"OutputIsHexThroughSymlink",
       HexAs([](const Scene& s) {
         fs::create_symlink("prog.hex", s.dir / "link.hex");
         return s.dir / "link.hex";
       }),
       {},
       2,
       "{target}: is the HEX file being listed; it is not overwritten\n",
       0,
       [](const Scene& s, const ChildRun&) { EXPECT_TRUE(IsKind(s.target, S_IFLNK)); }},
      {"OutputIsHexThroughHardLink",
       HexAs([](const Scene& s) {
         fs::create_hard_link(s.hex, s.dir / "hard.hex");
         return s.dir / "hard.hex";
       }),
       {},
       2,
       "{target}: is the HEX file being listed; it is not overwritten\n"},
      {"SaveNameLinksToHex",
       [](Scene& s, CliLimits&) {
         s.Write(s.hex, NopImage(8));
         s.Keep(s.hex);
         s.target = tolvane::SavePath(s.hex, tolvane::OutputKind::kListing);
         fs::create_symlink("prog.hex", s.target);
         return std::vector<std::string>{s.hex.string(), "--save"};
       },
       {},
       2,
       "{target}: is the HEX file being listed; it is not overwritten\n"},

      // Interrupted saves: the earlier listing stays, the temporary file goes.
      {"SigtermDuringDashO", Interrupted(SIGTERM, false), {}, -1, "", SIGTERM},
      {"SigintDuringSave", Interrupted(SIGINT, true), {}, -1, "", SIGINT},
      {"SighupDuringDashO", Interrupted(SIGHUP, false), {}, -1, "", SIGHUP},
      // Every other signal that ends the program, from outside or by a limit.
      {"SigquitDuringDashO", Interrupted(SIGQUIT, false), {}, -1, "", SIGQUIT},
      {"Sigusr1DuringDashO", Interrupted(SIGUSR1, false), {}, -1, "", SIGUSR1},
      {"Sigusr2DuringSave", Interrupted(SIGUSR2, true), {}, -1, "", SIGUSR2},
      {"SigalrmDuringDashO", Interrupted(SIGALRM, false), {}, -1, "", SIGALRM},
      {"SigpipeDuringDashO", Interrupted(SIGPIPE, false), {}, -1, "", SIGPIPE},
      {"SigxcpuDuringSave", Interrupted(SIGXCPU, true), {}, -1, "", SIGXCPU},
      {"FileSizeLimitDuringSave",
       OverEarlier,
       {.fileSize = 4096, .defaultSigxfsz = true},
       1,
       "{target}: cannot write the file: File too large\n"},
      {"OutOfMemory",
       [](Scene& s, CliLimits&) {
         s.Earlier(s.target);
         s.Write(s.hex, LongImage());
         return std::vector<std::string>{s.hex.string(), "-o", s.target.string()};
       },
       // The listing goes out as it is written, so it needs little more
       // memory than the image: some 80 MB for this one.
       {.addressSpace = 64u << 20},
       1,
       "{hex}: out of memory: there is not enough memory to list this file\n",
       0,
       nullptr,
       true,
       false},

      // Special files as targets: written directly or refused, never replaced.
      {"TargetIsFifoWithReader",
       [](Scene& s, CliLimits&) {
         mkfifo((s.dir / "pipe").c_str(), 0644);
         s.fifoReader = open((s.dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
         return ListingTo(s, s.dir / "pipe");
       },
       {},
       0,
       "",
       0,
       [](const Scene& s, const ChildRun&) {
         EXPECT_TRUE(IsKind(s.target, S_IFIFO));
         char buf[1 << 16];
         const ssize_t n = read(s.fifoReader, buf, sizeof buf);
         ASSERT_GT(n, 0);
         EXPECT_NE(std::string(buf, static_cast<std::size_t>(n)).find("\tNOP\r\n"), std::string::npos);
       }},
      {"TargetIsFifoWithoutReader",
       [](Scene& s, CliLimits&) {
         mkfifo((s.dir / "pipe").c_str(), 0644);
         return ListingTo(s, s.dir / "pipe");
       },
       {},
       1,
       "{target}: cannot write the file: it is a FIFO that nobody reads\n",
       0,
       [](const Scene& s, const ChildRun&) { EXPECT_TRUE(IsKind(s.target, S_IFIFO)); }},
      // As root these run as the user nobody: a fault must not cost the machine its /dev/null.
      {"TargetIsDevNull",
       [](Scene& s, CliLimits&) { return ListingTo(s, "/dev/null"); },
       {.asNobody = true},
       0,
       "",
       0,
       [](const Scene&, const ChildRun&) { EXPECT_TRUE(IsKind("/dev/null", S_IFCHR)); }},
      {"TargetLinksToDevNull",
       [](Scene& s, CliLimits&) {
         fs::create_symlink("/dev/null", s.dir / "null");
         return ListingTo(s, s.dir / "null");
       },
       {.asNobody = true},
       0,
       "",
       0,
       [](const Scene& s, const ChildRun&) {
         EXPECT_TRUE(IsKind(s.target, S_IFLNK));
         EXPECT_TRUE(IsKind("/dev/null", S_IFCHR));
       }},

      // The mode of a replaced listing, and a read-only one.
      {"SetIdBitsDropped",
       [](Scene& s, CliLimits& l) {
         auto args = OverEarlier(s, l);
         s.kept.clear();
         chmod(s.target.c_str(), 06755);
         return args;
       },
       {},
       0,
       "",
       0,
       [](const Scene& s, const ChildRun& r) {
         ExpectListed(s, r);
         struct stat st {};
         ASSERT_EQ(stat(s.target.c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0755u);
       }},
      {"ReadOnlyTargetRefused",
       [](Scene& s, CliLimits& l) {
         auto args = OverEarlier(s, l);
         chmod(s.target.c_str(), 0444);
         return args;
       },
       {},
       1,
       "{target}: cannot write the file: it is read-only; make it writable to replace it\n"},
      // The longest name the file system takes.
      {"TargetNameOf255Bytes",
       [](Scene& s, CliLimits&) { return ListingTo(s, s.dir / (std::string(251, 'L') + ".lst")); },
       {},
       0,
       "",
       0,
       ExpectListed,
       false},

      // Only regular files are read: a FIFO never makes the program wait.
      {"IncludeIsFifoByExactName",
       [](Scene& s, CliLimits&) {
         s.inc = s.incDir / "P18FZZ.inc";
         mkfifo(s.inc.c_str(), 0644);
         s.Write(s.hex, kConfigHex);
         return s.DeviceArgs();
       },
       {},
       1,
       "{inc}: is not a regular file (a FIFO); only regular files are read\n"},
      {"HexIsFifo",
       [](Scene& s, CliLimits&) {
         s.hex = s.dir / "fifo.hex";
         mkfifo(s.hex.c_str(), 0644);
         return std::vector<std::string>{s.hex.string()};
       },
       {},
       1,
       "{hex}: is not a regular file (a FIFO); only regular files are read\n"},

      // Include files that are not what they should be.
      {"IncludeWithCrLineEnds",
       WithInclude(WithLineEnds(smallDevice, "\r")),
       {},
       0,
       "",
       0,
       [](const Scene&, const ChildRun& r) {
         EXPECT_NE(r.out.find("Configuration Bits\nCONFIG1H: $FA (11111010)\n HS oscillator"), std::string::npos)
             << r.out;
       }},
      {"IncludeInUtf16",
       WithInclude(Utf16(smallDevice)),
       {},
       1,
       "{inc}: not 8-bit text: the file is UTF-16 (it starts with a byte order mark)\n"},
      {"IncludeWithNulBytes",
       WithInclude(smallDevice.substr(0, smallDevice.find('\n', smallDevice.find('\n') + 1) + 1) +
                   std::string("; \0\n", 4) + smallDevice),
       {},
       1,
       "{inc}:3: not 8-bit text: the file holds NUL bytes\n"},
      {"IncludeEmpty",
       WithInclude(""),
       {},
       1,
       "{inc}: none of the device's entries found: no register addresses after a \"Register Files\" "
       "line; is this a device include file?\n"},

      // Usage errors: status 2, nothing written.
      {"UnknownOption",
       [](Scene& s, CliLimits& l) {
         auto args = Listing(s, l);
         args.push_back("--bogus");
         return args;
       },
       {},
       2,
       std::string("tolvane-cli: The following argument was not expected: --bogus") + kUsage},
      {"OutputAndSave",
       [](Scene& s, CliLimits& l) {
         auto args = OverEarlier(s, l);
         args.push_back("--save");
         return args;
       },
       {},
       2,
       std::string("tolvane-cli: --output excludes --save") + kUsage},
      {"EmptyDevice",
       [](Scene& s, CliLimits& l) {
         auto args = Listing(s, l);
         args.insert(args.end(), {"--device", ""});
         return args;
       },
       {},
       2,
       std::string("tolvane-cli: --device: the value is empty") + kUsage},
      {"OutputWithEqualsSign",
       [](Scene& s, CliLimits& l) {
         auto args = Listing(s, l);
         args.push_back("-o=" + (s.dir / "x").string());
         return args;
       },
       {},
       2,
       std::string("tolvane-cli: -o={dir}/x: write -o FILE or --output=FILE (a name starting with "
                   "'=' can be given as ./={dir}/x)") +
           kUsage},
      {"WordsSavedUnderTheirOwnName",
       [](Scene& s, CliLimits&) {
         s.Write(s.hex, NopImage(8));
         s.Earlier(tolvane::SavePath(s.hex, tolvane::OutputKind::kListing));
         s.target = s.dir / "prog.hex.words.txt";
         return std::vector<std::string>{s.hex.string(), "--words", "--save"};
       },
       {},
       0,
       "",
       0,
       [](const Scene& s, const ChildRun&) {
         EXPECT_EQ(ReadFile(s.target),
                   ">>04 00000000\r\n_lbl_000000\t; 0000\r\n0000\r\n0000\r\n0000\r\n"
                   "0000\r\n0000\r\n0000\r\n0000\r\n0000\r\n>>01 EOF Record\r\n");
       },
       false},

      // Damaged records are listed as they are, with a warning for each.
      {"WrongChecksums",
       [](Scene& s, CliLimits&) {
         s.Write(s.hex, DamagedImage(true));
         return std::vector<std::string>{s.hex.string()};
       },
       {},
       0,
       "{hex}:2: checksum is AE, the record sums to AD\n{hex}:3: checksum is AA, the record sums to A9\n"
       "{hex}:4: checksum is A6, the record sums to A5\n{hex}:5: checksum is A2, the record sums to A1\n"
       "{hex}:6: checksum is 9E, the record sums to 9D\n{hex}: 2 more records with a wrong checksum\n",
       0,
       [](const Scene&, const ChildRun& r) {
         TempDir t;
         const ChildRun sound = RunCliLimited({t.Write("sound.hex", DamagedImage(false)).string()});
         EXPECT_EQ(sound.err, "");
         EXPECT_EQ(r.out, sound.out);
       }},

      // A file in a folder the user cannot enter is not "missing".
      {"FolderNotEntered",
       [](Scene& s, CliLimits&) {
         fs::create_directory(s.dir / "locked");
         s.hex = s.Write(s.dir / "locked" / "prog.hex", NopImage(8));
         fs::permissions(s.dir / "locked", fs::perms::none);
         return std::vector<std::string>{s.hex.string()};
       },
       {.asNobody = true},
       1,
       "{hex}: cannot open the file: Permission denied\n"},
  };
}

class SoundIo : public ::testing::TestWithParam<IoCase> {};

TEST_P(SoundIo, ReportsAndKeepsFiles) {
  const IoCase& c = GetParam();
  Scene s;
  CliLimits limits = c.limits;
  const std::vector<std::string> args = c.prepare(s, limits);
  const std::vector<std::string> before = FolderEntries(s.dir);

  const ChildRun r = RunCliLimited(args, limits);
  // 126: the child could not become the user nobody (a container may not allow it).
  if (ChildUid(limits) != geteuid() && r.status == 126)
    GTEST_SKIP() << tolvane::test::kRootOnlySkip << "root cannot run the program as the user nobody here";
  if (limits.signalOnNewEntry) {
    EXPECT_TRUE(r.signalSent) << "no temporary file showed up";
  }

  EXPECT_EQ(r.signal, c.signal) << r.err;
  if (c.signal == 0) {
    EXPECT_EQ(r.status, c.status) << r.err;
  }
  EXPECT_EQ(r.err, Expand(c.err, s));
  if (c.sameEntries) {
    EXPECT_EQ(FolderEntries(s.dir), before) << "a file was left behind or went";
  }
  for (const auto& name : FolderEntries(s.dir)) EXPECT_NE(name.rfind(".tv", 0), 0u) << name;
  for (const auto& [path, text] : s.kept) EXPECT_EQ(ReadFile(path), text) << path;
  if (c.check) c.check(s, r);
}

// The cases that need the plain allocator are left out of a sanitizer build.
std::vector<IoCase> CasesForThisBuild() {
  std::vector<IoCase> cases = Cases();
#if defined(__SANITIZE_ADDRESS__)
  std::erase_if(cases, [](const IoCase& c) { return !c.underSanitizer; });
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundIo, ::testing::ValuesIn(CasesForThisBuild()),
                         [](const ::testing::TestParamInfo<IoCase>& test) { return test.param.name; });

// The configuration lists come from the device's own include file only: one
// that ends before them leaves them empty, not as the earlier device had them.
TEST(SoundIoCore, IncludeEndingEarlyDropsTheEarlierConfiguration) {
  TempDir tmp;
  const fs::path incDir = tmp.path() / "inc";
  fs::create_directory(incDir);
  const std::string full(tolvane::fuzz::kSmallDeviceInc);
  std::ofstream(incDir / "p18fzz.inc", std::ios::binary) << full;
  std::ofstream(incDir / "p18fyy.inc", std::ios::binary) << full.substr(0, full.find("_CONFIG1H"));
  tolvane::Session dis;
  dis.SelectDevice(incDir.string() + "/", "18FZZ");
  ASSERT_FALSE(dis.deviceData().configRegisters.empty());
  ASSERT_FALSE(dis.deviceData().configOptions.empty());
  dis.SelectDevice(incDir.string() + "/", "18FYY");
  EXPECT_TRUE(dis.deviceData().configRegisters.empty());
  EXPECT_TRUE(dis.deviceData().configOptions.empty());
  EXPECT_GT(dis.sfrTable().DeviceEntryCount(), 0u);
}

}  // namespace
