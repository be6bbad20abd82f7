#pragma once
// The call list and the label pass: a label line goes in front of the first
// instruction at each branch, call and jump target that the walk's "PC:"
// marker lines show.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/text_lines.h"

namespace tolvane {

// One branch, call or jump found by the walk (lbCall).
struct CallEntry {
  std::int64_t target = 0;  // byte address
  std::string text;         // what the label line carries: "BRA     ; $0002"
};

// The six decimal digits of a target in labels and markers' keys.
std::uint32_t LabelDigits(std::int64_t target);

// Puts the call list in its order: by the target's six digits, then by text
// without regard to case (the order of SortedTextList), stably.
void SortCallList(std::vector<CallEntry>& calls);

// The label line of an entry: "L_" + six digits + "_" + text (at most 99
// characters of it).
std::string LabelLine(const CallEntry& entry);
// The same, appended to out.
void AppendLabelLine(std::string& out, const CallEntry& entry);

// A place where a label may go, in listing order: `key` is the address it
// carries (the first six digits of a "PC:" or "_addr_" marker), -1 for none.
// The label pass sets `label` to the index in `calls` of the entry that
// placed its label there, or leaves it at -1.
struct LabelPlace {
  std::int32_t key = -1;
  std::int32_t label = -1;
};

// The label pass over the places, for a sorted call list: the first entry of
// each target places its label at the first place at or after the last label
// placed that carries the target's address.
void PlaceLabels(const std::vector<CallEntry>& calls, std::vector<LabelPlace>& places);

// The address a marker line carries as the label pass reads it (up to six
// digits after "PC:" or "_addr_"), or -1 for any other line.
std::int32_t MarkerKey(std::string_view line);
bool IsMarkerLine(std::string_view line);

// The label pass and the finishing steps on a listing that holds its marker
// lines itself: labels replace the marker lines found; then the marker lines
// go and the closing ";" is appended.
void PlaceLabelsInListing(const std::vector<CallEntry>& calls, TextLines& listing);
void FinishListingLines(TextLines& listing);

}  // namespace tolvane
