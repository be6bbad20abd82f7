#pragma once
// Lists single instructions the way the listing walk does (ListCodeWord over a
// word list the test owns), and shows what they left behind: the lines, the
// call-list entries in their sorted order and text form ("000098\tBRA     ;
// $0062"), and where the walk goes on.
#include <string>
#include <vector>

#include "convert/convert.h"
#include "listing/listing_printer.h"

namespace tolvane::test {

// The call list in the text form of its entries: six digits, TAB, text.
struct CallTexts {
  std::vector<CallEntry> entries;

  std::vector<std::string> Items() const {
    std::vector<CallEntry> sorted = entries;
    SortCallList(sorted);
    std::vector<std::string> out;
    for (const CallEntry& e : sorted) {
      std::string text;
      AppendSixDigits(text, LabelDigits(e.target));
      text += '\t';
      text += e.text;
      out.push_back(text);
    }
    return out;
  }
  std::size_t Count() const { return entries.size(); }
  bool Empty() const { return entries.empty(); }
  std::string operator[](std::size_t i) const { return Items().at(i); }
};

struct DecoderHarness {
  std::vector<std::string> words;
  CallTexts calls;
  SfrTable sfr;
  std::vector<std::string> bitNames;
  bool deviceSelected = false;
  // After DecodeAt: the last item the instruction used, and the byte address
  // of its last word.
  struct {
    int WordIndex = 0;
    int PC = 0;
  } walk;

  // Lists the item at `index` at byte address pc; returns the lines it made.
  std::vector<std::string> DecodeAt(int index, int pc) {
    WordList list;
    for (std::size_t i = 0; i < words.size(); ++i) list.Add(words[i], i + 1);
    ListingPrinter printer({sfr, deviceSelected, bitNames});
    TextLines out;
    const CodeStep step =
        ListCodeWord(list, static_cast<std::size_t>(index), pc, printer, out, calls.entries);
    walk.WordIndex = static_cast<int>(step.last);
    walk.PC = pc + 2 * (step.words - 1);
    return out.ToStrings();
  }

  // Replaces the word list and lists its first item.
  std::vector<std::string> Decode(std::vector<std::string> items, int pc = 0) {
    words = std::move(items);
    return DecodeAt(0, pc);
  }

  // The one line listed from `items`, or "<none>" / "<n lines>".
  std::string Line(std::vector<std::string> items, int pc = 0) {
    const auto lines = Decode(std::move(items), pc);
    if (lines.empty()) return "<none>";
    // Appended, not "<" + text: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    if (lines.size() > 1) return std::string("<").append(std::to_string(lines.size())).append(" lines>");
    return lines[0];
  }
};

}  // namespace tolvane::test
