#include "hex/hex_records.h"

#include <cstdint>

#include "convert/convert.h"

namespace tolvane {

void DecodeRecords(const std::vector<std::string>& slHexLines, WordList& slWords) {
  slWords.items.reserve(slWords.items.size() + slHexLines.size() * 9);
  slWords.lines.reserve(slWords.items.capacity());
  for (std::size_t i = 0; i < slHexLines.size(); ++i) {
    const std::string_view line = slHexLines[i];
    const std::string_view type = Copy(line, 8, 2);
    const std::size_t lineNo = i + 1;
    try {
      if (type == "00") DecodeDataRecord(line, slWords, lineNo);
      else if (type == "01") DecodeEofRecord(line, slWords, lineNo);
      else if (type == "02") DecodeExtSegmentRecord(line, slWords, lineNo);
      else if (type == "03") DecodeStartSegmentRecord(line, slWords, lineNo);
      else if (type == "04") DecodeExtLinearRecord(line, slWords, lineNo);
      else if (type == "05") DecodeStartLinearRecord(line, slWords, lineNo);
      // Any other type, and blank or short lines, give no item.
    } catch (const ConversionError& e) {
      throw InputError(std::string("record address ") + e.what(), lineNo);
    }
  }
}

void DecodeDataRecord(std::string_view rec, WordList& slWords, std::size_t line) {
  const std::string_view data = rec.size() > 11 ? Copy(rec, 10, rec.size() - 11) : std::string_view();
  AddDataWords(Copy(rec, 4, 4), data, slWords, line);
}

void DecodeEofRecord(std::string_view, WordList& slWords, std::size_t line) {
  slWords.Add(">>01 EOF Record", line);
}

void DecodeExtSegmentRecord(std::string_view, WordList& slWords, std::size_t line) {
  slWords.Add(">>02 Extended Segment Address Record", line);
}

void DecodeStartSegmentRecord(std::string_view, WordList& slWords, std::size_t line) {
  slWords.Add(">>03 Start Segment Address Record", line);
}

void DecodeExtLinearRecord(std::string_view rec, WordList& slWords, std::size_t line) {
  std::string item = ">>04 ";
  item += Copy(rec, 10, 4);
  item += "0000";
  slWords.Add(std::move(item), line);
}

void DecodeStartLinearRecord(std::string_view, WordList& slWords, std::size_t line) {
  slWords.Add(">>05 Start Linear Address Record", line);
}

void AddDataWords(std::string_view addr, std::string_view data, WordList& slWords,
                  std::size_t line) {
  const std::int32_t value = HexToInt(addr);
  std::string label = "_lbl_";
  if (value >= 0) {
    // The last six digits of the address in decimal, with leading zeros.
    char digits[6];
    auto v = static_cast<std::uint32_t>(value) % 1000000u;
    for (int i = 5; i >= 0; --i, v /= 10) digits[i] = static_cast<char>('0' + v % 10);
    label.append(digits, 6);
  } else {
    const std::string dec = "000000" + std::to_string(value);
    label += dec.substr(dec.size() - 6);
  }
  label += "\t; ";
  label += addr;
  slWords.Add(std::move(label), line);

  // Each word: the second byte's digits, then the first byte's.
  const std::size_t n = data.size();
  const char* p = data.data();
  for (std::size_t k = 0; k < n / 4; ++k, p += 4)
    slWords.Add(std::string{p[2], p[3], p[0], p[1]}, line);
  if (n % 4 == 2) slWords.Add(std::string{p[0], p[1], '.', '.'}, line);
  // One or three digits left over give no item.
}

}  // namespace tolvane
