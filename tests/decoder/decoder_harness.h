#pragma once
// A decoder over small lists the test owns, driven the way the listing walk
// drives it: split the current word, call the handler of its group.
#include <string>
#include <vector>

#include "convert/convert.h"
#include "decoder/decoder.h"

namespace tolvane::test {

struct DecoderHarness {
  std::vector<std::string> words;
  std::vector<std::string> listing;
  SortedTextList calls;
  SfrTable sfr;
  std::vector<std::string> bitNames;
  bool deviceSelected = false;
  WalkState walk;
  DecodeState d;

  Decoder MakeDecoder() {
    return Decoder(DecoderContext{words, listing, calls, sfr, bitNames, deviceSelected, walk, d});
  }

  // Decodes the item at `index` with PC = pc; returns the lines it appended.
  std::vector<std::string> DecodeAt(int index, int pc) {
    const std::size_t before = listing.size();
    walk.WordIndex = index;
    walk.PC = pc;
    d.CurWord = words.at(static_cast<std::size_t>(index));
    Decoder decoder = MakeDecoder();
    decoder.SplitWord();
    decoder.DecodeGroup(BinToInt(d.Nib3));
    return std::vector<std::string>(listing.begin() + static_cast<std::ptrdiff_t>(before),
                                    listing.end());
  }

  // Replaces the word list and decodes its first item.
  std::vector<std::string> Decode(std::vector<std::string> items, int pc = 0) {
    words = std::move(items);
    return DecodeAt(0, pc);
  }

  // The one line decoded from `items`, or "<none>" / "<n lines>".
  std::string Line(std::vector<std::string> items, int pc = 0) {
    const auto lines = Decode(std::move(items), pc);
    if (lines.empty()) return "<none>";
    // Appended, not "<" + text: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    if (lines.size() > 1) return std::string("<").append(std::to_string(lines.size())).append(" lines>");
    return lines[0];
  }
};

}  // namespace tolvane::test
