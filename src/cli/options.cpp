#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <array>

#include "cli/terminal_output.h"
#include "project/ulist.h"
#include "session/dot_output.h"
#include "version.h"

namespace tolvane::cli {

namespace {

// The outputs that take the place of the listing, one option each; no two
// of them go together. An option with a value (the row's check says what
// is one: nothing, or why not) hands it on to the output's writer.
struct OutputOption {
  OutputKind kind;
  const char* flag;
  const char* help;
  bool (*check)(const std::string& value, std::string* problem) = nullptr;  // null: a flag
};

bool CheckDot(const std::string& value, std::string* problem) { return ParseDotRequest(value, problem).has_value(); }

constexpr std::array<OutputOption, 4> kOutputOptions{{
    {OutputKind::kWords, "--words",
     "print the word list instead of the listing (--save writes it to FILE.hex.words.txt)"},
    {OutputKind::kSource, "--source",
     "write gpasm source that assembles back to the same image instead (LF line ends; --save writes "
     "FILE.hex.disasm.asm)"},
    {OutputKind::kJson, "--json",
     "write the analysis as JSON instead (code and data regions, instructions, labels, references, registers, "
     "routines, tables; LF line ends; --save writes FILE.hex.analysis.json)"},
    {OutputKind::kDot, "--dot",
     "write a graph as Graphviz DOT instead: 'calls' (the routines and their calls; --save writes "
     "FILE.hex.calls.dot) or 'cfg:ADDRESS' (the control-flow graph of the routine holding ADDRESS: 0x1234, $1234 "
     "or a label's name; --save writes FILE.hex.cfg-001234.dot, or FILE.hex.cfg-NAME.dot); LF line ends",
     CheckDot},
}};

// Files of other tools: read into the project (and the project saved), or
// the project written as one.
TextLines UlistOf(const Session& session) { return FormatUlist(session.project()); }

constexpr std::array<ImportRow, 1> kImports{{
    {"--import-ulist", "add the names of a gpdasm label file (.ulist) to the project and save the project file",
     ImportUlist},
}};
constexpr std::array<ExportRow, 1> kExports{{
    {"--export-ulist", "write the project's names as a gpdasm label file (gpdasm -k)", false, UlistOf, "\n"},
}};

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
  CLI::App app{"Disassembles a PIC18F Intel HEX file into an assembler listing."};
  app.name(kProgram);
  app.set_version_flag("--version", std::string(kProgram) + " " + kVersion, "print the version and exit");
  app.add_option("FILE.hex", o.hexFile, "Intel HEX file to list");
  std::vector<CLI::Option*> outputs;
  std::array<bool, kOutputOptions.size()> asked{};
  std::array<std::string, kOutputOptions.size()> values;
  for (std::size_t i = 0; i < kOutputOptions.size(); ++i) {
    const OutputOption& row = kOutputOptions[i];
    CLI::Option* option = row.check ? app.add_option(row.flag, values[i], row.help)->type_name("GRAPH")
                                    : app.add_flag(row.flag, asked[i], row.help);
    for (CLI::Option* other : outputs) option->excludes(other);
    outputs.push_back(option);
  }
  auto* output = app.add_option("-o,--output", o.outFile, "write the listing to this file (CR LF line ends)");
  auto* save = app.add_flag("--save", o.save, "write the listing to FILE.hex.disasm.txt");
  output->excludes(save);
  auto* device = app.add_option("--device", o.device, "device name as --list-devices shows it, e.g. 18F452");
  auto* incDir = app.add_option("--inc-dir", o.incDir,
                                "folder of the p18*.inc include files "
                                "(default: gputils' header folder)");
  app.add_flag("--list-devices", o.listDevices, "print the devices found in the include folder");
  auto* ext = app.add_flag("--extended", o.extended,
                           "decode the extended instruction set (for --source: gpasm -y); default: "
                           "with --device, as the image's XINST configuration bit says");
  auto* std = app.add_flag("--standard", o.standard, "decode the standard instruction set");
  ext->excludes(std);
  auto* project = app.add_option("--project", o.projectFile,
                                 "read the reader's names, comments and marks from this project file "
                                 "(default: FILE.hex.tolvane when there is one)");
  auto* noProject = app.add_flag("--no-project", o.noProject, "read no project file");
  project->excludes(noProject);
  std::vector<CLI::Option*> checked = {output, device, incDir, project};
  std::array<std::string, kImports.size()> imports;
  for (std::size_t i = 0; i < kImports.size(); ++i) {
    CLI::Option* option = app.add_option(kImports[i].flag, imports[i], kImports[i].help);
    option->excludes(noProject);
    checked.push_back(option);
  }
  std::array<std::string, kExports.size()> exports;
  for (std::size_t i = 0; i < kExports.size(); ++i)
    checked.push_back(app.add_option(kExports[i].flag, exports[i], kExports[i].help));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  for (const auto* opt : checked) {
    if (opt->count() > 0 && opt->as<std::string>().empty()) return UsageError(opt->get_name() + ": the value is empty");
  }
  // "-o=x" is the short option with the value "=x": almost surely not the name meant.
  if (output->count() > 0 && o.outFile.front() == '=')
    return UsageError("-o" + o.outFile +
                      ": write -o FILE or --output=FILE "
                      "(a name starting with '=' can be given as ./" +
                      o.outFile + ")");
  for (std::size_t i = 0; i < kOutputOptions.size(); ++i) {
    if (kOutputOptions[i].check && outputs[i]->count() > 0) {
      std::string problem;
      if (!kOutputOptions[i].check(values[i], &problem))
        return UsageError(std::string(kOutputOptions[i].flag) + " " + problem);
      o.outputValue = values[i];
      asked[i] = true;
    }
    if (asked[i]) {
      o.output = kOutputOptions[i].kind;
      o.outputAsked = true;
    }
  }
  for (std::size_t i = 0; i < kImports.size(); ++i)
    if (!imports[i].empty()) o.imports.push_back({&kImports[i], imports[i]});
  for (std::size_t i = 0; i < kExports.size(); ++i)
    if (!exports[i].empty()) o.exports.push_back({&kExports[i], exports[i]});
  return std::nullopt;
}

}  // namespace tolvane::cli
