#pragma once
// The disassembler's state and the flows that the window and the command line
// both drive: read a device's include file, load a HEX file, list it, save it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "device/inc_reader.h"
#include "device/instruction_set.h"
#include "device/sfr_table.h"
#include "hex/image_items.h"
#include "hex/memory_image.h"
#include "hex/memory_map.h"
#include "output/listing/label_pass.h"
#include "output/listing/listing.h"
#include "output/listing/summary.h"
#include "output/source/source_printer.h"
#include "project/project.h"
#include "text/text_lines.h"

namespace tolvane {

class Disassembler {
 public:
  // --- what the flows made, to read ---
  const std::string& deviceName() const { return deviceName_; }        // e.g. "18F452"; empty: unknown
  const std::string& includeFolder() const { return includeFolder_; }  // with trailing separator
  bool deviceSelected() const { return deviceSelected_; }              // chosen and its include file read
  const TextLines& listing() const { return listing_; }
  // The item texts the word pane shows (made by a load that asks for them).
  const WordList& words() const { return wordList_; }
  const TextLines& hexLines() const { return hexLines_; }
  // The image the file describes, and its items in file order.
  const MemoryImage& image() const { return image_; }
  const std::vector<ImageItem>& items() const { return items_; }
  // What was wrong with the file's lines, in line order.
  const std::vector<HexWarning>& warnings() const { return image_.Warnings(); }
  // The counts of the last listing.
  const ListingSummary& summary() const { return summary_; }
  // The address space the image fills.
  MemoryMap memoryMap() const { return BuildMemoryMap(items_); }
  const DeviceData& deviceData() const { return deviceData_; }  // bit names, configuration lists
  const SfrTable& sfrTable() const { return sfr_; }
  // The branches, calls and jumps of the listing, by target.
  const std::vector<CallEntry>& callList() const { return calls_; }
  // One entry for each line of listing(); empty when the table is not kept.
  const std::vector<ListingLineRef>& lineTable() const { return lineRefs_; }
  // The instruction set asked for, and the one BuildListing used, with why.
  InstructionSetChoice instructionSetChoice() const { return instructionSet_; }
  const InstructionSetDecision& usedInstructionSet() const { return usedSet_; }

  // --- settings a front end makes ---
  void SetInstructionSet(InstructionSetChoice choice) { instructionSet_ = choice; }
  // false: BuildListing leaves the line table empty (nothing moves between panes).
  void SetKeepLineTable(bool keep) { keepLineRefs_ = keep; }

  // --- flows ---
  // Chooses the device: when `device` is not empty reads incPath + "P" + device
  // + ".inc" (found without regard to case) into the device stores; when it is
  // empty goes on without a device. Device entries of an earlier read are
  // removed first in both cases. Throws InputError when the file cannot be read.
  // The only way the device and the include folder are set.
  void SelectDevice(const std::string& incPath, const std::string& device);
  // The same for an include file whose lines are at hand (no folder; nothing
  // is read from disk, so nothing throws).
  void SelectDeviceFromLines(const std::string& device, const TextLines& incLines);

  // What a load keeps and makes. The defaults are the window's: everything.
  struct LoadOptions {
    bool keepHexLines = true;  // false: the HEX lines go once read (nothing shows them again)
    bool makeWordList = true;  // false: no item texts (nothing shows them)
    bool buildListing = true;  // false: the image and its items only
    // false, with no word list and no listing: the image alone, for the
    // outputs made from the analysis (the source, the JSON document).
    bool makeItems = true;
  };

  // Reads the HEX file and lists it. Throws InputError; the message names the
  // file problem, and line() the HEX line where one is known. The lists of the
  // file listed before go first.
  void LoadHexFile(const std::filesystem::path& fileName, const LoadOptions& options);
  void LoadHexFile(const std::filesystem::path& fileName) { LoadHexFile(fileName, LoadOptions{}); }
  // The same for lines already read.
  void LoadHexLines(TextLines lines, const LoadOptions& options);
  void LoadHexLines(TextLines lines) { LoadHexLines(std::move(lines), LoadOptions{}); }
  // Lists the image's items: the header, then the walk with its labels.
  void BuildListing();
  // The same, handing the lines to emit a block at a time, in order, and
  // keeping none of them (nor a line table); the call list and the summary
  // are kept. For a front end that writes the listing out and shows nothing.
  void WriteListing(const LineBlockSink& emit);

  // Runs the analysis of the image with the device and the instruction set
  // the listing used (BuildListing decides the set; without a listing the
  // choice is decided here), and the reader's hints: the project's, or those given.
  void Analyze() { Analyze(project_.Hints()); }
  void Analyze(const AnalysisHints& hints);

  // The reader's project: its names and comments go into the source, its
  // label names beside the listing's label lines, its marks, entries and BSR
  // values into Analyze. Setting it leaves what was made before as it was.
  void SetProject(Project project) { project_ = std::move(project); }
  const Project& project() const { return project_; }
  // The row of the listing's label line of `address`; none when no label
  // line stands there (then the listing shows no name of it). Needs the
  // line table.
  std::optional<std::size_t> LabelLineRow(std::uint32_t address) const;
  // After the reader's code or data name of its address changed
  // (SetProject): writes that label line again, with the name beside it.
  void RelabelListingLine(std::size_t row);
  // The last analysis; empty before Analyze.
  const Analysis& analysis() const { return analysis_; }
  bool analyzed() const { return analyzed_; }

  // The lists of a file, handed over.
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

  // The image as gpasm source that assembles back to it (see source_printer.h),
  // with the device, the instruction set and the analysis of the last
  // Analyze (run here when there is none yet). fileName is the HEX file's
  // name for the heading; summary, when given, says what the source left out;
  // refs, when given, gets what each line gives back.
  TextLines SourceLines(const std::string& fileName, SourceSummary* summary = nullptr,
                        std::vector<SourceLineRef>* refs = nullptr);
  // The same a block of lines at a time (see WriteSource).
  void WriteSourceLines(const std::string& fileName, const LineBlockSink& emit, SourceSummary* summary = nullptr,
                        std::vector<SourceLineRef>* refs = nullptr);
  // After the reader's code or data name of `address` changed (SetProject),
  // with `labels` naming it anew (Labels::Rename): the lines of the source
  // SourceLines made before (with `refs`) that carry the name, written again
  // (see RenamedLabelLines).
  std::vector<SourceLineEdit> RenamedSourceLines(const Labels& labels, const std::vector<SourceLineRef>& refs,
                                                 std::uint32_t address) const;
  // The analysis as a JSON document (see json_printer.h), a block of lines at
  // a time, with the device and the instruction set of the last Analyze (run
  // here when there is none yet).
  void WriteJsonLines(const std::string& fileName, const LineBlockSink& emit);
  // The name the JSON document is saved to: the HEX file's name + ".analysis.json".
  static std::filesystem::path JsonPath(const std::filesystem::path& hexFile);

  // The name the source is saved to: the HEX file's name + ".disasm.asm", never
  // a name the user's own source could have.
  static std::filesystem::path SourcePath(const std::filesystem::path& hexFile);

  // The name Save writes to: the HEX file's name + ".disasm.txt".
  static std::filesystem::path ListingPath(const std::filesystem::path& hexFile);
  // Writes lines, each followed by CR LF, through a temporary file.
  static void SaveListing(const std::filesystem::path& path, const std::vector<std::string>& lines);
  static void SaveListing(const std::filesystem::path& path, const TextLines& lines);

 private:
  // The lists of a file in the order each is made from the one before.
  enum class FilePart { HexLines, Words, Listing };
  // Empties `from` and every list made from it: the HEX lines, the word list,
  // the listing with its call list and line table. Every flow clears the
  // file's state here.
  void ClearFile(FilePart from);
  // Sets the device's name and folder and removes what an earlier include
  // file put into the device stores. True when there is a device to read.
  bool ResetDevice(const std::string& incPath, const std::string& deviceName);
  // What the source is written with.
  SourceOptions SourceOptionsFor(const std::string& fileName) const;
  SourceDevice SourceDeviceUsed() const;
  // Reads hexLines_ into the image and, when asked, its items (throws InputError with the HEX line).
  void ReadImage(bool makeItems, bool makeWordList);
  // Decides the instruction set and lists the image into `listing` (see ListImage).
  void ListInto(TextLines& listing, std::vector<ListingLineRef>* refs, const LineBlockSink* emit);

  // --- the device ---
  std::string deviceName_;       // as listed, e.g. "18F452"; empty: unknown
  std::string includeFolder_;    // of the include files, with trailing separator
  bool deviceSelected_ = false;  // a device was chosen and its include file read
  DeviceData deviceData_;        // bit names, configuration lists
  SfrTable sfr_;

  // --- the file ---
  TextLines hexLines_;            // its lines
  MemoryImage image_;             // what its records hold
  std::vector<ImageItem> items_;  // the image in file order
  WordList wordList_;             // the items' texts
  TextLines listing_;
  std::vector<CallEntry> calls_;          // sorted by target
  std::vector<ListingLineRef> lineRefs_;  // one for each line of listing_
  ListingSummary summary_;
  Analysis analysis_;
  bool analyzed_ = false;
  Project project_;
  bool keepLineRefs_ = true;  // false: BuildListing leaves lineRefs_ empty
  InstructionSetChoice instructionSet_ = InstructionSetChoice::kAuto;
  InstructionSetDecision usedSet_;
};

}  // namespace tolvane
