#include "session/outputs.h"

#include <array>
#include <stdexcept>

#include "output/json/json_printer.h"
#include "session/dot_output.h"
#include "text/errors.h"
#include "text/textfile.h"

namespace tolvane {

namespace {

SourceOptions SourceOptionsOf(const Session& session, const std::string& fileName) {
  SourceOptions options;
  options.decode.extended = session.usedInstructionSet().extended;
  options.fileName = fileName;
  options.setReason = session.usedInstructionSet().reason;
  options.project = &session.project();
  return options;
}

SourceDevice SourceDeviceOf(const Session& session) {
  if (!session.deviceSelected()) return {};
  return {session.deviceName(), &session.sfrTable(), &session.deviceData()};
}

// The outputs made from the analysis are made after it.
void RequireAnalysis(const Session& session) {
  if (!session.analyzed()) throw std::logic_error("the outputs of the analysis need Session::Analyze first");
}

void WriteListingRow(const Session& session, const std::string&, const LineBlockSink& emit, OutputNotes*,
                     std::string_view) {
  WriteListing(session, emit);
}
void WriteWordsRow(const Session& session, const std::string&, const LineBlockSink& emit, OutputNotes*,
                   std::string_view) {
  emit(session.words().items);
}
void WriteSourceRow(const Session& session, const std::string& fileName, const LineBlockSink& emit, OutputNotes* notes,
                    std::string_view) {
  WriteSource(session, fileName, emit, notes ? &notes->source : nullptr);
}
void WriteJsonRow(const Session& session, const std::string& fileName, const LineBlockSink& emit, OutputNotes*,
                  std::string_view) {
  WriteJson(session, fileName, emit);
}

// The request the command line checked (ParseDotRequest); a value that is
// none is refused here too.
DotRequest DotRequestOf(std::string_view value) {
  std::string problem;
  const auto request = ParseDotRequest(value, &problem);
  if (!request) throw InputError("--dot " + problem);
  return *request;
}
void WriteDotRow(const Session& session, const std::string& fileName, const LineBlockSink& emit, OutputNotes*,
                 std::string_view value) {
  RequireAnalysis(session);
  // Made whole before the first line goes out: a graph refused writes nothing.
  TextLines lines;
  for (const std::string& line : DotLines(session, DotRequestOf(value), fileName)) lines.push_back(line);
  emit(lines);
}
std::string DotSuffix(std::string_view value) { return DotSaveSuffix(DotRequestOf(value)); }

// One row an output, in the order of OutputKind.
constexpr std::array<OutputFormat, 5> kFormats{{
    {OutputKind::kListing, "listing", "the listing", ".disasm.txt", "\r\n", false, WriteListingRow},
    {OutputKind::kWords, "words", "the word list", ".words.txt", "\r\n", false, WriteWordsRow},
    // Never a name the user's own source could have.
    {OutputKind::kSource, "source", "the source", ".disasm.asm", "\n", true, WriteSourceRow},
    {OutputKind::kJson, "json", "the JSON document", ".analysis.json", "\n", true, WriteJsonRow},
    {OutputKind::kDot, "dot", "the graph", ".dot", "\n", true, WriteDotRow, DotSuffix},
}};
static_assert([] {
  for (std::size_t i = 0; i < kFormats.size(); ++i)
    if (static_cast<std::size_t>(kFormats[i].kind) != i) return false;
  return true;
}());

}  // namespace

std::span<const OutputFormat> OutputFormats() { return kFormats; }

const OutputFormat& FormatOf(OutputKind kind) { return kFormats[static_cast<std::size_t>(kind)]; }

std::filesystem::path SavePath(const std::filesystem::path& hexFile, OutputKind kind, std::string_view value) {
  const OutputFormat& format = FormatOf(kind);
  return std::filesystem::path(hexFile.string() +
                               (format.suffixOf ? format.suffixOf(value) : std::string(format.suffix)));
}

void WriteOutput(const Session& session, OutputKind kind, const std::string& fileName, const LineBlockSink& emit,
                 OutputNotes* notes, std::string_view value) {
  FormatOf(kind).write(session, fileName, emit, notes, value);
}

ListingResult WriteListing(const Session& session, const LineBlockSink& emit) {
  // The lines go out in blocks of some 60 KB, each written over the last.
  TextLines block;
  block.reserve(4096, 2 * kListingBlockChars);
  ListingResult result = ListImage(session.ListingSource(), block, nullptr, &emit);
  emit(block);
  return result;
}

void WriteSource(const Session& session, const std::string& fileName, const LineBlockSink& emit, SourceSummary* summary,
                 std::vector<SourceLineRef>* refs) {
  RequireAnalysis(session);
  WriteSource(session.image(), session.analysis(), SourceOptionsOf(session, fileName), SourceDeviceOf(session), emit,
              summary, refs);
}

TextLines SourceLines(const Session& session, const std::string& fileName, SourceSummary* summary,
                      std::vector<SourceLineRef>* refs) {
  TextLines lines;
  WriteSource(
      session, fileName,
      [&](const TextLines& block) {
        for (const std::string_view line : block) lines.push_back(line);
      },
      summary, refs);
  return lines;
}

std::vector<SourceLineEdit> RenamedSourceLines(const Session& session, const Labels& labels,
                                               const std::vector<SourceLineRef>& refs, std::uint32_t address) {
  return RenamedLabelLines(session.image(), session.analysis(), SourceOptionsOf(session, {}), SourceDeviceOf(session),
                           labels, refs, address);
}

void WriteJson(const Session& session, const std::string& fileName, const LineBlockSink& emit) {
  RequireAnalysis(session);
  JsonOptions options;
  options.decode.extended = session.usedInstructionSet().extended;
  options.fileName = fileName;
  options.setReason = session.usedInstructionSet().reason;
  options.project = &session.project();
  if (session.deviceSelected()) {
    options.deviceName = session.deviceName();
    options.sfr = &session.sfrTable();
  }
  WriteJson(session.image(), session.analysis(), options, emit);
}

Labels CollectLabels(const Session& session) {
  return Labels::Collect(session.image(), session.analysis(), DecodeOptions{session.usedInstructionSet().extended},
                         &session.project());
}

void SaveLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  WriteTextLinesAtomic(path, lines);
}

void SaveLines(const std::filesystem::path& path, const TextLines& lines) { WriteLinesAtomic(path, lines); }

}  // namespace tolvane
