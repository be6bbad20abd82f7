// tolvane-cli: lists a PIC18F Intel HEX file on the command line.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/discovery.h"
#include "device/inc_reader.h"
#include "device/instruction_set.h"
#include "hex/memory_image.h"
#include "names/reserved_names.h"
#include "output/source/source_printer.h"
#include "project/project.h"
#include "project/ulist.h"
#include "session/disassembler.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"
#include "version.h"

namespace fs = std::filesystem;
using tolvane::Disassembler;
using tolvane::InputError;

namespace {

constexpr int kUsageStatus = 2;
constexpr const char* kProgram = "tolvane-cli";

// "FILE:LINE: message" when the line is known, "FILE: message" otherwise.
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

struct Options {
  std::string hexFile, outFile, device, incDir;
  bool words = false, save = false, listDevices = false;
  bool source = false, json = false, extended = false, standard = false;
  std::string projectFile, importUlist, exportUlist;
  bool noProject = false;
};

// Parses the command line. Gives the status to exit with when the program
// is done (help shown, usage error), nothing when it goes on.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
  CLI::App app{"Disassembles a PIC18F Intel HEX file into an assembler listing."};
  app.name(kProgram);
  app.set_version_flag("--version", std::string(kProgram) + " " + tolvane::kVersion, "print the version and exit");
  app.add_option("FILE.hex", o.hexFile, "Intel HEX file to list");
  app.add_flag("--words", o.words,
               "print the word list instead of the listing "
               "(--save writes it to FILE.hex.words.txt)");
  auto* output = app.add_option("-o,--output", o.outFile, "write the listing to this file (CR LF line ends)");
  auto* save = app.add_flag("--save", o.save, "write the listing to FILE.hex.disasm.txt");
  output->excludes(save);
  auto* device = app.add_option("--device", o.device, "device name as --list-devices shows it, e.g. 18F452");
  auto* incDir = app.add_option("--inc-dir", o.incDir,
                                "folder of the p18*.inc include files "
                                "(default: gputils' header folder)");
  app.add_flag("--list-devices", o.listDevices, "print the devices found in the include folder");
  auto* source = app.add_flag("--source", o.source,
                              "write gpasm source that assembles back to the same image instead "
                              "(LF line ends; --save writes FILE.hex.disasm.asm)");
  auto* json = app.add_flag("--json", o.json,
                            "write the analysis as JSON instead (code and data regions, instructions, "
                            "labels, references, registers, routines, tables; LF line ends; "
                            "--save writes FILE.hex.analysis.json)");
  auto* ext = app.add_flag("--extended", o.extended,
                           "decode the extended instruction set (for --source: gpasm -y); default: "
                           "with --device, as the image's XINST configuration bit says");
  auto* std = app.add_flag("--standard", o.standard, "decode the standard instruction set");
  ext->excludes(std);
  source->excludes(app.get_option("--words"));
  json->excludes(app.get_option("--words"));
  json->excludes(source);
  auto* project = app.add_option("--project", o.projectFile,
                                 "read the reader's names, comments and marks from this project file "
                                 "(default: FILE.hex.tolvane when there is one)");
  auto* noProject = app.add_flag("--no-project", o.noProject, "read no project file");
  project->excludes(noProject);
  auto* importUlist = app.add_option("--import-ulist", o.importUlist,
                                     "add the names of a gpdasm label file (.ulist) to the project and save "
                                     "the project file");
  auto* exportUlist =
      app.add_option("--export-ulist", o.exportUlist, "write the project's names as a gpdasm label file (gpdasm -k)");
  importUlist->excludes(noProject);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  for (const auto* opt : {output, device, incDir, project, importUlist, exportUlist}) {
    if (opt->count() > 0 && opt->as<std::string>().empty()) return UsageError(opt->get_name() + ": the value is empty");
  }
  // "-o=x" is the short option with the value "=x": almost surely not the name meant.
  if (output->count() > 0 && o.outFile.front() == '=')
    return UsageError("-o" + o.outFile +
                      ": write -o FILE or --output=FILE "
                      "(a name starting with '=' can be given as ./" +
                      o.outFile + ")");
  return std::nullopt;
}

// Whether two names lead to the same file (through links, "..", hard links).
bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Standard output: where it was closed when the program started, the slot is
// kept filled (so no file opened later lands on it) and writing fails.
bool gStdoutClosed = false;

void HoldClosedStdout() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF) return;
  gStdoutClosed = true;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
}

// Writes to standard output; the error, 0 when there is none.
int WriteOut(const std::string& text) {
  if (gStdoutClosed) return EBADF;
  return tolvane::WriteAll(STDOUT_FILENO, text.data(), text.size());
}

// Prints the lines as the window shows them: a line that carries its own CR LF
// (RETFIE, RETURN) is followed by an empty line. The text goes out in blocks, so
// a large listing is never held twice in memory. On a write error says what
// could not be written and gives false.
template <class Lines>
bool PrintLines(const Lines& lines, const char* what) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string out;
  out.reserve(kBlock + 256);
  int err = 0;
  for (auto it = lines.begin(); it != lines.end() && err == 0; ++it) {
    tolvane::AppendShownLine(out, *it);
    if (out.size() >= kBlock) {
      err = WriteOut(out);
      out.clear();
    }
  }
  if (err == 0) err = WriteOut(out);
  if (err == 0) return true;
  std::cerr << kProgram << ": cannot write " << what << ": " << std::strerror(err) << '\n';
  return false;
}

// The same for the core's own lists, block by block without a copy per line.
bool PrintLines(const tolvane::TextLines& lines, const char* what) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::size_t room = kBlock;
  auto out = std::make_unique_for_overwrite<char[]>(room);
  int err = 0;
  for (std::size_t next = 0; next < lines.size() && err == 0;) {
    std::size_t n = tolvane::PutShownLines(lines, next, out.get(), room);
    if (n == 0) {  // a line longer than the block
      room = lines[next].size() + 1;
      out = std::make_unique_for_overwrite<char[]>(room);
      n = tolvane::PutShownLines(lines, next, out.get(), room);
    }
    if (gStdoutClosed) err = EBADF;
    if (err == 0) err = tolvane::WriteAll(STDOUT_FILENO, out.get(), n);
  }
  if (err == 0) return true;
  std::cerr << kProgram << ": cannot write " << what << ": " << std::strerror(err) << '\n';
  return false;
}

bool IncDirUsable(const std::string& incDir) {
  std::error_code ec;
  if (!incDir.empty() && fs::is_directory(incDir, ec)) return true;
  std::cerr << (incDir.empty() ? std::string("(no include folder)") : incDir)
            << ": include folder not found; name one with --inc-dir\n";
  return false;
}

// Where the output goes when it goes to a file; empty for standard output.
fs::path OutputTarget(const Options& o) {
  if (!o.outFile.empty()) return o.outFile;
  if (!o.save) return {};
  if (o.source) return Disassembler::SourcePath(o.hexFile);
  if (o.json) return Disassembler::JsonPath(o.hexFile);
  return o.words ? fs::path(o.hexFile + ".words.txt") : Disassembler::ListingPath(o.hexFile);
}

// Warns of what was wrong with the file's lines: the first few, then how many more.
void WarnOf(const std::string& hexFile, const std::vector<tolvane::HexWarning>& warnings) {
  // Five, and a count of the rest (all of them when one more would be counted).
  const std::size_t kShown = warnings.size() == 6 ? 6 : 5;
  for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) {
    std::cerr << hexFile;
    if (warnings[i].line > 0) std::cerr << ':' << warnings[i].line;
    std::cerr << ": " << warnings[i].Message() << '\n';
  }
  if (warnings.size() <= kShown) return;
  const bool checksums =
      std::all_of(warnings.begin() + static_cast<std::ptrdiff_t>(kShown), warnings.end(),
                  [](const tolvane::HexWarning& w) { return w.kind == tolvane::HexWarning::Kind::kChecksum; });
  std::cerr << hexFile << ": " << warnings.size() - kShown
            << (checksums ? " more records with a wrong checksum\n" : " more warnings about the file's lines\n");
}

int SelectDevice(Disassembler& dis, const Options& o) {
  if (!IncDirUsable(o.incDir)) return 1;
  const auto incFile = tolvane::IncFilePath(o.incDir, o.device);
  std::error_code ec;
  if (!fs::exists(incFile, ec)) {
    // A name the folder does not know is a mistake in the command, like an
    // unknown option.
    std::cerr << kProgram << ": unknown device '" << o.device << "': no include file " << incFile.filename().string()
              << " in " << o.incDir << "; --list-devices lists the devices there\n";
    return kUsageStatus;
  }
  try {
    dis.SelectDevice(o.incDir, o.device);
  } catch (const std::exception& e) {
    Report(incFile.string(), e);
    return 1;
  }
  return 0;
}

// The word list and the listing take up to some 40 bytes of heap per byte of HEX
// text, in a few large blocks; the analysis behind the source and the JSON
// document less, in a few dozen tables of one entry per word that come and go.
// Handed out one 4 KB page at a time, that heap costs more in page faults
// than the output costs to build. So the heap is
// grown once to the size the file will need, offered to the kernel for
// transparent huge pages, and kept (no trimming, no separate mappings for
// large blocks). Only speed depends on this; where a step is refused, the program runs as it would without it.
// Sanitizer builds bring their own allocator and are left alone.
void PrepareHeap(std::uintmax_t hexBytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
  constexpr std::uintmax_t kMin = 8u << 20, kMax = 1u << 30;
  const auto want = static_cast<std::size_t>(std::clamp<std::uintmax_t>(hexBytes * 40, kMin, kMax));
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_TOP_PAD, 16 << 20);
  void* block = std::malloc(want);
  if (!block) return;
  constexpr std::uintptr_t kHugePage = 2u << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const auto from = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = (begin + want) & ~(kHugePage - 1);
  if (to <= from) {
    std::free(block);
    return;
  }
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(block);  // back to the heap's free top, where the listing is built
  // The heap's start moves from run to run; up to the first huge page the
  // blocks would lie on small pages (up to 2 MB of them, faulted in one by
  // one). That stretch is kept taken and never touched, so the blocks made
  // from here on start on the huge pages (volatile: a block never read would
  // otherwise not be asked for at all).
  [[maybe_unused]] static void* volatile beforeHugePages = nullptr;
  if (from - begin > 64) beforeHugePages = std::malloc(from - begin);
#else
  (void)hexBytes;
#endif
}

// Says so when the project was made for another image; the run goes on.
void WarnOfOtherImage(const Disassembler& dis, const fs::path& projectPath) {
  const auto& made = dis.project().identity;
  if (!made) return;
  const tolvane::ImageIdentity now = tolvane::IdentityOf(dis.image());
  if (*made == now) return;
  std::cerr << projectPath.string() << ": warning: made for another image (" << made->size << " bytes, SHA-256 "
            << made->sha256.substr(0, 16) << "...; this one " << now.size << " bytes, " << now.sha256.substr(0, 16)
            << "...); its names and marks are used all the same\n";
}

// Checks the project's names against the device's, takes in a label file
// and writes one, as the options ask; then hands the project to `dis`.
int UseProject(Disassembler& dis, tolvane::Project project, const fs::path& projectPath, const Options& o) {
  // No project and no label file to take in: nothing to check or name.
  if (project.Empty() && o.importUlist.empty() && o.exportUlist.empty()) return 0;
  const tolvane::ReservedNames reserved =
      tolvane::ReservedNamesFor(dis.sfrTable(), dis.deviceSelected() ? &dis.deviceData() : nullptr);
  try {
    tolvane::CheckReservedNames(project, reserved, projectPath.string());
  } catch (const std::exception& e) {
    Report(projectPath.string(), e);
    return 1;
  }
  if (!o.importUlist.empty()) {
    try {
      tolvane::ImportUlist(project, tolvane::ReadTextLines(o.importUlist), &reserved);
    } catch (const std::exception& e) {
      Report(o.importUlist, e);
      return 1;
    }
  }
  if (!o.exportUlist.empty()) {
    try {
      tolvane::WriteLinesAtomic(o.exportUlist, tolvane::FormatUlist(project), "\n");
    } catch (const std::exception& e) {
      Report(o.exportUlist, e);
      return 1;
    }
  }
  dis.SetProject(std::move(project));
  return 0;
}

// After an import: the project file is written, with the identity of the
// image when it had none.
int SaveImported(Disassembler& dis, const fs::path& projectPath) {
  tolvane::Project project = dis.project();
  if (!project.identity) project.identity = tolvane::IdentityOf(dis.image());
  try {
    tolvane::WriteProject(projectPath, project);
  } catch (const std::exception& e) {
    Report(projectPath.string(), e);
    return 1;
  }
  dis.SetProject(std::move(project));
  return 0;
}

// Loads the image alone (no listing, no word list) and warns of its lines'
// faults and of a project made for another image.
int LoadImage(Disassembler& dis, const Options& o, const fs::path& projectPath) {
  try {
    Disassembler::LoadOptions load;
    load.keepHexLines = false;
    load.makeWordList = false;
    load.buildListing = false;
    load.makeItems = false;
    dis.LoadHexFile(o.hexFile, load);
    WarnOf(o.hexFile, dis.warnings());
  } catch (const std::exception& e) {
    Report(o.hexFile, e);
    return 1;
  }
  WarnOfOtherImage(dis, projectPath);
  return 0;
}

// The instruction set the options ask for.
tolvane::InstructionSetChoice SetChoice(const Options& o) {
  if (o.extended) return tolvane::InstructionSetChoice::kExtended;
  if (o.standard) return tolvane::InstructionSetChoice::kStandard;
  return tolvane::InstructionSetChoice::kAuto;
}

// Reads and analyses the HEX file for an output made from the analysis, with
// the project (a label file taken in first, when asked); 0, or the status
// when the file cannot be read (said on standard error).
int LoadForAnalysis(Disassembler& dis, const Options& o, const fs::path& projectPath) {
  if (const int status = LoadImage(dis, o, projectPath)) return status;
  if (!o.importUlist.empty())
    if (const int status = SaveImported(dis, projectPath)) return status;
  try {
    dis.Analyze();
  } catch (const std::exception& e) {
    Report(o.hexFile, e);
    return 1;
  }
  return 0;
}

// Writes the lines `write` makes (a block at a time, so a large output is
// never held whole) to standard output, or to target through a temporary
// file that replaces it once all is written, each line followed by lineEnd;
// false when a write failed. What `write` throws is said, for a target, under
// the name `maker` (the target's own when empty), and leaves the target as
// it was; for standard output it is thrown on.
bool WriteOutput(const fs::path& target, const char* what,
                 const std::function<void(const tolvane::LineBlockSink&)>& write, std::string_view lineEnd = "\n",
                 const std::string& maker = {}) {
  if (target.empty()) {
    bool written = true;
    write([&](const tolvane::TextLines& block) { written = written && PrintLines(block, what); });
    return written;
  }
  bool made = true;
  try {
    tolvane::WriteLineBlocksAtomic(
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

// Warns of the project's names that no line of the source starts at.
void WarnOfUnplacedNames(const tolvane::Project& project, const std::vector<std::uint32_t>& unplaced,
                         const fs::path& projectPath) {
  for (const std::uint32_t a : unplaced) {
    const tolvane::NameKind kind =
        project.NameAt(tolvane::NameKind::kCode, a) ? tolvane::NameKind::kCode : tolvane::NameKind::kData;
    const std::string table = std::string("names.") + tolvane::NameKindKey(kind);
    char at[16];
    std::snprintf(at, sizeof at, "0x%06X", static_cast<unsigned>(a));
    std::cerr << projectPath.string();
    if (const std::size_t line = project.LineOf(table, a)) std::cerr << ':' << line;
    std::cerr << ": warning: " << table << ' ' << at << " = \"" << *project.NameAt(kind, a)
              << "\": no line of the source starts there (inside an instruction, or not in the image); "
                 "the name is not used\n";
  }
}

// Writes the source of the HEX file to standard output or to target, with
// the device `dis` has read.
int RunSource(Disassembler& dis, const Options& o, const fs::path& target, const fs::path& projectPath) {
  if (const int status = LoadForAnalysis(dis, o, projectPath)) return status;
  const std::string name = fs::path(o.hexFile).filename().string();
  tolvane::SourceSummary summary;
  const bool written = WriteOutput(
      target, "the source", [&](const tolvane::LineBlockSink& emit) { dis.WriteSourceLines(name, emit, &summary); });
  WarnOfUnplacedNames(dis.project(), summary.unplacedNames, projectPath);
  if (summary.bytesLeftOut > 0) {
    char from[16];
    std::snprintf(from, sizeof from, "0x%08X", static_cast<unsigned>(summary.firstLeftOut));
    std::cerr << o.hexFile << ": " << summary.bytesLeftOut << " bytes from " << from
              << " up are left out of the source: gpasm writes no byte there\n";
  }
  return written ? 0 : 1;
}

// Writes the analysis of the HEX file as JSON to standard output or to target.
int RunJson(Disassembler& dis, const Options& o, const fs::path& target, const fs::path& projectPath) {
  if (const int status = LoadForAnalysis(dis, o, projectPath)) return status;
  const std::string name = fs::path(o.hexFile).filename().string();
  const bool written = WriteOutput(target, "the JSON document",
                                   [&](const tolvane::LineBlockSink& emit) { dis.WriteJsonLines(name, emit); });
  return written ? 0 : 1;
}

int Run(int argc, char** argv) {
  Options o;
  if (const auto status = ParseOptions(argc, argv, o)) return *status;
  HoldClosedStdout();
  // A file size limit makes a write fail with a message, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);

  o.incDir = tolvane::WithSeparator(o.incDir.empty() ? tolvane::DefaultIncDir() : o.incDir);
  if (o.listDevices) {
    if (!IncDirUsable(o.incDir)) return 1;
    if (!PrintLines(tolvane::ListDevices(o.incDir), "the device list")) return 1;
    if (o.hexFile.empty()) return 0;
  }
  if (o.hexFile.empty()) return UsageError("no HEX file given");
  // Before the first large blocks: the include file's tables, the project's,
  // the image's.
  {
    std::error_code ec;
    const auto size = fs::file_size(o.hexFile, ec);
    if (!ec) PrepareHeap(size);
  }

  const fs::path target = OutputTarget(o);
  if (!target.empty() && SameFile(target, o.hexFile)) {
    std::cerr << target.string() << ": is the HEX file being listed; it is not overwritten\n";
    return kUsageStatus;
  }

  // The reader's project: the file beside the image unless told otherwise;
  // its device and instruction set where the options name none.
  tolvane::Project project;
  fs::path projectPath;
  if (!o.noProject) {
    projectPath = o.projectFile.empty() ? tolvane::ProjectPath(o.hexFile) : fs::path(o.projectFile);
    try {
      project = tolvane::ReadProject(projectPath);
    } catch (const std::exception& e) {
      Report(projectPath.string(), e);
      return 1;
    }
    if (o.device.empty()) o.device = project.device;
    if (!o.extended && !o.standard && project.extended) (*project.extended ? o.extended : o.standard) = true;
  }

  Disassembler dis;
  dis.SetKeepLineTable(false);  // only a reader of the window moves between the panes
  dis.SetInstructionSet(SetChoice(o));
  if (!o.device.empty()) {
    if (const int status = SelectDevice(dis, o)) return status;
    // The listing or source of a set the device lacks would be wrong (and
    // gpasm -y refuses the source for such a part).
    if (o.extended && !dis.deviceData().offersXinst) {
      std::cerr << kProgram << ": --extended: the PIC" << tolvane::UpperCase(o.device)
                << " has no extended instruction set (its include file "
                << tolvane::IncFilePath(o.incDir, o.device).filename().string() << " offers no XINST setting)\n";
      return kUsageStatus;
    }
  }
  if (const int status = UseProject(dis, std::move(project), projectPath, o)) return status;
  // A label file taken in or written, and nothing else asked for: done.
  if ((!o.importUlist.empty() || !o.exportUlist.empty()) && !o.source && !o.json && !o.words && target.empty()) {
    if (o.importUlist.empty()) return 0;
    if (const int status = LoadImage(dis, o, projectPath)) return status;
    return SaveImported(dis, projectPath);
  }
  if (o.source) return RunSource(dis, o, target, projectPath);
  if (o.json) return RunJson(dis, o, target, projectPath);

  try {
    // Unlike the window, the command line never shows the HEX lines again.
    Disassembler::LoadOptions load;
    load.keepHexLines = false;
    load.makeWordList = o.words;
    load.buildListing = false;
    dis.LoadHexFile(o.hexFile, load);
  } catch (const std::exception& e) {
    Report(o.hexFile, e);
    return 1;
  }
  WarnOf(o.hexFile, dis.warnings());
  WarnOfOtherImage(dis, projectPath);
  if (!o.importUlist.empty())
    if (const int status = SaveImported(dis, projectPath)) return status;

  if (o.words) {
    const auto& lines = dis.words().items;
    if (target.empty()) return PrintLines(lines, "the word list") ? 0 : 1;
    try {
      Disassembler::SaveListing(target, lines);
    } catch (const std::exception& e) {
      Report(target.string(), e);
      return 1;
    }
    return 0;
  }
  // The listing goes out a block at a time as it is written (CR LF line ends
  // in a file), so it is never held whole.
  try {
    const bool written = WriteOutput(
        target, "the listing", [&](const tolvane::LineBlockSink& emit) { dis.WriteListing(emit); }, "\r\n", o.hexFile);
    return written ? 0 : 1;
  } catch (const std::exception& e) {
    Report(o.hexFile, e);
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": out of memory: there is not enough memory to list this file\n";
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << e.what() << '\n';
  }
  return 1;
}
