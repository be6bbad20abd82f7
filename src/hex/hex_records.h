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
#include <string>
#include <string_view>
#include <vector>

#include "convert/text_lines.h"

namespace tolvane {

struct WordList {
  std::vector<std::string> items;   // slWords
  std::vector<std::size_t> lines;   // 1-based HEX line each item came from

  void Add(std::string item, std::size_t line) {
    items.push_back(std::move(item));
    lines.push_back(line);
  }
  void Clear() {
    items.clear();
    lines.clear();
  }
  std::size_t size() const { return items.size(); }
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
