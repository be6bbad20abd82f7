#pragma once
// The session: what a front end opens and shows of one HEX file. It holds
// the device, the file's lines, its image and items, the reader's project,
// the listing (for a window that shows it) and the analysis; Open holds the
// rules both front ends follow to open an image with its project. The
// outputs made from it are free functions (session/outputs.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "device/instruction_set.h"
#include "hex/image_items.h"
#include "hex/memory_image.h"
#include "names/reserved_names.h"
#include "output/listing/listing.h"
#include "project/project.h"
#include "session/device_selection.h"
#include "text/errors.h"
#include "text/text_lines.h"

namespace tolvane {

// How an image is opened with its project and its device.
struct OpenOptions {
  // The device to list with. With deviceFromProject an empty name takes the
  // one the project names; without it an empty name keeps the session's.
  std::string device;
  bool deviceFromProject = false;
  std::string incDir;  // the include files' folder, with trailing separator
  // kAuto takes the project's set, else the image's XINST bit decides.
  InstructionSetChoice set = InstructionSetChoice::kAuto;
  enum class ProjectFrom : std::uint8_t { kBeside, kFile, kNone };
  ProjectFrom project = ProjectFrom::kBeside;
  std::filesystem::path projectFile;  // for kFile: it must be there unless projectMayBeNew
  bool projectMayBeNew = false;
  // true: a project that cannot be read, or that names a reserved word,
  // fails the open; false: it is set aside (the project stays empty) and
  // the report says why.
  bool projectRequired = true;
  // true: the extended set asked for (or the project's) on a device that has
  // none fails the open; false: it is used as asked.
  bool strictInstructionSet = true;
};

// What an open found that the user should hear of.
struct OpenReport {
  std::filesystem::path projectPath;  // the project file read or looked for; empty: none
  std::string projectRefusal;         // "FILE:LINE: reason" of a project set aside; empty: none
  bool otherImage = false;            // the project was made for another image
  std::string otherImageNote;         // its size and digest against the image's, in words
};

// Why an open failed. The message is the reason alone; file() names the
// file it is about (and line(), from InputError, its line where known).
class OpenError : public InputError {
 public:
  enum class Kind : std::uint8_t {
    kProject,        // the project file cannot be read, or names a reserved word
    kUnknownDevice,  // no include file of that name in the folder (a usage mistake)
    kIncludeFile,    // the include file cannot be read
    kNoExtendedSet,  // the extended set asked for a device that has none (a usage mistake)
    kHexFile,        // the HEX file cannot be read
  };
  OpenError(Kind kind, std::filesystem::path file, const std::string& message, std::size_t line = 0)
      : InputError(message, line), kind_(kind), file_(std::move(file)) {}
  Kind kind() const { return kind_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  Kind kind_;
  std::filesystem::path file_;
};

class Session {
 public:
  // --- the device ---
  const DeviceSelection& device() const { return device_; }
  const std::string& deviceName() const { return device_.name(); }
  const std::string& includeFolder() const { return device_.folder(); }
  bool deviceSelected() const { return device_.chosen(); }
  const DeviceData& deviceData() const { return device_.data(); }
  const SfrTable& sfrTable() const { return device_.sfr(); }
  // The words a reader's name may not be, with this device.
  const ReservedNames& reservedNames() const { return reserved_; }
  // Chooses the device (see DeviceSelection::Read; throws InputError and
  // then keeps the device it had).
  void SelectDevice(const std::string& incPath, const std::string& device);
  void SelectDeviceFromLines(const std::string& device, const TextLines& incLines);
  void SetDevice(DeviceSelection device);

  // --- the file ---
  const TextLines& hexLines() const { return hexLines_; }
  // The image the file describes, and its items in file order.
  const MemoryImage& image() const { return image_; }
  const std::vector<ImageItem>& items() const { return items_; }
  // The item texts the word pane shows (made by a load that asks for them).
  const WordList& words() const { return wordList_; }
  // What was wrong with the file's lines, in line order.
  const std::vector<HexWarning>& warnings() const { return image_.Warnings(); }

  // --- the instruction set ---
  void SetInstructionSet(InstructionSetChoice choice) { instructionSet_ = choice; }
  InstructionSetChoice instructionSetChoice() const { return instructionSet_; }
  // The set the image is decoded with, and why (decided by every load, listing and analysis).
  const InstructionSetDecision& usedInstructionSet() const { return usedSet_; }

  // --- opening ---
  // What a load keeps and makes. The defaults are the window's: everything.
  struct LoadOptions {
    bool keepHexLines = true;  // false: the HEX lines go once read (nothing shows them again)
    bool makeWordList = true;  // false: no item texts (nothing shows them)
    bool buildListing = true;  // false: the image and its items only
    // false, with no word list and no listing: the image alone, for the
    // outputs made from the analysis (the source, the JSON document).
    bool makeItems = true;
  };
  // Opens `hexFile` as the options say: OpenProject, then OpenImage. Throws
  // OpenError; the report says what the user should hear of.
  OpenReport Open(const std::filesystem::path& hexFile, const OpenOptions& options);
  // The first half: reads the project (beside the image, a file, or none),
  // chooses the device (reading its include file) and the instruction set,
  // and checks the project's names against the device's. The image is not read.
  OpenReport OpenProject(const std::filesystem::path& hexFile, const OpenOptions& options);
  // The second half: reads the HEX file (see LoadOptions) and notes in the
  // report whether the project was made for another image.
  void OpenImage(const std::filesystem::path& hexFile, const LoadOptions& load, OpenReport& report);
  // The same for the file's lines, read already (throws InputError as LoadHexLines does).
  void OpenLines(TextLines lines, const LoadOptions& load, OpenReport& report);

  // Reads the HEX file and lists it. Throws InputError; the message names the
  // file problem, and line() the HEX line where one is known. The lists of the
  // file listed before go first.
  void LoadHexFile(const std::filesystem::path& fileName, const LoadOptions& options);
  void LoadHexFile(const std::filesystem::path& fileName) { LoadHexFile(fileName, LoadOptions{}); }
  // The same for lines already read.
  void LoadHexLines(TextLines lines, const LoadOptions& options);
  void LoadHexLines(TextLines lines) { LoadHexLines(std::move(lines), LoadOptions{}); }

  // --- the listing, kept for a window that shows it ---
  // Lists the image's items into listing(), with a line table when kept.
  void BuildListing();
  const TextLines& listing() const { return listing_; }
  // false: BuildListing leaves the line table empty (nothing moves between panes).
  void SetKeepLineTable(bool keep) { keepLineRefs_ = keep; }
  // One entry for each line of listing(); empty when the table is not kept.
  const std::vector<ListingLineRef>& lineTable() const { return lineRefs_; }
  // The branches, calls and jumps of the listing, by target.
  const std::vector<CallEntry>& callList() const { return calls_; }
  // The counts of the last listing.
  const ListingSummary& summary() const { return summary_; }
  // The row of the listing's label line of `address`; none when no label
  // line stands there. Needs the line table.
  std::optional<std::size_t> LabelLineRow(std::uint32_t address) const;
  // After the reader's code or data name of its address changed
  // (SetProject): writes that label line again, with the name beside it.
  void RelabelListingLine(std::size_t row);
  // What the listing is made of (the image, its items, the device, the set,
  // the project), for the listing's printer.
  ListingInput ListingSource() const;

  // --- the reader's project and the analysis ---
  // Its names and comments go into the source, its label names beside the
  // listing's label lines, its marks, entries and BSR values into Analyze.
  // Setting it leaves what was made before as it was.
  void SetProject(Project project) { project_ = std::move(project); }
  const Project& project() const { return project_; }
  // Runs the analysis of the image with the device, the instruction set and
  // the reader's hints: the project's, or those given.
  void Analyze() { Analyze(project_.Hints()); }
  void Analyze(const AnalysisHints& hints);
  // The last analysis; empty before Analyze.
  const Analysis& analysis() const { return analysis_; }
  bool analyzed() const { return analyzed_; }

  // --- handing over ---
  struct FileLists {
    TextLines listing;
    TextLines hexLines;
    WordList words;
  };
  // Hands over the lists of the file and leaves none (nor a call list or a
  // line table): the window frees them on its load thread.
  FileLists TakeLists();
  // Frees the word list and the listing (with the call list and the line
  // table) and keeps the HEX lines: all the window shows of a load that failed.
  void DropDecoded();

 private:
  // The lists of a file in the order each is made from the one before.
  enum class FilePart { HexLines, Words, Listing };
  // Empties `from` and every list made from it. Every flow clears the file's
  // state here.
  void ClearFile(FilePart from);
  // Reads hexLines_ into the image and, when asked, its items (throws InputError with the HEX line).
  void ReadImage(bool makeItems, bool makeWordList);
  void DecideInstructionSet();
  // Reads the project the options name into project_ (or sets it aside).
  void ReadProjectFor(const std::filesystem::path& hexFile, const OpenOptions& options, OpenReport& report);
  void ChooseDeviceFor(const OpenOptions& options);
  // Notes whether the project was made for another image.
  void NoteIdentity(OpenReport& report) const;

  DeviceSelection device_;
  ReservedNames reserved_ = ReservedNamesFor(device_.sfr(), nullptr);

  TextLines hexLines_;
  MemoryImage image_;
  std::vector<ImageItem> items_;
  WordList wordList_;
  TextLines listing_;
  std::vector<CallEntry> calls_;          // sorted by target
  std::vector<ListingLineRef> lineRefs_;  // one for each line of listing_
  ListingSummary summary_;
  bool keepLineRefs_ = true;

  Project project_;
  Analysis analysis_;
  bool analyzed_ = false;
  InstructionSetChoice instructionSet_ = InstructionSetChoice::kAuto;
  InstructionSetDecision usedSet_;
};

}  // namespace tolvane
