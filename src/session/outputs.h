#pragma once
// What a session writes: one row per output (its name, the file it is saved
// to beside the HEX file, its line ends), and the outputs as free functions
// over the session. A new output is a row here, its printer in src/output,
// and a row in the command line's option table.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "names/labels.h"
#include "output/source/source_printer.h"
#include "session/session.h"
#include "text/text_lines.h"

namespace tolvane {

enum class OutputKind : std::uint8_t { kListing, kWords, kSource, kJson, kDot };

struct OutputNotes;
class Session;

struct OutputFormat {
  // Writes the output a block of lines at a time (see WriteOutput); `value`
  // is the output's option value (of --dot: which graph), empty for others.
  using Writer = void (*)(const Session& session, const std::string& fileName, const LineBlockSink& emit,
                          OutputNotes* notes, std::string_view value);
  // Of an output whose file's name depends on its value: the suffix for it.
  using Suffixer = std::string (*)(std::string_view value);
  OutputKind kind;
  std::string_view name;     // "listing": for options and messages ("cannot write the listing")
  std::string_view what;     // "the listing"
  std::string_view suffix;   // what the HEX file's name gets for the file it is saved to
  std::string_view lineEnd;  // "\r\n" (the listing's and the word list's) or "\n"
  bool fromAnalysis;         // made from the analysis (run first), not from the image's items
  Writer write;
  Suffixer suffixOf = nullptr;  // null: `suffix`, whatever the value
};

// Every output, the listing first.
std::span<const OutputFormat> OutputFormats();
const OutputFormat& FormatOf(OutputKind kind);
// The file an output is saved to: the HEX file's name + the format's suffix
// (for its value, where it has one).
std::filesystem::path SavePath(const std::filesystem::path& hexFile, OutputKind kind, std::string_view value = {});

// What writing an output found that the user should hear of.
struct OutputNotes {
  SourceSummary source;  // the source: what it could not carry
};

// Writes the output a block of lines at a time (no line ends). The listing
// and the word list are made from the image's items (the session's load must
// have made them), the source, the JSON document and the graphs from the
// analysis (Analyze must have run). fileName is the HEX file's name for
// headings; `value` the output's option value (see OutputFormat::Writer).
void WriteOutput(const Session& session, OutputKind kind, const std::string& fileName, const LineBlockSink& emit,
                 OutputNotes* notes = nullptr, std::string_view value = {});

// The listing, handed out a block at a time and kept nowhere; gives what
// else the listing found (its call list and counts).
ListingResult WriteListing(const Session& session, const LineBlockSink& emit);
// The image as gpasm source (see source_printer.h); summary, when given,
// says what it left out; refs, when given, gets what each line gives back.
void WriteSource(const Session& session, const std::string& fileName, const LineBlockSink& emit,
                 SourceSummary* summary = nullptr, std::vector<SourceLineRef>* refs = nullptr);
TextLines SourceLines(const Session& session, const std::string& fileName, SourceSummary* summary = nullptr,
                      std::vector<SourceLineRef>* refs = nullptr);
// After the reader's code or data name of `address` changed, with `labels`
// naming it anew (Labels::Rename): the lines of a source made before (with
// `refs`) that carry the name, written again (see RenamedLabelLines).
std::vector<SourceLineEdit> RenamedSourceLines(const Session& session, const Labels& labels,
                                               const std::vector<SourceLineRef>& refs, std::uint32_t address);
// The analysis as a JSON document (see json_printer.h).
void WriteJson(const Session& session, const std::string& fileName, const LineBlockSink& emit);
// The labels of the program, named by the reader's project where it names them.
Labels CollectLabels(const Session& session);

// Writes lines, each followed by CR LF, through a temporary file.
void SaveLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
void SaveLines(const std::filesystem::path& path, const TextLines& lines);

}  // namespace tolvane
