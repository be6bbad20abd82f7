#include "output/listing/label_pass.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "decoder/mnemonics.h"
#include "text/convert.h"
#include "text/sorted_list.h"

namespace tolvane {

namespace {

// The place of each branch opcode in the order of its entries' texts when
// their targets are equal (the target's digits are then equal too), from 1;
// 0 for an opcode that is no branch, call or jump.
struct EntryRanks {
  std::array<std::uint8_t, 256> rank{};
  std::array<Opcode, 16> opcodeOf{};  // by rank
  EntryRanks() {
    static constexpr Opcode kBranches[] = {Opcode::kBc,   Opcode::kBn,   Opcode::kBnc,  Opcode::kBnn,
                                           Opcode::kBnov, Opcode::kBnz,  Opcode::kBov,  Opcode::kBra,
                                           Opcode::kBz,   Opcode::kCall, Opcode::kGoto, Opcode::kRcall};
    std::vector<std::pair<std::string, Opcode>> texts;
    for (const Opcode op : kBranches) texts.emplace_back(EntryText({0, op}), op);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
    for (std::size_t i = 0; i < texts.size(); ++i) {
      rank[static_cast<std::size_t>(texts[i].second)] = static_cast<std::uint8_t>(i + 1);
      opcodeOf[i + 1] = texts[i].second;
    }
  }
};

}  // namespace

std::string_view EntryName(Opcode opcode) {
  if (opcode == Opcode::kGoto) return "GOTO";
  return PaddedMnemonic(opcode);
}

char* PutEntryText(char* out, const CallEntry& entry) {
  const std::string_view name = EntryName(entry.opcode);
  std::memcpy(out, name.data(), name.size());
  out += name.size();
  const std::string_view tail = entry.opcode == Opcode::kCall || entry.opcode == Opcode::kGoto ? "\t; $" : "; $";
  std::memcpy(out, tail.data(), tail.size());
  return PutHex(out + tail.size(), static_cast<std::uint32_t>(entry.target), 4);
}

std::string EntryText(const CallEntry& entry) {
  char text[kLabelLineRoom];
  return std::string(text, PutEntryText(text, entry));
}

char* PutLabelDigits(char* out, std::uint32_t target) {
  if (target < 1000000) return PutSixDigits(out, target);
  return PutDecimal(out, target);
}

void AppendLabelDigits(std::string& out, std::uint32_t target) {
  char digits[16];
  out.append(digits, PutLabelDigits(digits, target));
}

void SortCallList(std::vector<CallEntry>& calls) {
  static const EntryRanks ranks;
  const auto rankOf = [](Opcode op) { return ranks.rank[static_cast<std::size_t>(op)]; };
  // Two entries of the same target and opcode are equal, so the order of
  // entries whose target is not negative and whose opcode is a branch's is
  // that of the numbers target * 16 + rank, which sort faster than the entries.
  constexpr std::int64_t kMaxTarget = std::int64_t{1} << 58;
  const bool plain = std::all_of(calls.begin(), calls.end(), [&](const CallEntry& e) {
    return e.target >= 0 && e.target < kMaxTarget && rankOf(e.opcode) != 0;
  });
  if (!plain) {
    std::stable_sort(calls.begin(), calls.end(), [&](const CallEntry& a, const CallEntry& b) {
      if (a.target != b.target) return a.target < b.target;
      return rankOf(a.opcode) < rankOf(b.opcode);
    });
    return;
  }
  std::vector<std::uint64_t> keys(calls.size()), sorted(calls.size());
  std::uint64_t highest = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    keys[i] = static_cast<std::uint64_t>(calls[i].target) << 4 | rankOf(calls[i].opcode);
    highest = std::max(highest, keys[i]);
  }
  // Radix sort, eleven bits a pass, as many passes as the highest number needs.
  constexpr unsigned kBits = 11;
  std::vector<std::size_t> start((1u << kBits) + 1);  // on the heap, not on pages of stack faulted in
  for (unsigned shift = 0; shift < 64 && (highest >> shift) != 0; shift += kBits) {
    std::fill(start.begin(), start.end(), 0);
    for (const std::uint64_t k : keys) ++start[((k >> shift) & ((1u << kBits) - 1)) + 1];
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (const std::uint64_t k : keys) sorted[start[(k >> shift) & ((1u << kBits) - 1)]++] = k;
    keys.swap(sorted);
  }
  for (std::size_t i = 0; i < calls.size(); ++i)
    calls[i] = {static_cast<std::int64_t>(keys[i] >> 4), ranks.opcodeOf[keys[i] & 15]};
}

std::string LabelLine(const CallEntry& entry) {
  char line[kLabelLineRoom];
  return std::string(line, PutLabelLine(line, entry));
}

char* PutLabelLine(char* out, const CallEntry& entry) {
  out[0] = 'L';
  out[1] = '_';
  out = PutLabelDigits(out + 2, static_cast<std::uint32_t>(entry.target));
  *out++ = '_';
  return PutEntryText(out, entry);
}

LabelPlacement PlaceLabels(const std::vector<CallEntry>& calls, const std::vector<std::int32_t>& places) {
  LabelPlacement placement;
  std::vector<PlacedLabel>& placed = placement.labels;
  if (calls.empty() || places.empty()) return placement;
  const auto place = [&](std::size_t at, std::size_t entry) {
    placed.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(entry)});
  };
  // Places in address order, as where the records of code come in address
  // order: the first place that carries a target is the first at or after
  // the last label, which stands at a lower address. So a target has its
  // label where any place carries it, and that is known by address.
  if (const std::int32_t last = places.back(); last >= 0) {
    // The words' addresses that places carry, 64 words to an element,
    // gathered an element at a time (in order, a place's element is that of
    // the place before or a later one).
    std::vector<std::uint64_t> carried(static_cast<std::size_t>(last) / 128 + 1);
    bool ordered = true;
    std::int32_t before = 0;
    std::size_t element = 0;
    std::uint64_t bits = 0;
    for (const std::int32_t key : places) {
      // An odd place is taken the long way.
      ordered &= key >= before && key % 2 == 0;
      before = key;
      const std::size_t at = static_cast<std::uint32_t>(key) / 128;
      if (at != element) {
        carried[element] |= bits;
        bits = 0;
        // Out of order, a key may lie beyond the last.
        element = std::min(at, carried.size() - 1);
      }
      bits |= std::uint64_t{1} << (static_cast<std::uint32_t>(key) / 2 % 64);
    }
    carried[element] |= bits;
    if (ordered) {
      placement.byAddress = true;
      std::int64_t lastTarget = -1;
      for (std::size_t e = 0; e < calls.size(); ++e) {
        const std::int64_t target = calls[e].target;
        if (target < 0 || target == lastTarget || target > last) continue;
        lastTarget = target;
        const auto slot = static_cast<std::uint64_t>(target) / 2;
        if (target % 2 == 0 && (carried[slot / 64] >> (slot % 64) & 1) != 0) place(static_cast<std::size_t>(target), e);
      }
      return placement;
    }
  }
  // For every pair of addresses 2k, 2k + 1 (places are at words, so nearly
  // always at the even one), the last place that carries either. A target
  // whose last place lies before the search start is not there, so no search
  // ever runs to the end of the listing in vain.
  const std::int32_t maxKey = *std::max_element(places.begin(), places.end());
  std::vector<std::int32_t> lastPlace(static_cast<std::size_t>(std::max(maxKey, 0) / 2 + 1), -1);
  for (std::size_t i = 0; i < places.size(); ++i)
    if (places[i] >= 0) lastPlace[static_cast<std::size_t>(places[i] / 2)] = static_cast<std::int32_t>(i);

  std::int64_t lastTarget = -1;
  std::size_t searchStart = 0;
  for (std::size_t e = 0; e < calls.size(); ++e) {
    const std::int64_t target = calls[e].target;
    if (target < 0) continue;            // below address 0: places nothing
    if (target == lastTarget) continue;  // only the first entry of a target places a label
    lastTarget = target;
    if (static_cast<std::uint64_t>(target / 2) >= lastPlace.size()) continue;
    const std::int32_t last = lastPlace[static_cast<std::size_t>(target / 2)];
    if (last < 0 || static_cast<std::size_t>(last) < searchStart) continue;
    for (std::size_t i = searchStart; i <= static_cast<std::size_t>(last); ++i) {
      if (places[i] != target) continue;
      place(i, e);
      searchStart = i;
      break;
    }
  }
  return placement;
}

}  // namespace tolvane
