#pragma once
// Intel HEX records to the word list.
//
// Items of the word list (told apart by their first character):
//   ">>..."  a marker, one per record of type 01 to 05, e.g. ">>04 00300000"
//   "_lbl_"  a label item ahead of a data record's words:
//            "_lbl_" + address in 6 decimal digits + TAB + "; " + 4 address digits
//   "0E41"   a word item, high byte first
//   "12.."   the last byte of a record with an odd number of bytes
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/text_lines.h"

namespace tolvane {

// What a word-list item is, as the listing pass reads it.
enum class ItemKind : std::uint8_t {
  kWord,     // a program word (four characters; see hexDigits)
  kOddByte,  // "12..": the last byte of a record with an odd number of bytes
  kLabel,    // "_lbl_...": the start of a data record, with its load address
  kMarker,   // ">>...": a record of type 01 to 05
  kSkipped,  // "@...": passed over
};

// The typed view of one item. The texts stay the word list's (slWords shows
// and prints them), so a view is only valid while the list is unchanged.
struct ImageItem {
  ItemKind kind = ItemKind::kSkipped;
  // kWord: all four characters are hex digits; kOddByte: both digits are.
  bool hexDigits = false;
  // ... and all of them in upper case ('0'-'9', 'A'-'F'), as nearly every item has them.
  bool upperDigits = false;
  // kWord: the word, high byte first; kOddByte: the byte in bits 15-8.
  std::uint16_t value = 0;
  // kLabel: the load address from its six decimal digits, or -1 when they are
  // not decimal; kMarker: the record type (characters 3-4), or -1.
  std::int32_t number = -1;
  std::string_view text;  // the item itself
};

// The typed view of an item text. Any text is taken: an item that is no label,
// marker or "@" item is a word, whatever its characters. The common case, a
// word of four hex digits, is read here; ItemOfText reads the rest.
ImageItem ItemOfText(std::string_view text);
inline ImageItem ItemOf(std::string_view text) {
  if (text.size() == 4) {
    const unsigned d0 = HexDigitInfo(text[0]), d1 = HexDigitInfo(text[1]);
    const unsigned d2 = HexDigitInfo(text[2]), d3 = HexDigitInfo(text[3]);
    const unsigned all = d0 | d1 | d2 | d3;
    if ((all & kNoHexDigit) == 0) {
      ImageItem item;
      item.kind = ItemKind::kWord;
      item.hexDigits = true;
      item.upperDigits = (all & kLowerHexDigit) == 0;
      item.value = static_cast<std::uint16_t>((d0 & 15u) << 12 | (d1 & 15u) << 8 | (d2 & 15u) << 4 | (d3 & 15u));
      item.text = text;
      return item;
    }
  }
  return ItemOfText(text);
}

struct WordList {
  TextLines items;                  // slWords
  std::vector<std::uint32_t> lines; // 1-based HEX line each item came from
  // The items that are no word (labels, markers and "@" items: those that
  // start with '_', '>' or '@'), by index, so that a search for one address
  // can pass over whole records. It covers the first markedItems items; Add
  // and DecodeRecords keep it up to date.
  std::vector<std::uint32_t> marks;
  std::size_t markedItems = 0;
  // Marks that start with '_' but are no label of DecodeRecords' form
  // (IsRecordLabel): "words" of data that is no hex, or hand-made items.
  std::size_t otherLabels = 0;

  static bool IsMark(std::string_view item) {
    return !item.empty() && (item[0] == '_' || item[0] == '>' || item[0] == '@');
  }
  // A label as DecodeRecords writes it, as far as a search for an address
  // relies on it: 18 characters with no ';' before the "; " at 12, so that
  // at most four address digits follow.
  static bool IsRecordLabel(std::string_view item) {
    return item.size() == 18 && item[0] == '_' && std::memchr(item.data(), ';', 12) == nullptr;
  }
  void Add(std::string_view item, std::size_t line) {
    if (markedItems == items.size()) {
      if (IsMark(item)) {
        marks.push_back(static_cast<std::uint32_t>(items.size()));
        if (item[0] == '_' && !IsRecordLabel(item)) ++otherLabels;
      }
      ++markedItems;
    }
    items.push_back(item);
    lines.push_back(static_cast<std::uint32_t>(line));
  }
  void Clear() {
    items.clear();
    lines.clear();
    marks.clear();
    markedItems = 0;
    otherLabels = 0;
  }
  std::size_t size() const { return items.size(); }
  ImageItem Item(std::size_t i) const { return ItemOf(items[i]); }
};

// Turns all lines into word list items, in file order (records after the EOF
// record included). A record address that is not hexadecimal throws InputError
// naming the 1-based line.
void DecodeRecords(const TextLines& slHexLines, WordList& slWords);

// A record whose checksum does not match its bytes.
struct BadChecksum {
  std::size_t line;    // 1-based HEX line
  unsigned stated;     // the checksum byte the record carries
  unsigned computed;   // the checksum its other bytes call for
  friend bool operator==(const BadChecksum&, const BadChecksum&) = default;
};

// The records whose checksum is wrong, in file order. Only whole records are
// checked: a line of ':' and an odd number of hexadecimal digits (either case)
// whose length matches its byte count. Other lines are left to the decoder.
std::vector<BadChecksum> CheckRecordSums(const TextLines& slHexLines);
// "checksum is 3A, the record sums to 3C"
std::string ChecksumMessage(const BadChecksum& bad);

// The handlers of one record line each; `line` is the 1-based line number.
void DecodeDataRecord(std::string_view rec, WordList& slWords, std::size_t line);
void DecodeEofRecord(std::string_view rec, WordList& slWords, std::size_t line);
void DecodeExtSegmentRecord(std::string_view rec, WordList& slWords, std::size_t line);
void DecodeStartSegmentRecord(std::string_view rec, WordList& slWords, std::size_t line);
void DecodeExtLinearRecord(std::string_view rec, WordList& slWords, std::size_t line);
void DecodeStartLinearRecord(std::string_view rec, WordList& slWords, std::size_t line);

// Appends a data record's label item and its word items. Throws
// ConversionError when addr is not hexadecimal.
void AddDataWords(std::string_view addr, std::string_view data, WordList& slWords,
                  std::size_t line);

}  // namespace tolvane
