#pragma once
// The document: what the window shows of one HEX file, read and analysed by
// the core (device, image, word list, analysis, the annotated source), with
// the models the panes show and the tables they move between each other by.
// The listing is made when it is first asked for (View > Listing, Save
// listing): the annotated source is what a load shows. Loads run on a thread
// pool (QtConcurrent); the document says when one starts, how far it got, and
// whether it ended listed, failed or cancelled. What is shown stays until
// the load has read the file and found it sound: a file that cannot be read
// (a text file, an empty one) or a load cancelled before changes nothing.
// Then what was shown goes (so that two files are never in memory at once),
// and the new file comes when its analysis has ended.
//
// The document also holds the reader's project of the file (FILE.hex.tolvane
// beside it, read by the load): the analysis, the source and the listing are
// made with it, and made again after each edit of it.
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <string>

#include "hex/memory_image.h"
#include "hex/memory_map.h"
#include "models.h"
#include "names/labels.h"
#include "names/register_names.h"
#include "output/listing/summary.h"
#include "project/project.h"
#include "session/outputs.h"
#include "session/session.h"
#include "source_model.h"

namespace tolvane::gui {

class Document : public QObject {
  Q_OBJECT

 public:
  explicit Document(QObject* parent = nullptr);
  // Waits for loads still running (a cancelled one ends at its next step).
  ~Document() override;

  // --- what is shown ---
  const Session& Core() const { return core_; }
  // The file shown; empty before the first load that ended listed.
  const QString& FileName() const { return fileName_; }
  // A file is shown: read, analysed, its source made.
  bool IsOpen() const { return core_.analyzed(); }
  // The listing has been made (MakeListing).
  bool HasListing() const { return !core_.listing().empty(); }
  // Makes the listing of the file shown, with its index, if it is not made
  // yet; false when no file is shown.
  bool MakeListing();
  const ListingModel& Listing() const { return listing_; }
  const WordModel& Words() const { return words_; }
  const HexModel& Hex() const { return hex_; }
  const PaneIndex& ListingIndex() const { return listingIndex_; }
  const PaneIndex& WordIndex() const { return wordIndex_; }
  const PaneIndex& HexIndex() const { return hexIndex_; }
  const MemoryMap& Map() const { return map_; }
  // The counts of the listing, once it is made.
  const ListingSummary& Summary() const { return summary_; }
  // What the status bar counts of the file shown: its whole program words,
  // the instructions and the labels of the annotated source.
  struct Counts {
    std::size_t words = 0, instructions = 0, labels = 0;
  };
  const Counts& Count() const { return counts_; }
  // The records with a wrong checksum, for beside the file's name; empty when
  // there are none.
  const QString& ChecksumNote() const { return checksumNote_; }
  double LoadSeconds() const { return loadSeconds_; }
  // The image's bytes.
  const MemoryImage& Image() const;
  // The image as gpasm source, made with the analysis of the load.
  TextLines SourceLines(const std::string& fileName);
  // The same as a pane's rows, made when first asked for after a load or a
  // change of the analysis.
  const SourceModel& Source();
  // Where the source's rows hold line ends and how wide they are; made with
  // the source.
  const PaneIndex& SourceIndex() const { return sourceIndex_; }
  // What the analysis of the load found, and the labels the source names.
  const tolvane::Analysis& Analysis() const { return core_.analysis(); }
  const tolvane::Labels& Labels() const { return labels_; }
  DecodeOptions Decode() const { return DecodeOptions{core_.usedInstructionSet().extended}; }
  // The name of the register at a twelve-bit address as the annotated source
  // and the docks write it: the reader's, else the program's
  // (RegisterNames), else its address ("0x093").
  std::string RegisterName(std::uint16_t address) const;

  // --- the reader's project (Core().project()) ---
  // The project file of the file shown: its name + ".tolvane".
  QString ProjectFileName() const;
  // The device the project file beside `hexFile` names; empty when it names
  // none, is not there or cannot be read (the load says why).
  static std::string ProjectDevice(const QString& hexFile);
  // Why the last load refused the project file, as "FILE:LINE: reason"; empty
  // when it was read or not there. A refused file leaves the project empty.
  const QString& ProjectRefusal() const { return projectRefusal_; }
  // The project file of the last load was made for another image.
  bool ProjectForOtherImage() const { return otherImage_; }
  // Why the edit cannot be made (a name is checked against the device's
  // symbols too); empty when it can.
  std::string Refusal(const ProjectEdit& edit) const;
  // Makes the edit, shows it and answers with the edit that undoes it. A
  // code or data name writes the listing's label line of its address again;
  // a new name of a label the program places anyway writes only the lines of
  // the source that carry it (Renamed), another has the labels and the source
  // made again. A comment or a register's name, which the listing does not
  // show, has the source made again; a mark, an entry or a BSR value the
  // analysis, the labels and the source (AnalysisChanged). Throws InputError
  // when the edit is refused.
  ProjectEdit Apply(const ProjectEdit& edit);
  // Puts the empty project in place of the one the load read, and lists again.
  void DropProject();
  // Puts `project` in place of the one shown (an import), makes everything
  // of it again and answers with the one it replaced.
  Project ReplaceProject(Project project);
  // The project file holds something other than the project shown: it was
  // refused, or dropped for another image's.
  bool ProjectFileSetAside() const { return setAside_; }
  // Writes the project file atomically, with the image's identity and the
  // device and instruction set in use. Throws on a failed write.
  void SaveProject();

  // --- loads ---
  // The instruction set of the loads to come. Automatic lets a project file
  // that names one have it.
  void SetInstructionSet(InstructionSetChoice choice) { instructionSet_ = choice; }
  InstructionSetChoice InstructionSet() const { return instructionSet_; }
  // Reads, analyses and indexes the HEX file away from the user-interface
  // thread, with the device of what is shown, or with `device`.
  void Load(QString fileName);
  void Load(QString fileName, DeviceSelection device);
  bool IsLoading() const { return job_ != nullptr; }
  // Shows no file any more (a load running is abandoned); the device stays.
  void Close();
  // Abandons the running load: it ends on its thread, and nothing comes of it.
  void CancelLoad();

 signals:
  // A load has started; what is shown stays until it ends.
  void LoadStarted();
  void LoadProgress(int percent);
  // What was shown goes now (nothing may show it after this): the file of
  // a load was read and is sound (Loaded follows with it, or, should its
  // analysis fail or the load be cancelled, Closed), or the file is closed.
  void Replacing();
  void Loaded();
  // The message names the file and, where known, the HEX line. What was
  // shown stays as it was.
  void LoadFailed(const QString& message);
  void LoadCancelled();
  // The file shown was closed: nothing is shown now.
  void Closed();
  // The analysis, or the names it gives, changed (a load ended listed, or
  // the reader's knowledge changed): views made from them are made again.
  void AnalysisChanged();
  // The listing was made, or made again after a change of the project, or
  // a line of it written again (with its index): what shows it takes it anew.
  void ListingChanged();
  // The label at `address` has another name; the lines that carry it were
  // written again (the listing's and, when made, the source's, each with its
  // index), and nothing else changed.
  void Renamed(std::uint32_t address);

 private:
  struct Job;
  // The load itself, on a thread of the pool; its stages report 5, 20, 40
  // and 90 %.
  static void Run(QPromise<void>& promise, Job& job);
  // The analysis of the file read, its source, and the panes' tables.
  static void Analyze(Job& job);
  // Starts the job on a session that holds the device and the set.
  void Start(QString fileName, Session state);
  // Puts the job's file in place of the one shown, whose lists are freed
  // on the pool's thread.
  void Take(Job& job);
  // The file of the load `load` was read and is sound: what is shown goes
  // (Replacing), if that load still runs.
  void FileRead(std::uint64_t load);
  // Shows no file (after Replacing).
  void ShowNothing();
  void Finish(const std::shared_ptr<Job>& job);
  // Lets the running load end on its own, nothing coming of it; false when
  // none runs.
  bool Abandon();
  // Makes the listing (if it was made) and, when asked, the analysis again
  // (all names changed).
  void Relist(bool analyze);
  // The counts of the status bar, of the source made.
  void CountSource();
  // Makes the listing with its tables and index.
  void BuildListing();
  // Writes the listing's label line of `address` again, if it has one.
  void RelabelListing(std::uint32_t address);
  // Writes the source's lines that carry the name of the label at `address`
  // again.
  void Rename(std::uint32_t address);
  // Analyses again when asked, then collects the labels and has the source
  // made again.
  void Remake(bool analyze);
  // Has the source made again (an edit that shows in it alone).
  void RemakeSource();

  Session core_;
  LoadTables tables_;
  ListingModel listing_{core_, tables_};
  WordModel words_{core_, tables_};
  HexModel hex_{core_, tables_};
  tolvane::Labels labels_;
  RegisterNames registers_{nullptr};
  SourceModel source_{core_, labels_, tables_};
  PaneIndex sourceIndex_;
  bool sourceMade_ = false;
  PaneIndex listingIndex_, wordIndex_, hexIndex_;
  MemoryMap map_;
  ListingSummary summary_;
  Counts counts_;
  QString fileName_;
  QString checksumNote_;
  double loadSeconds_ = 0;
  InstructionSetChoice instructionSet_ = InstructionSetChoice::kAuto;
  QString projectRefusal_;
  bool otherImage_ = false;
  bool setAside_ = false;
  bool replaced_ = false;    // the file shown was let go for the running load
  std::uint64_t loads_ = 0;  // loads started

  std::shared_ptr<Job> job_;  // the load running now
  QFutureWatcher<void>* watcher_ = nullptr;
  QThreadPool pool_;
};

}  // namespace tolvane::gui
