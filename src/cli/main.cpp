// tolvane-cli: lists a PIC18F Intel HEX file on the command line.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/heap.h"
#include "cli/options.h"
#include "cli/terminal_output.h"
#include "device/discovery.h"
#include "project/ulist.h"
#include "session/outputs.h"
#include "session/session.h"
#include "text/convert.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace fs = std::filesystem;

namespace tolvane::cli {

namespace {

// Whether two names lead to the same file (through links, "..", hard links).
bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
  return SavePath(o.hexFile, o.output, o.outputValue);
}

// Warns of what was wrong with the file's lines: the first few, then how many more.
void WarnOf(const std::string& hexFile, const std::vector<HexWarning>& warnings) {
  // Five, and a count of the rest (all of them when one more would be counted).
  const std::size_t kShown = warnings.size() == 6 ? 6 : 5;
  for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) {
    std::cerr << hexFile;
    if (warnings[i].line > 0) std::cerr << ':' << warnings[i].line;
    std::cerr << ": " << warnings[i].Message() << '\n';
  }
  if (warnings.size() <= kShown) return;
  const bool checksums = std::all_of(warnings.begin() + static_cast<std::ptrdiff_t>(kShown), warnings.end(),
                                     [](const HexWarning& w) { return w.kind == HexWarning::Kind::kChecksum; });
  std::cerr << hexFile << ": " << warnings.size() - kShown
            << (checksums ? " more records with a wrong checksum\n" : " more warnings about the file's lines\n");
}

// Says why the open failed, as the command line says it; gives the status.
int ReportOpenError(const OpenError& e, const Options& o, const Session& session) {
  switch (e.kind()) {
    case OpenError::Kind::kUnknownDevice:
      // A name the folder does not know is a mistake in the command, like an
      // unknown option.
      std::cerr << kProgram << ": unknown device '" << (o.device.empty() ? session.project().device : o.device)
                << "': no include file " << e.file().filename().string() << " in " << o.incDir
                << "; --list-devices lists the devices there\n";
      return kUsageStatus;
    case OpenError::Kind::kNoExtendedSet:
      std::cerr << kProgram << ": --extended: " << e.what() << '\n';
      return kUsageStatus;
    default: Report(e.file().string(), e); return 1;
  }
}

// Takes in the files asked for into the project, which then goes to the session.
int Import(Session& session, const Options& o) {
  Project project = session.project();
  for (const auto& file : o.imports) {
    try {
      file.row->read(project, ReadTextLines(file.path), &session.reservedNames());
    } catch (const std::exception& e) {
      Report(file.path, e);
      return 1;
    }
  }
  session.SetProject(std::move(project));
  return 0;
}

// Writes the exports asked for that need the analysis, or those that do not.
int Export(const Session& session, const Options& o, bool analysed) {
  for (const auto& file : o.exports) {
    if (file.row->needsAnalysis != analysed) continue;
    try {
      WriteLinesAtomic(file.path, file.row->write(session), file.row->lineEnd);
    } catch (const std::exception& e) {
      Report(file.path, e);
      return 1;
    }
  }
  return 0;
}

// After an import: the project file is written, with the identity of the
// image when it had none.
int SaveImported(Session& session, const fs::path& projectPath) {
  Project project = session.project();
  if (!project.identity) project.identity = IdentityOf(session.image());
  try {
    WriteProject(projectPath, project);
  } catch (const std::exception& e) {
    Report(projectPath.string(), e);
    return 1;
  }
  session.SetProject(std::move(project));
  return 0;
}

// Warns of the project's names that no line of the source starts at.
void WarnOfUnplacedNames(const Project& project, const std::vector<std::uint32_t>& unplaced,
                         const fs::path& projectPath) {
  for (const std::uint32_t a : unplaced) {
    const NameKind kind = project.NameAt(NameKind::kCode, a) ? NameKind::kCode : NameKind::kData;
    const std::string table = std::string("names.") + NameKindKey(kind);
    char at[16];
    std::snprintf(at, sizeof at, "0x%06X", static_cast<unsigned>(a));
    std::cerr << projectPath.string();
    if (const std::size_t line = project.LineOf(table, a)) std::cerr << ':' << line;
    std::cerr << ": warning: " << table << ' ' << at << " = \"" << *project.NameAt(kind, a)
              << "\": no line of the source starts there (inside an instruction, or not in the image); "
                 "the name is not used\n";
  }
}

// What the source could not carry.
void WarnOfSourceNotes(const Session& session, const Options& o, const OutputNotes& notes,
                       const fs::path& projectPath) {
  WarnOfUnplacedNames(session.project(), notes.source.unplacedNames, projectPath);
  if (notes.source.bytesLeftOut == 0) return;
  char from[16];
  std::snprintf(from, sizeof from, "0x%08X", static_cast<unsigned>(notes.source.firstLeftOut));
  std::cerr << o.hexFile << ": " << notes.source.bytesLeftOut << " bytes from " << from
            << " up are left out of the source: gpasm writes no byte there\n";
}

// The image as far as the output needs it: the analysis' outputs the image
// alone, the listing its items, the word list their texts too. Unlike the
// window, the command line never shows the HEX lines again.
Session::LoadOptions LoadFor(const OutputFormat& format) {
  Session::LoadOptions load;
  load.keepHexLines = false;
  load.buildListing = false;
  load.makeWordList = format.kind == OutputKind::kWords;
  load.makeItems = !format.fromAnalysis;
  return load;
}

OpenOptions OpenOptionsOf(const Options& o) {
  OpenOptions open;
  open.device = o.device;
  open.deviceFromProject = true;
  open.incDir = o.incDir;
  open.set = o.SetChoice();
  open.project = o.noProject             ? OpenOptions::ProjectFrom::kNone
                 : o.projectFile.empty() ? OpenOptions::ProjectFrom::kBeside
                                         : OpenOptions::ProjectFrom::kFile;
  open.projectFile = o.projectFile;
  // A label file taken in makes the project file named, when there is none yet.
  open.projectMayBeNew = !o.imports.empty();
  return open;
}

int Run(int argc, char** argv) {
  Options o;
  if (const auto status = ParseOptions(argc, argv, o)) return *status;
  HoldClosedStdout();
  // A file size limit makes a write fail with a message, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);

  o.incDir = WithSeparator(o.incDir.empty() ? DefaultIncDir() : o.incDir);
  if (o.listDevices) {
    if (!IncDirUsable(o.incDir)) return 1;
    if (!PrintLines(TextLines(ListDevices(o.incDir)), "the device list")) return 1;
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

  Session session;
  session.SetKeepLineTable(false);  // only a reader of the window moves between the panes
  const OpenOptions open = OpenOptionsOf(o);
  OpenReport report;
  try {
    report = session.OpenProject(o.hexFile, open);
  } catch (const OpenError& e) {
    return ReportOpenError(e, o, session);
  } catch (const std::exception& e) {  // out of memory
    Report(o.projectFile.empty() ? ProjectPath(o.hexFile).string() : o.projectFile, e);
    return 1;
  }
  // The project's names are checked against the device's when a device is used.
  if (const int status = Import(session, o)) return status;
  if (const int status = Export(session, o, false)) return status;

  const OutputFormat& format = FormatOf(o.output);
  // Files taken in or written, and nothing else asked for: done once the
  // project is saved and what needs the analysis is written.
  const bool filesOnly = (!o.imports.empty() || !o.exports.empty()) && !o.outputAsked && target.empty();
  const bool analysedExports =
      std::any_of(o.exports.begin(), o.exports.end(), [](const auto& file) { return file.row->needsAnalysis; });
  if (filesOnly && o.imports.empty() && !analysedExports) return 0;
  try {
    session.OpenImage(o.hexFile, LoadFor(format), report);
  } catch (const OpenError& e) {
    return ReportOpenError(e, o, session);
  } catch (const std::exception& e) {  // out of memory
    Report(o.hexFile, e);
    return 1;
  }
  WarnOf(o.hexFile, session.warnings());
  if (report.otherImage)
    std::cerr << report.projectPath.string() << ": warning: " << report.otherImageNote
              << "; its names and marks are used all the same\n";
  if (!o.imports.empty())
    if (const int status = SaveImported(session, report.projectPath)) return status;
  const std::string name = fs::path(o.hexFile).filename().string();
  OutputNotes notes;
  try {
    if (format.fromAnalysis || analysedExports) session.Analyze();
    if (const int status = Export(session, o, true)) return status;
    if (filesOnly) return 0;
    const bool written = WriteOutput(
        target, format.what,
        [&](const LineBlockSink& emit) {
          tolvane::WriteOutput(session, format.kind, name, emit, &notes, o.outputValue);
        },
        // A graph refused (no routine at the address, too large) is the HEX file's.
        format.lineEnd, format.fromAnalysis && format.kind != OutputKind::kDot ? std::string() : o.hexFile);
    if (format.kind == OutputKind::kSource) WarnOfSourceNotes(session, o, notes, report.projectPath);
    return written ? 0 : 1;
  } catch (const std::exception& e) {
    Report(o.hexFile, e);
    return 1;
  }
}

}  // namespace

}  // namespace tolvane::cli

int main(int argc, char** argv) {
  using tolvane::cli::kProgram;
  try {
    return tolvane::cli::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": out of memory: there is not enough memory to list this file\n";
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << e.what() << '\n';
  }
  return 1;
}
