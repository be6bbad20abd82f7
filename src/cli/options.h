#pragma once
// The command line's options. Outputs, imports and exports are rows of
// tables (options.cpp): a new one is a row there and its function in the
// core.
#include <optional>
#include <string>
#include <vector>

#include "device/instruction_set.h"
#include "session/outputs.h"

namespace tolvane::cli {

// A file of another tool read into the project, or the project written as one.
enum class ImportKind : std::uint8_t { kUlist };
enum class ExportKind : std::uint8_t { kUlist };

struct Options {
  std::string hexFile, outFile, device, incDir;
  OutputKind output = OutputKind::kListing;  // what goes to standard output, -o or --save
  bool outputAsked = false;                  // an output option named it
  bool save = false, listDevices = false;
  bool extended = false, standard = false;
  std::string projectFile;
  bool noProject = false;
  struct File {
    int kind;  // an ImportKind or ExportKind
    std::string path;
  };
  std::vector<File> imports, exports;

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
