#include "session/disassembler.h"

#include <algorithm>
#include <array>

#include "output/json/json_printer.h"
#include "text/textfile.h"

namespace tolvane {

void Disassembler::ClearFile(FilePart from) {
  switch (from) {
    case FilePart::HexLines: hexLines_.clear(); [[fallthrough]];
    case FilePart::Words:
      image_ = MemoryImage();
      analysis_ = Analysis();
      analyzed_ = false;
      items_.clear();
      wordList_.Clear();
      [[fallthrough]];
    case FilePart::Listing:
      listing_.clear();
      calls_.clear();
      lineRefs_.clear();
      summary_ = {};
  }
}

void Disassembler::LoadHexFile(const std::filesystem::path& fileName, const LoadOptions& options) {
  ClearFile(FilePart::HexLines);  // a file that cannot be read leaves none of the last one's lists
  LoadHexLines(ReadTextLines(fileName), options);
}

void Disassembler::LoadHexLines(TextLines lines, const LoadOptions& options) {
  ClearFile(FilePart::HexLines);
  hexLines_ = std::move(lines);
  ReadImage(options.makeItems || options.makeWordList || options.buildListing, options.makeWordList);
  if (!options.keepHexLines) hexLines_.release();
  if (options.buildListing) BuildListing();
}

void Disassembler::ReadImage(bool makeItems, bool makeWordList) {
  ClearFile(FilePart::Words);
  image_ = MemoryImage::FromHexLines(hexLines_);
  if (makeItems) items_ = ItemsOf(image_);
  if (makeWordList) wordList_ = MakeWordList(image_, items_);
}

void Disassembler::Analyze(const AnalysisHints& hints) {
  if (listing_.empty())
    usedSet_ = DecideInstructionSet(instructionSet_, deviceSelected_ ? &deviceData_ : nullptr,
                                    [&](std::uint32_t a) { return image_.At(a); });
  AnalysisOptions options;
  options.decode.extended = usedSet_.extended;
  options.sfr = &sfr_;
  options.deviceSelected = deviceSelected_;
  options.hints = hints;
  analysis_ = Analysis::Run(image_, options);
  analyzed_ = true;
}

Disassembler::FileLists Disassembler::TakeLists() {
  FileLists lists{std::move(listing_), std::move(hexLines_), std::move(wordList_)};
  ClearFile(FilePart::HexLines);
  return lists;
}

void Disassembler::DropDecoded() { ClearFile(FilePart::Words); }

TextLines Disassembler::SourceLines(const std::string& fileName, SourceSummary* summary,
                                    std::vector<SourceLineRef>* refs) {
  TextLines lines;
  WriteSourceLines(
      fileName,
      [&](const TextLines& block) {
        for (const std::string_view line : block) lines.push_back(line);
      },
      summary, refs);
  return lines;
}

void Disassembler::WriteSourceLines(const std::string& fileName, const LineBlockSink& emit, SourceSummary* summary,
                                    std::vector<SourceLineRef>* refs) {
  if (!analyzed_) Analyze();
  WriteSource(image_, analysis_, SourceOptionsFor(fileName), SourceDeviceUsed(), emit, summary, refs);
}

std::vector<SourceLineEdit> Disassembler::RenamedSourceLines(const Labels& labels,
                                                             const std::vector<SourceLineRef>& refs,
                                                             std::uint32_t address) const {
  return RenamedLabelLines(image_, analysis_, SourceOptionsFor({}), SourceDeviceUsed(), labels, refs, address);
}

SourceOptions Disassembler::SourceOptionsFor(const std::string& fileName) const {
  SourceOptions options;
  options.decode.extended = usedSet_.extended;
  options.fileName = fileName;
  options.setReason = usedSet_.reason;
  options.project = &project_;
  return options;
}

SourceDevice Disassembler::SourceDeviceUsed() const {
  if (!deviceSelected_) return {};
  return {deviceName_, &sfr_, &deviceData_};
}

void Disassembler::WriteJsonLines(const std::string& fileName, const LineBlockSink& emit) {
  if (!analyzed_) Analyze();
  JsonOptions options;
  options.decode.extended = usedSet_.extended;
  options.fileName = fileName;
  options.setReason = usedSet_.reason;
  options.project = &project_;
  if (deviceSelected_) {
    options.deviceName = deviceName_;
    options.sfr = &sfr_;
  }
  WriteJson(image_, analysis_, options, emit);
}

std::filesystem::path Disassembler::JsonPath(const std::filesystem::path& hexFile) {
  return std::filesystem::path(hexFile.string() + ".analysis.json");
}

std::filesystem::path Disassembler::SourcePath(const std::filesystem::path& hexFile) {
  return std::filesystem::path(hexFile.string() + ".disasm.asm");
}

std::filesystem::path Disassembler::ListingPath(const std::filesystem::path& hexFile) {
  return std::filesystem::path(hexFile.string() + ".disasm.txt");
}

void Disassembler::SaveListing(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  WriteTextLinesAtomic(path, lines);
}

void Disassembler::SaveListing(const std::filesystem::path& path, const TextLines& lines) {
  WriteLinesAtomic(path, lines);
}

void Disassembler::BuildListing() {
  ClearFile(FilePart::Listing);
  const std::size_t count = items_.size();
  // One line for most words, room for label lines, the header and the
  // closing line; a dump line of a data view, the longest kind, has 62
  // characters. What is reserved and not written takes no memory.
  listing_.reserve(count + count / 4 + 32, count * 64 + 4096);
  if (keepLineRefs_) lineRefs_.reserve(count + count / 4 + 32);
  ListInto(listing_, keepLineRefs_ ? &lineRefs_ : nullptr, nullptr);
}

void Disassembler::WriteListing(const LineBlockSink& emit) {
  ClearFile(FilePart::Listing);
  // The lines go out in blocks of some 60 KB, each written over the last.
  TextLines block;
  block.reserve(4096, 2 * kListingBlockChars);
  ListInto(block, nullptr, &emit);
  emit(block);
}

void Disassembler::ListInto(TextLines& listing, std::vector<ListingLineRef>* refs, const LineBlockSink* emit) {
  usedSet_ = DecideInstructionSet(instructionSet_, deviceSelected_ ? &deviceData_ : nullptr,
                                  [&](std::uint32_t a) { return image_.At(a); });
  const ListingInput input{image_,      items_,   sfr_,    deviceSelected_ ? &deviceData_ : nullptr,
                           deviceName_, usedSet_, project_};
  ListingResult result = ListImage(input, listing, refs, emit);
  calls_ = std::move(result.calls);
  summary_ = result.summary;
}

std::optional<std::size_t> Disassembler::LabelLineRow(std::uint32_t address) const {
  for (std::size_t row = 0; row < lineRefs_.size(); ++row)
    if (lineRefs_[row].kind == LineKind::kLabel && lineRefs_[row].address == static_cast<std::int32_t>(address))
      return row;
  return std::nullopt;
}

void Disassembler::RelabelListingLine(std::size_t row) {
  const std::int64_t address = lineRefs_.at(row).address;
  // Only the first entry of a target places its label (see PlaceLabels).
  const auto entry = std::lower_bound(calls_.begin(), calls_.end(), address,
                                      [](const CallEntry& e, std::int64_t t) { return e.target < t; });
  if (lineRefs_[row].kind != LineKind::kLabel || entry == calls_.end() || entry->target != address) return;
  char line[kNamedLabelLineRoom];
  const std::string_view text(line, static_cast<std::size_t>(PutNamedLabelLine(line, *entry, project_) - line));
  listing_.replace_lines({static_cast<std::uint32_t>(row)}, std::array{text});
}

}  // namespace tolvane
