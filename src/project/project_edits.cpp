// The changes a project takes: each checked (Refusal) before it is made
// (Apply), and answered with the change that undoes it.
#include <algorithm>

#include "project/project.h"
#include "project/project_text.h"
#include "text/errors.h"

namespace tolvane {

using project_text::AddressDigits;
using project_text::Hex;

ProjectEdit ProjectEdit::SetName(NameKind kind, std::uint32_t address, std::string name) {
  ProjectEdit e;
  e.kind = Kind::kName;
  e.nameKind = kind;
  e.address = address;
  e.text = std::move(name);
  return e;
}
ProjectEdit ProjectEdit::RemoveName(NameKind kind, std::uint32_t address) {
  ProjectEdit e;
  e.kind = Kind::kName;
  e.nameKind = kind;
  e.address = address;
  return e;
}
ProjectEdit ProjectEdit::SetComment(std::uint32_t address, std::optional<std::string> text) {
  ProjectEdit e;
  e.kind = Kind::kComment;
  e.address = address;
  e.text = std::move(text);
  return e;
}
ProjectEdit ProjectEdit::SetHeader(std::uint32_t address, std::optional<std::string> text) {
  ProjectEdit e = SetComment(address, std::move(text));
  e.kind = Kind::kHeader;
  return e;
}
ProjectEdit ProjectEdit::Mark(std::uint32_t start, std::uint32_t end, RangeMark mark) {
  ProjectEdit e = Unmark(start, end);
  e.ranges.push_back({start, end, mark});
  return e;
}
ProjectEdit ProjectEdit::Unmark(std::uint32_t start, std::uint32_t end) {
  ProjectEdit e;
  e.kind = Kind::kRanges;
  e.address = start;
  e.end = end;
  return e;
}

std::string Project::Refusal(const ProjectEdit& e, const ReservedNames* reserved) const {
  const auto inCode = [](std::uint32_t a) -> std::string {
    if (a >= kProjectCodeEnd) return Hex(a, 6) + " is not in program memory (below 0x200000)";
    if (a % 2 != 0) return Hex(a, 6) + " is odd: program memory is named and marked by words";
    return {};
  };
  switch (e.kind) {
    case ProjectEdit::Kind::kName: {
      if (e.nameKind == NameKind::kRegister) {
        if (e.address >= kProjectRegisterEnd) return Hex(e.address, 3) + " is no register address (0x000-0xFFF)";
      } else if (std::string why = inCode(e.address); !why.empty()) {
        return why;
      }
      if (!e.text) return {};
      if (std::string why = NameRefusal(*e.text, reserved); !why.empty()) return why;
      if (e.nameKind != NameKind::kRegister) {
        const NameKind other = e.nameKind == NameKind::kCode ? NameKind::kData : NameKind::kCode;
        if (const std::string* n = NameAt(other, e.address))
          return Hex(e.address, 6) + " is named '" + *n + "' already (as " + NameKindKey(other) + ")";
      }
      if (const auto it = byName_.find(*e.text);
          it != byName_.end() && (it->second.first != e.nameKind || it->second.second != e.address))
        return "'" + *e.text + "' already names " + NameKindKey(it->second.first) + " " +
               Hex(it->second.second, AddressDigits(it->second.first));
      return {};
    }
    case ProjectEdit::Kind::kComment:
    case ProjectEdit::Kind::kHeader:
      if (std::string why = inCode(e.address); !why.empty()) return why;
      return e.text ? CommentRefusal(*e.text) : std::string();
    case ProjectEdit::Kind::kEntry: return inCode(e.address);
    case ProjectEdit::Kind::kBsr:
      if (std::string why = inCode(e.address); !why.empty()) return why;
      if (e.value && *e.value > 15) return "BSR holds a bank from 0 to 15 (not " + std::to_string(*e.value) + ")";
      return {};
    case ProjectEdit::Kind::kRanges: {
      if (e.address >= e.end) return "a range must end after its start";
      if (e.end > kProjectCodeEnd) return "a range ends at 0x200000 at most";
      if (std::string why = inCode(e.address); !why.empty()) return why;
      if (e.end % 2 != 0) return "a range ends at an even address";
      std::uint32_t at = e.address;
      for (const MarkedRange& r : e.ranges) {
        if (r.start < at || r.end > e.end || r.start >= r.end || r.start % 2 || r.end % 2)
          return "the ranges of a change lie in order within it";
        at = r.end;
      }
      return {};
    }
  }
  return {};
}

// The ranges from the first that ends at or after `start` to the last that
// starts at or before `end`: those a change of [start, end) cuts, and its
// neighbours that it may merge with. Ranges lie in order and apart, so both
// ends are found by halving.
std::pair<std::size_t, std::size_t> Project::RangesNear(std::uint32_t start, std::uint32_t end) const {
  const auto lo =
      std::partition_point(ranges_.begin(), ranges_.end(), [&](const MarkedRange& r) { return r.end < start; });
  const auto hi = std::partition_point(lo, ranges_.end(), [&](const MarkedRange& r) { return r.start <= end; });
  return {static_cast<std::size_t>(lo - ranges_.begin()), static_cast<std::size_t>(hi - ranges_.begin())};
}

void Project::ReplaceRanges(std::uint32_t start, std::uint32_t end, const std::vector<MarkedRange>& within) {
  const auto [lo, hi] = RangesNear(start, end);
  // What stands around [start, end) of the ranges near it, and what comes within.
  std::vector<MarkedRange> near;
  for (std::size_t i = lo; i < hi; ++i) {
    const MarkedRange& r = ranges_[i];
    if (r.end <= start || r.start >= end) {
      near.push_back(r);
      continue;
    }
    if (r.start < start) near.push_back({r.start, start, r.mark});
    if (r.end > end) near.push_back({end, r.end, r.mark});
  }
  near.insert(near.end(), within.begin(), within.end());
  std::sort(near.begin(), near.end(), [](const MarkedRange& x, const MarkedRange& y) { return x.start < y.start; });
  std::vector<MarkedRange> merged;
  for (const MarkedRange& r : near) {
    if (!merged.empty() && merged.back().end == r.start && merged.back().mark == r.mark)
      merged.back().end = r.end;
    else
      merged.push_back(r);
  }
  // Only the ranges after the change move, and none where it is at the end.
  const auto at = ranges_.begin() + static_cast<std::ptrdiff_t>(lo);
  ranges_.erase(at, ranges_.begin() + static_cast<std::ptrdiff_t>(hi));
  ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(lo), merged.begin(), merged.end());
}

ProjectEdit Project::Apply(const ProjectEdit& e, const ReservedNames* reserved) {
  if (std::string why = Refusal(e, reserved); !why.empty()) throw InputError(why);
  ProjectEdit undo = e;
  const auto swapText = [&](std::map<std::uint32_t, std::string>& table) {
    const auto it = table.find(e.address);
    undo.text = it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
    if (e.text)
      table[e.address] = *e.text;
    else if (it != table.end())
      table.erase(it);
  };
  switch (e.kind) {
    case ProjectEdit::Kind::kName:
      if (const std::string* before = NameAt(e.nameKind, e.address)) byName_.erase(*before);
      swapText(names_[Index(e.nameKind)]);
      if (e.text) byName_[*e.text] = {e.nameKind, e.address};
      break;
    case ProjectEdit::Kind::kComment: swapText(comments_); break;
    case ProjectEdit::Kind::kHeader: swapText(headers_); break;
    case ProjectEdit::Kind::kEntry:
      undo.value = entries_.count(e.address) ? std::optional<std::uint8_t>(1) : std::nullopt;
      if (e.value)
        entries_.insert(e.address);
      else
        entries_.erase(e.address);
      break;
    case ProjectEdit::Kind::kBsr: {
      const auto it = bsr_.find(e.address);
      undo.value = it == bsr_.end() ? std::nullopt : std::optional<std::uint8_t>(it->second);
      if (e.value)
        bsr_[e.address] = *e.value;
      else if (it != bsr_.end())
        bsr_.erase(it);
      break;
    }
    case ProjectEdit::Kind::kRanges: {
      undo.ranges.clear();
      const auto [lo, hi] = RangesNear(e.address, e.end);
      for (std::size_t i = lo; i < hi; ++i)
        if (const MarkedRange& r = ranges_[i]; r.end > e.address && r.start < e.end)
          undo.ranges.push_back({std::max(r.start, e.address), std::min(r.end, e.end), r.mark});
      ReplaceRanges(e.address, e.end, e.ranges);
      break;
    }
  }
  return undo;
}

}  // namespace tolvane
