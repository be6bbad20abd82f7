#include "session/session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "device/discovery.h"
#include "text/convert.h"
#include "text/textfile.h"

namespace tolvane {

namespace {

// "N bytes, SHA-256 0123456789abcdef...; this one M bytes, ..." of a project
// made for another image.
std::string OtherImageNote(const ImageIdentity& made, const ImageIdentity& now) {
  return "made for another image (" + std::to_string(made.size) + " bytes, SHA-256 " + made.sha256.substr(0, 16) +
         "...; this one " + std::to_string(now.size) + " bytes, " + now.sha256.substr(0, 16) + "...)";
}

}  // namespace

void Session::SelectDevice(const std::string& incPath, const std::string& device) {
  SetDevice(DeviceSelection::Read(incPath, device));
}

void Session::SelectDeviceFromLines(const std::string& device, const TextLines& incLines) {
  SetDevice(DeviceSelection::FromLines(device, incLines));
}

void Session::SetDevice(DeviceSelection device) {
  device_ = std::move(device);
  reserved_ = ReservedNamesFor(device_.sfr(), device_.dataIfChosen());
}

// --- opening ---

OpenReport Session::Open(const std::filesystem::path& hexFile, const OpenOptions& options) {
  OpenReport report = OpenProject(hexFile, options);
  OpenImage(hexFile, LoadOptions{}, report);
  return report;
}

OpenReport Session::OpenProject(const std::filesystem::path& hexFile, const OpenOptions& options) {
  OpenReport report;
  ReadProjectFor(hexFile, options, report);
  ChooseDeviceFor(options);
  InstructionSetChoice set = options.set;
  const bool setOfProject = set == InstructionSetChoice::kAuto && project_.extended;
  if (setOfProject) set = *project_.extended ? InstructionSetChoice::kExtended : InstructionSetChoice::kStandard;
  // The listing or source of a set the device lacks would be wrong (and
  // gpasm -y refuses the source for such a part).
  if (options.strictInstructionSet && set == InstructionSetChoice::kExtended && device_.chosen() &&
      !device_.data().offersXinst) {
    const std::string why =
        "the PIC" + UpperCase(device_.name()) + " has no extended instruction set (its include file " +
        IncFilePath(device_.folder(), device_.name()).filename().string() + " offers no XINST setting)";
    // Asked for on the command line it is a mistake in the command; asked
    // for by the project, a fault of that file.
    if (!setOfProject) throw OpenError(OpenError::Kind::kNoExtendedSet, {}, why);
    throw OpenError(OpenError::Kind::kProject, report.projectPath, "instruction_set = \"extended\": " + why,
                    project_.LineOf("instruction_set", 0));
  }
  instructionSet_ = set;
  // A project's names are checked against the device's symbols.
  if (!report.projectPath.empty()) {
    try {
      CheckReservedNames(project_, reserved_, report.projectPath.string());
    } catch (const InputError& e) {
      if (options.projectRequired) throw OpenError(OpenError::Kind::kProject, report.projectPath, e.what(), e.line());
      report.projectRefusal =
          report.projectPath.string() + (e.line() > 0 ? ":" + std::to_string(e.line()) : "") + ": " + e.what();
      project_ = {};
    }
  }
  return report;
}

void Session::ReadProjectFor(const std::filesystem::path& hexFile, const OpenOptions& options, OpenReport& report) {
  project_ = {};
  if (options.project == OpenOptions::ProjectFrom::kNone) return;
  const bool named = options.project == OpenOptions::ProjectFrom::kFile;
  report.projectPath = named ? options.projectFile : ProjectPath(hexFile);
  std::error_code ec;
  // A project named on purpose must be there; the one beside the image may not be.
  if (named && !options.projectMayBeNew && !std::filesystem::exists(report.projectPath, ec))
    throw OpenError(OpenError::Kind::kProject, report.projectPath, "no such project file");
  try {
    project_ = ReadProject(report.projectPath);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    const auto* input = dynamic_cast<const InputError*>(&e);
    const std::size_t line = input ? input->line() : 0;
    if (options.projectRequired) throw OpenError(OpenError::Kind::kProject, report.projectPath, e.what(), line);
    report.projectRefusal =
        report.projectPath.string() + (line > 0 ? ":" + std::to_string(line) : "") + ": " + e.what();
    project_ = {};
  }
}

void Session::ChooseDeviceFor(const OpenOptions& options) {
  std::string name = options.device;
  if (name.empty() && options.deviceFromProject) name = project_.device;
  if (name.empty()) {
    if (options.deviceFromProject) SetDevice({});
    return;
  }
  if (device_.chosen() && device_.name() == name && device_.folder() == options.incDir) return;
  std::error_code folderError;
  if (options.incDir.empty() || !std::filesystem::is_directory(options.incDir, folderError))
    throw OpenError(OpenError::Kind::kIncludeFile, options.incDir.empty() ? "(no include folder)" : options.incDir,
                    "include folder not found; name one with --inc-dir");
  const auto incFile = IncFilePath(options.incDir, name);
  std::error_code ec;
  if (!std::filesystem::exists(incFile, ec))
    throw OpenError(OpenError::Kind::kUnknownDevice, incFile, "unknown device '" + name + "'");
  try {
    SelectDevice(options.incDir, name);
  } catch (const InputError& e) {
    throw OpenError(OpenError::Kind::kIncludeFile, incFile, e.what(), e.line());
  } catch (const std::exception& e) {
    throw OpenError(OpenError::Kind::kIncludeFile, incFile, e.what());
  }
}

void Session::OpenImage(const std::filesystem::path& hexFile, const LoadOptions& load, OpenReport& report) {
  try {
    LoadHexFile(hexFile, load);
  } catch (const InputError& e) {
    throw OpenError(OpenError::Kind::kHexFile, hexFile, e.what(), e.line());
  }
  NoteIdentity(report);
}

void Session::OpenLines(TextLines lines, const LoadOptions& load, OpenReport& report) {
  LoadHexLines(std::move(lines), load);
  NoteIdentity(report);
}

void Session::NoteIdentity(OpenReport& report) const {
  if (const auto& made = project_.identity) {
    const ImageIdentity now = IdentityOf(image_);
    report.otherImage = *made != now;
    if (report.otherImage) report.otherImageNote = OtherImageNote(*made, now);
  }
}

// --- the file ---

void Session::ClearFile(FilePart from) {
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

void Session::LoadHexFile(const std::filesystem::path& fileName, const LoadOptions& options) {
  ClearFile(FilePart::HexLines);  // a file that cannot be read leaves none of the last one's lists
  LoadHexLines(ReadTextLines(fileName), options);
}

void Session::LoadHexLines(TextLines lines, const LoadOptions& options) {
  ClearFile(FilePart::HexLines);
  hexLines_ = std::move(lines);
  ReadImage(options.makeItems || options.makeWordList || options.buildListing, options.makeWordList);
  if (!options.keepHexLines) hexLines_.release();
  DecideInstructionSet();
  if (options.buildListing) BuildListing();
}

void Session::ReadImage(bool makeItems, bool makeWordList) {
  ClearFile(FilePart::Words);
  image_ = MemoryImage::FromHexLines(hexLines_);
  if (makeItems) items_ = ItemsOf(image_);
  if (makeWordList) wordList_ = MakeWordList(image_, items_);
}

void Session::DecideInstructionSet() {
  usedSet_ = tolvane::DecideInstructionSet(instructionSet_, device_.dataIfChosen(),
                                           [&](std::uint32_t a) { return image_.At(a); });
}

// --- the listing ---

ListingInput Session::ListingSource() const {
  return {image_, items_, device_.sfr(), device_.dataIfChosen(), device_.name(), usedSet_, project_};
}

void Session::BuildListing() {
  ClearFile(FilePart::Listing);
  DecideInstructionSet();
  const std::size_t count = items_.size();
  // One line for most words, room for label lines, the header and the
  // closing line; a dump line of a data view, the longest kind, has 62
  // characters. What is reserved and not written takes no memory.
  listing_.reserve(count + count / 4 + 32, count * 64 + 4096);
  if (keepLineRefs_) lineRefs_.reserve(count + count / 4 + 32);
  ListingResult result = ListImage(ListingSource(), listing_, keepLineRefs_ ? &lineRefs_ : nullptr, nullptr);
  calls_ = std::move(result.calls);
  summary_ = result.summary;
}

std::optional<std::size_t> Session::LabelLineRow(std::uint32_t address) const {
  for (std::size_t row = 0; row < lineRefs_.size(); ++row)
    if (lineRefs_[row].kind == LineKind::kLabel && lineRefs_[row].address == static_cast<std::int32_t>(address))
      return row;
  return std::nullopt;
}

void Session::RelabelListingLine(std::size_t row) {
  const std::int64_t address = lineRefs_.at(row).address;
  // Only the first entry of a target places its label (see PlaceLabels).
  const auto entry = std::lower_bound(calls_.begin(), calls_.end(), address,
                                      [](const CallEntry& e, std::int64_t t) { return e.target < t; });
  if (lineRefs_[row].kind != LineKind::kLabel || entry == calls_.end() || entry->target != address) return;
  char line[kNamedLabelLineRoom];
  const std::string_view text(line, static_cast<std::size_t>(PutNamedLabelLine(line, *entry, project_) - line));
  listing_.replace_lines({static_cast<std::uint32_t>(row)}, std::array{text});
}

// --- the analysis ---

void Session::Analyze(const AnalysisHints& hints) {
  DecideInstructionSet();
  AnalysisOptions options;
  options.decode.extended = usedSet_.extended;
  options.sfr = &device_.sfr();
  options.deviceSelected = device_.chosen();
  options.hints = hints;
  analysis_ = Analysis::Run(image_, options);
  analyzed_ = true;
}

// --- handing over ---

Session::FileLists Session::TakeLists() {
  FileLists lists{std::move(listing_), std::move(hexLines_), std::move(wordList_)};
  ClearFile(FilePart::HexLines);
  return lists;
}

void Session::DropDecoded() { ClearFile(FilePart::Words); }

}  // namespace tolvane
