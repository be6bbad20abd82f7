#pragma once
// The labels of a program, one an address, as the source writes them and
// every other view of the analysis (JSON, the window's lists) names them:
// vectors (RESET_VECTOR, HIGH_INT, LOW_INT, V_), routines (R_), tables (T_)
// and branch targets (L_), each with its address in six hex digits. What a
// table of addresses a reader marked points at is a target (L_) where it is
// code and a table (T_) where it is data.
//
// A label stands only where a line of program memory starts in the source:
// never on a word that is the second word of an instruction written there.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "decoder/instruction.h"
#include "hex/memory_image.h"
#include "project/project.h"

namespace tolvane {

enum class LabelKind : std::uint8_t { kVector, kRoutine, kTable, kTarget };
// "vector", "routine", "table", "target".
const char* LabelKindName(LabelKind kind);

struct Label {
  std::uint32_t address = 0;
  LabelKind kind = LabelKind::kTarget;
  friend bool operator==(const Label&, const Label&) = default;
};

// The name the program gives a label by itself.
std::string GeneratedLabelName(const Label& label);

// Whether gpasm turns the text of a valid instruction back into its words
// (NOP's second-word form, MOVLB with more than four bits and MOVFF/MOVSF to
// a register gpasm refuses as destination it does not).
bool GpasmWritable(const Instruction& insn);

// gpasm refuses these as the destination of MOVFF and MOVSF.
constexpr bool IsForbiddenDestination(std::uint16_t fd) {
  return fd == 0xFF9 || fd == 0xFFD || fd == 0xFFE || fd == 0xFFF;
}

class Labels {
 public:
  Labels() = default;
  // A vector over a routine over a table over a target at the same address.
  // A reader's project names labels (its code name, else its data name) and
  // adds one where it names an address no label stands at yet (where a line
  // of program memory starts there).
  static Labels Collect(const MemoryImage& image, const Analysis& analysis, const DecodeOptions& decode,
                        const Project* project = nullptr);

  // After the reader's code or data name of `address` changed in `project`
  // (nothing else in it): takes the new name and is true when the labels
  // stay the same otherwise (the program places a label of its own there,
  // and the kind stays); false when only Collect gives the labels now.
  bool Rename(const Project& project, std::uint32_t address);

  // By address.
  const std::vector<Label>& All() const { return labels_; }
  const Label* At(std::uint32_t address) const;
  // The address of the first label after `address`, or `end` when none is before it.
  std::uint32_t NextAfter(std::uint32_t address, std::uint32_t end) const;
  // The label's name: the reader's where the project gives one, else the
  // program's own. Every printer names labels through here.
  std::string Name(const Label& label) const {
    const auto it = readerNames_.find(label.address);
    return it != readerNames_.end() ? it->second : GeneratedLabelName(label);
  }
  // The reader's names of program-memory addresses no label can stand at
  // (inside an instruction, or not in the image), which no printer shows.
  const std::vector<std::uint32_t>& Unplaced() const { return unplaced_; }

 private:
  static const Label* Find(const std::vector<Label>& labels, std::uint32_t address);
  void TakeName(const Project& project, std::uint32_t address);

  std::vector<Label> labels_;
  std::vector<Label> own_;  // the program's own, without the reader's
  std::map<std::uint32_t, std::string> readerNames_;
  std::vector<std::uint32_t> unplaced_;
};

}  // namespace tolvane
