#pragma once
// The command line's options. Outputs, imports and exports are rows of
// tables (options.cpp): a new one is a row there and its function in the
// core.
#include <optional>
#include <string>
#include <vector>

#include "device/instruction_set.h"
#include "names/reserved_names.h"
#include "project/project.h"
#include "session/outputs.h"

namespace tolvane::cli {

// A file of another tool read into the project (and the project file saved).
struct ImportRow {
  const char* flag;
  const char* help;
  // Adds what the file's lines say to the project; names are checked against `reserved`.
  void (*read)(Project& project, const TextLines& lines, const ReservedNames* reserved);
};

// The project (and, when asked, the analysis) written as a file of another tool.
struct ExportRow {
  const char* flag;
  const char* help;
  bool needsAnalysis;  // written after the analysis; else before the image is read
  TextLines (*write)(const Session& session);
  const char* lineEnd;
};

struct Options {
  std::string hexFile, outFile, device, incDir;
  OutputKind output = OutputKind::kListing;  // what goes to standard output, -o or --save
  bool outputAsked = false;                  // an output option named it
  std::string outputValue;                   // that option's value, where it takes one (--dot calls)
  bool save = false, listDevices = false;
  bool extended = false, standard = false;
  std::string projectFile;
  bool noProject = false;
  template <class Row>
  struct File {
    const Row* row;
    std::string path;
  };
  std::vector<File<ImportRow>> imports;
  std::vector<File<ExportRow>> exports;

  InstructionSetChoice SetChoice() const {
    if (extended) return InstructionSetChoice::kExtended;
    if (standard) return InstructionSetChoice::kStandard;
    return InstructionSetChoice::kAuto;
  }
};

// Parses the command line. Gives the status to exit with when the program
// is done (help shown, usage error), nothing when it goes on.
std::optional<int> ParseOptions(int argc, char** argv, Options& o);

}  // namespace tolvane::cli
