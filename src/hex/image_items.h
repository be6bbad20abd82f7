#pragma once
// The image in the order of its file: for each record, a record item and the
// program words it holds, or one marker item for a record of another type.
// The listing walks these items; the word pane and --words show their texts.
//
// Words are paired by address: the byte at an even address is a word's low
// byte, the byte at the next odd address its high byte, whichever records they
// come from. A record that ends on an even address is joined with the data
// record that follows it in the file (over address records) when that one
// starts right after it; a byte whose partner is nowhere in the image stays a
// lone byte.
//
// Item texts (what the word pane shows):
//   "_lbl_000016\t; 0010"  a data record: its load address in six decimal and four hex digits
//   "0E41"                  a word, high byte first
//   "12.." and "..12"       a lone low (even address) and a lone high (odd address) byte
//   ">>04 00300000"         an extended linear address record; the other types a fixed text
//   ">>01 EOF Record"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hex/memory_image.h"
#include "text/text_lines.h"

namespace tolvane {

enum class ItemKind : std::uint8_t {
  kWord,      // a whole program word
  kLowByte,   // a byte at an even address whose high byte is not in the image
  kHighByte,  // a byte at an odd address whose low byte is not in the image
  kRecord,    // the start of a data record
  kMarker,    // a record of another type
};

struct ImageItem {
  ItemKind kind = ItemKind::kWord;
  RecordType type = RecordType::kData;  // kMarker: the record's type
  // kWord: high << 8 | low; kLowByte, kHighByte: the byte; kRecord: its load
  // address field; kMarker of an address record: the value it holds.
  std::uint16_t value = 0;
  // Words and bytes: the word's (even) address. kRecord: the address of the
  // first word it starts (its own address, or the word one below an odd one,
  // or the word one above when its first byte went into the word before).
  // kMarker of an address record: the base it sets.
  std::uint32_t address = 0;
  std::uint32_t record = 0;  // index in MemoryImage::Records()

  bool IsCode() const { return kind == ItemKind::kWord || kind == ItemKind::kLowByte || kind == ItemKind::kHighByte; }
  bool IsLone() const { return kind == ItemKind::kLowByte || kind == ItemKind::kHighByte; }
};

// The items of an image, in file order.
std::vector<ImageItem> ItemsOf(const MemoryImage& image);

// Writes the item's text at out (at most 40 characters) and returns its end.
char* PutItemText(char* out, const ImageItem& item);
std::string ItemText(const ImageItem& item);

// The item texts as the word pane shows them, with the HEX line of each.
struct WordList {
  TextLines items;
  std::vector<std::uint32_t> lines;  // 1-based HEX line of each item
  std::size_t size() const { return items.size(); }
  void Clear() {
    items.clear();
    lines.clear();
  }
};
WordList MakeWordList(const MemoryImage& image, const std::vector<ImageItem>& items);

}  // namespace tolvane
