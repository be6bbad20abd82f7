#pragma once
// The listing: the header, then the walk over the image's items in file order
// with its sections, dumps, load-address warnings and configuration bits
// explained, and label lines in front of every branch, call and jump target.
// Its text is pinned byte for byte (see docs/architecture.md); it takes
// nothing from the analysis.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/inc_reader.h"
#include "device/instruction_set.h"
#include "device/sfr_table.h"
#include "hex/image_items.h"
#include "hex/memory_image.h"
#include "output/listing/label_pass.h"
#include "output/listing/summary.h"
#include "project/project.h"
#include "text/text_lines.h"

namespace tolvane {

// What kind of line of the finished listing a line is.
enum class LineKind : std::uint8_t {
  kComment,      // the header and the closing ";"
  kWarning,      // a load-address warning block
  kHeading,      // a section's empty line and heading
  kAddress,      // "@ " and the address of a record in a section
  kDump,         // a data word of a section
  kConfig,       // a configuration byte explained (a device is known)
  kInstruction,  // an instruction line
  kLabel,        // a label line in front of a target
};

// What one line of the finished listing shows, for a reader that moves between
// the listing, the word list and the code: -1 where a line has none.
struct ListingLineRef {
  std::int32_t address = -1;  // byte address of the instruction or dump word the line shows
                              // (of a label line: the address it labels)
  std::int32_t item = -1;     // index in items() (and words()) of the item the line came from
  std::int32_t target = -1;   // byte address a branch, call or jump line refers to by label
  LineKind kind = LineKind::kComment;
};

// What a listing is made of. `device` is null without a device: the
// built-in SFR names, no configuration explained.
struct ListingInput {
  const MemoryImage& image;
  const std::vector<ImageItem>& items;  // the image in file order
  const SfrTable& sfr;
  const DeviceData* device = nullptr;
  std::string_view deviceName;  // as listed, e.g. "18F452"
  InstructionSetDecision set;   // the set the words are decoded with, and why
  const Project& project;       // its label names stand beside the label lines
};

// What a listing found besides its lines.
struct ListingResult {
  std::vector<CallEntry> calls;  // the branches, calls and jumps, by target
  ListingSummary summary;
};

// Appends the listing to `listing` and, when refs is given, a reference for
// each line to refs; without refs and with emit, hands the lines to emit a
// block at a time as they are written, leaving the last ones in `listing`.
ListingResult ListImage(const ListingInput& input, TextLines& listing, std::vector<ListingLineRef>* refs,
                        const LineBlockSink* emit);

// With emit, the lines go out whenever they hold this many characters.
constexpr std::size_t kListingBlockChars = 60 * 1024;

// The room a label line with the reader's name beside it needs.
constexpr std::size_t kNamedLabelLineRoom = kLabelLineRoom + kMaxNameLength + 1;

// Writes the label line of `entry` with the reader's name of its target
// beside it (when the project has one that is a usable name); gives its end.
char* PutNamedLabelLine(char* out, const CallEntry& entry, const Project& project);

}  // namespace tolvane
