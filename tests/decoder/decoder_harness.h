#pragma once
// Lists single instructions the way the listing walk does (FetchInstruction and
// the printer over items the test writes as the word pane shows them), and
// shows what they left behind: the lines, the call-list entries in their
// sorted order and text form ("000098\tBRA     ; $0062"), and where the walk
// goes on.
//
// Items, as texts: "D7FE" a word, "12.." and "..12" lone low and high bytes,
// "_lbl_000200\t; 00C8" the start of a record at the decimal address it
// carries, ">>01 EOF Record" (any text starting with ">>") a marker. Code
// items take consecutive addresses from the start address, or from the last
// record item's.
#include <string>
#include <vector>

#include "hex/image_items.h"
#include "hex/memory_image.h"
#include "output/listing/listing_printer.h"
#include "text/convert.h"

namespace tolvane::test {

// The call list in the text form of its entries: digits, TAB, text.
struct CallTexts {
  std::vector<CallEntry> entries;

  std::vector<std::string> Items() const {
    std::vector<CallEntry> sorted = entries;
    SortCallList(sorted);
    std::vector<std::string> out;
    for (const CallEntry& e : sorted) {
      std::string text;
      AppendLabelDigits(text, static_cast<std::uint32_t>(e.target));
      text += '\t';
      text += EntryText(e);
      out.push_back(text);
    }
    return out;
  }
  std::size_t Count() const { return entries.size(); }
  bool Empty() const { return entries.empty(); }
  std::string operator[](std::size_t i) const { return Items().at(i); }
};

// Items and an image made from item texts; code items from `address` on.
inline std::vector<ImageItem> ItemsFromTexts(const std::vector<std::string>& texts, std::uint32_t address,
                                             MemoryImage& image) {
  std::vector<ImageItem> items;
  for (const std::string& text : texts) {
    ImageItem item;
    if (text.starts_with(">>")) {
      item.kind = ItemKind::kMarker;
      item.type = RecordType::kStartLinear;
      if (text.starts_with(">>01")) item.type = RecordType::kEndOfFile;
    } else if (text.starts_with("_lbl_")) {
      item.kind = ItemKind::kRecord;
      address = static_cast<std::uint32_t>(std::stoul(text.substr(5, 6)));
      item.address = address;
    } else {
      const auto digits = [&](std::size_t at) { return HexDigitsValue(std::string_view(text).substr(at, 2)); };
      item.address = address;
      if (text.size() == 4 && text.substr(2) == "..") {
        item.kind = ItemKind::kLowByte;
        item.value = static_cast<std::uint16_t>(digits(0).value());
        const auto byte = static_cast<std::uint8_t>(item.value);
        image.Write(address, &byte, 1);
      } else if (text.size() == 4 && text.substr(0, 2) == "..") {
        item.kind = ItemKind::kHighByte;
        item.value = static_cast<std::uint16_t>(digits(2).value());
        const auto byte = static_cast<std::uint8_t>(item.value);
        image.Write(address + 1, &byte, 1);
      } else {
        item.kind = ItemKind::kWord;
        item.value = static_cast<std::uint16_t>(digits(0).value() << 8 | digits(2).value());
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(item.value),
                                       static_cast<std::uint8_t>(item.value >> 8)};
        image.Write(address, bytes, 2);
      }
      address += 2;
    }
    items.push_back(item);
  }
  return items;
}

struct DecoderHarness {
  std::vector<std::string> words;
  CallTexts calls;
  SfrTable sfr;
  std::vector<std::string> bitNames;
  bool deviceSelected = false;
  DecodeOptions options;  // the instruction set
  // After DecodeAt: the last item the instruction used, and the byte address
  // of its last word.
  struct {
    int WordIndex = 0;
    int PC = 0;
  } walk;

  // Lists the item at `index`, which stands at byte address pc (the code
  // items before it just below); returns the lines it made.
  std::vector<std::string> DecodeAt(int index, int pc) {
    MemoryImage image;
    int before = 0;  // code items ahead of `index`, so that it lands at pc
    for (int i = 0; i < index; ++i) before += !words[static_cast<std::size_t>(i)].starts_with(">>");
    const std::vector<ImageItem> items = ItemsFromTexts(words, static_cast<std::uint32_t>(pc - 2 * before), image);
    const FetchedInstruction fetched = FetchInstruction(items, static_cast<std::size_t>(index), image, options);
    const std::int64_t address = items[static_cast<std::size_t>(index)].address;
    if (const auto entry = ReferenceOf(fetched, address)) calls.entries.push_back(*entry);
    ListingPrinter printer({sfr, deviceSelected, bitNames}, nullptr);
    TextLines out;
    printer.Print(fetched, address, out);
    walk.WordIndex = static_cast<int>(fetched.last);
    walk.PC = static_cast<int>(address) + 2 * (fetched.words - 1);
    return out.ToStrings();
  }

  // Replaces the items and lists the first.
  std::vector<std::string> Decode(std::vector<std::string> items, int pc = 0) {
    words = std::move(items);
    return DecodeAt(0, pc);
  }

  // The one line listed from `items`, or "<n lines>".
  std::string Line(std::vector<std::string> items, int pc = 0) {
    const auto lines = Decode(std::move(items), pc);
    if (lines.empty()) return "<none>";
    // Appended, not "<" + text: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    if (lines.size() > 1) return std::string("<").append(std::to_string(lines.size())).append(" lines>");
    return lines[0];
  }
};

}  // namespace tolvane::test
