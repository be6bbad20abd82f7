#include "listing/label_pass.h"

#include <algorithm>
#include <array>

#include "convert/convert.h"
#include "convert/sorted_list.h"

namespace tolvane {

namespace {

constexpr std::string_view kPcMarker = "PC:";
constexpr std::string_view kAddrMarker = "_addr_";
// A label line carries at most this many characters of its entry's text.
constexpr std::size_t kMaxLabelText = 99;

// The value of a text of decimal digits, or -1 when it is empty or holds any
// other character. At most six digits are ever passed.
std::int32_t DigitsValue(std::string_view s) {
  if (s.empty()) return -1;
  std::int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::uint32_t LabelDigits(std::int64_t target) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(target) % 1000000u);
}

void SortCallList(std::vector<CallEntry>& calls) {
  const auto before = [](const CallEntry& a, const CallEntry& b) {
    const std::uint32_t da = LabelDigits(a.target), db = LabelDigits(b.target);
    if (da != db) return da < db;
    return CompareText(a.text, b.text) < 0;
  };
  if (std::is_sorted(calls.begin(), calls.end(), before)) return;
  // Sorted by (six digits, position) as plain numbers, then runs of one
  // target by text; the entries move once.
  std::vector<std::uint64_t> keys(calls.size()), moved(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i)
    keys[i] = std::uint64_t{LabelDigits(calls[i].target)} << 32 | i;
  // Six digits are below 2^20: two stable passes of ten bits each sort by them
  // and keep the positions of equal ones in order.
  for (const unsigned shift : {32u, 42u}) {
    std::array<std::size_t, 1025> start{};
    for (const std::uint64_t key : keys) ++start[((key >> shift) & 1023u) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (const std::uint64_t key : keys) moved[start[(key >> shift) & 1023u]++] = key;
    keys.swap(moved);
  }
  for (std::size_t from = 0; from < keys.size();) {
    std::size_t to = from + 1;
    while (to < keys.size() && keys[to] >> 32 == keys[from] >> 32) ++to;
    if (to - from > 1)
      std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.begin() + static_cast<std::ptrdiff_t>(to),
                       [&](std::uint64_t a, std::uint64_t b) {
                         return CompareText(calls[a & 0xFFFFFFFFu].text, calls[b & 0xFFFFFFFFu].text) < 0;
                       });
    from = to;
  }
  std::vector<CallEntry> sorted;
  sorted.reserve(calls.size());
  for (const std::uint64_t key : keys) sorted.push_back(std::move(calls[key & 0xFFFFFFFFu]));
  calls = std::move(sorted);
}

std::string LabelLine(const CallEntry& entry) {
  std::string label;
  AppendLabelLine(label, entry);
  return label;
}

void AppendLabelLine(std::string& out, const CallEntry& entry) {
  char head[9] = {'L', '_'};
  PutSixDigits(head + 2, LabelDigits(entry.target));
  head[8] = '_';
  out.append(head, sizeof head);
  out.append(entry.text, 0, kMaxLabelText);
}

void PlaceLabels(const std::vector<CallEntry>& calls, std::vector<LabelPlace>& places) {
  if (calls.empty()) return;
  // For every address, the last place that carries it. A target whose last
  // place lies before the search start is not there, so no search ever runs
  // to the end of the listing in vain.
  std::int32_t maxKey = -1;
  for (const LabelPlace& place : places) maxKey = std::max(maxKey, place.key);
  std::vector<std::int32_t> lastPlace(static_cast<std::size_t>(maxKey + 1), -1);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::int32_t key = places[i].key;
    if (key >= 0) lastPlace[static_cast<std::size_t>(key)] = static_cast<std::int32_t>(i);
  }

  std::int64_t lastTarget = -1;
  std::size_t searchStart = 0;
  for (std::size_t e = 0; e < calls.size(); ++e) {
    if (calls[e].target < 0) continue;  // no six digits: places nothing
    const std::int64_t target = LabelDigits(calls[e].target);
    if (target == lastTarget) continue;  // only the first entry of a target places a label
    lastTarget = target;
    if (static_cast<std::size_t>(target) >= lastPlace.size()) continue;
    const std::int32_t last = lastPlace[static_cast<std::size_t>(target)];
    if (last < 0 || static_cast<std::size_t>(last) < searchStart) continue;
    for (std::size_t i = searchStart; i <= static_cast<std::size_t>(last); ++i) {
      if (places[i].key != target) continue;
      places[i].key = -1;
      places[i].label = static_cast<std::int32_t>(e);
      searchStart = i;
      break;
    }
  }
}

std::int32_t MarkerKey(std::string_view line) {
  std::size_t from;
  if (line.starts_with(kPcMarker))
    from = kPcMarker.size();
  else if (line.starts_with(kAddrMarker))
    from = kAddrMarker.size();
  else
    return -1;
  return DigitsValue(line.substr(from, 6));
}

bool IsMarkerLine(std::string_view line) {
  return line.starts_with(kPcMarker) || line.starts_with(kAddrMarker);
}

void PlaceLabelsInListing(const std::vector<CallEntry>& calls, TextLines& listing) {
  std::vector<LabelPlace> places;
  std::vector<std::size_t> lineOf;
  for (std::size_t i = 0; i < listing.size(); ++i)
    if (IsMarkerLine(listing[i])) {
      places.push_back({MarkerKey(listing[i]), -1});
      lineOf.push_back(i);
    }
  PlaceLabels(calls, places);
  TextLines out;
  out.reserve(listing.size(), listing.chars().size());
  std::size_t p = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (p < places.size() && lineOf[p] == i) {
      const LabelPlace& place = places[p++];
      if (place.label >= 0) {
        out.push_back(LabelLine(calls[static_cast<std::size_t>(place.label)]));
        continue;
      }
    }
    out.push_back(listing[i]);
  }
  listing = std::move(out);
}

void FinishListingLines(TextLines& listing) {
  TextLines out;
  out.reserve(listing.size() + 1, listing.chars().size() + 1);
  for (const std::string_view line : listing)
    if (!IsMarkerLine(line)) out.push_back(line);
  out.push_back(";");
  listing = std::move(out);
}

}  // namespace tolvane
