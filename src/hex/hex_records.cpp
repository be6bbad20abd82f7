#include "hex/hex_records.h"

#include <cstdint>

#include "convert/convert.h"

namespace tolvane {

void DecodeRecords(const TextLines& slHexLines, WordList& slWords) {
  // Room for the most items the lines can give: a line of a record type (ten
  // characters or more) gives a marker, or a label and a word per four digits.
  // Blank and short lines give none, so they reserve nothing.
  std::size_t most = slWords.items.size();
  for (const std::string_view line : slHexLines)
    if (line.size() >= 10) most += line.size() / 4 + 2;
  slWords.items.reserve(most);
  slWords.lines.reserve(most);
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

std::vector<BadChecksum> CheckRecordSums(const TextLines& slHexLines) {
  std::vector<BadChecksum> bad;
  for (std::size_t i = 0; i < slHexLines.size(); ++i) {
    const std::string_view line = slHexLines[i];
    if (line.size() < 11 || line.size() % 2 == 0 || line[0] != ':') continue;
    unsigned sum = 0, last = 0;
    bool hex = true;
    for (std::size_t k = 1; k < line.size() && hex; k += 2) {
      const int hi = HexDigit(line[k]), lo = HexDigit(line[k + 1]);
      hex = hi >= 0 && lo >= 0;
      last = static_cast<unsigned>(hi * 16 + lo);
      sum += last;
    }
    if (!hex) continue;
    const unsigned count = static_cast<unsigned>(HexDigit(line[1]) * 16 + HexDigit(line[2]));
    if (line.size() != 11 + 2 * count) continue;
    const unsigned computed = (0x100 - ((sum - last) & 0xFF)) & 0xFF;
    if (computed != last) bad.push_back({i + 1, last, computed});
  }
  return bad;
}

std::string ChecksumMessage(const BadChecksum& bad) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "checksum is ";
  text += {kHex[(bad.stated >> 4) & 15], kHex[bad.stated & 15]};
  text += ", the record sums to ";
  text += {kHex[(bad.computed >> 4) & 15], kHex[bad.computed & 15]};
  return text;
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
