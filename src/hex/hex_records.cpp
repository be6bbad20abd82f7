#include "hex/hex_records.h"

#include <cstdint>
#include <cstring>

#include "convert/convert.h"

namespace tolvane {

ImageItem ItemOfText(std::string_view text) {
  ImageItem item;
  item.text = text;
  const char first = text.empty() ? '\0' : text[0];
  if (first == '>') {
    item.kind = ItemKind::kMarker;
    if (text.size() >= 4 && text[2] >= '0' && text[2] <= '9' && text[3] >= '0' && text[3] <= '9')
      item.number = (text[2] - '0') * 10 + (text[3] - '0');
    return item;
  }
  if (first == '@') return item;
  if (first == '_') {
    item.kind = ItemKind::kLabel;
    const std::string_view digits = text.size() > 5 ? text.substr(5, 6) : std::string_view();
    std::int32_t v = digits.empty() ? -1 : 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        v = -1;
        break;
      }
      v = v * 10 + (c - '0');
    }
    item.number = v;
    return item;
  }
  item.kind = ItemKind::kWord;
  if (text.size() != 4) return item;
  const int d0 = HexDigitValue(text[0]), d1 = HexDigitValue(text[1]);
  if (text[2] == '.' && text[3] == '.') {
    item.kind = ItemKind::kOddByte;
    item.hexDigits = d0 >= 0 && d1 >= 0;
    item.upperDigits = ((HexDigitInfo(text[0]) | HexDigitInfo(text[1])) & (kNoHexDigit | kLowerHexDigit)) == 0;
    if (item.hexDigits) item.value = static_cast<std::uint16_t>((d0 << 12) | (d1 << 8));
    return item;
  }
  const int d2 = HexDigitValue(text[2]), d3 = HexDigitValue(text[3]);
  item.hexDigits = (d0 | d1 | d2 | d3) >= 0;
  item.upperDigits = ((HexDigitInfo(text[0]) | HexDigitInfo(text[1]) | HexDigitInfo(text[2]) |
                       HexDigitInfo(text[3])) & (kNoHexDigit | kLowerHexDigit)) == 0;
  if (item.hexDigits) item.value = static_cast<std::uint16_t>((d0 << 12) | (d1 << 8) | (d2 << 4) | d3);
  return item;
}

void DecodeRecords(const TextLines& slHexLines, WordList& slWords) {
  // Room for the most items the lines can give: a line of a record type (ten
  // characters or more) gives a marker, or a label and a word per four digits.
  // Blank and short lines give none, so they reserve nothing.
  std::size_t items = slWords.items.size(), chars = 0;
  for (const std::string_view line : slHexLines)
    if (line.size() >= 10) {
      items += line.size() / 4 + 2;
      chars += line.size();
    }
  // Word items take four characters for four digits; a label item 18 for a
  // record of at least 11.
  slWords.items.reserve(items, slWords.items.chars().size() + chars * 3 + 64);
  slWords.lines.reserve(items);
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
    unsigned sum = 0;
    int digits = 0;  // negative once any character is no hex digit
    const auto* c = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t k = 1; k < line.size(); k += 2) {
      const int hi = kHexDigitValues[c[k]], lo = kHexDigitValues[c[k + 1]];
      digits |= hi | lo;
      sum += static_cast<unsigned>(hi * 16 + lo);
    }
    if (digits < 0) continue;
    const auto last = static_cast<unsigned>(HexDigitValue(line[line.size() - 2]) * 16 +
                                            HexDigitValue(line[line.size() - 1]));
    const unsigned count = static_cast<unsigned>(HexDigitValue(line[1]) * 16 + HexDigitValue(line[2]));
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
  slWords.Add(item, line);
}

void DecodeStartLinearRecord(std::string_view, WordList& slWords, std::size_t line) {
  slWords.Add(">>05 Start Linear Address Record", line);
}

void AddDataWords(std::string_view addr, std::string_view data, WordList& slWords,
                  std::size_t line) {
  const std::int32_t value = HexToInt(addr);
  const std::size_t n = data.size();
  const std::size_t words = n / 4 + (n % 4 == 2 ? 1 : 0);
  // The label and the words are written in place, one after the other.
  TextLines& items = slWords.items;
  // The label is a mark, and so is a "word" whose first character makes it
  // read as one (data that is no hex digits).
  const bool marked = slWords.markedItems == items.size();
  if (marked) slWords.marks.push_back(static_cast<std::uint32_t>(items.size()));
  char* out = items.Room(5 + 6 + 3 + addr.size() + 4 * words);
  const char* const label = out;
  std::memcpy(out, "_lbl_", 5);
  out += 5;
  if (value >= 0) {
    // The last six digits of the address in decimal, with leading zeros.
    out = PutSixDigits(out, static_cast<std::uint32_t>(value));
  } else {
    const std::string dec = "000000" + std::to_string(value);
    std::memcpy(out, dec.data() + dec.size() - 6, 6);
    out += 6;
  }
  std::memcpy(out, "\t; ", 3);
  out += 3;
  if (!addr.empty()) std::memcpy(out, addr.data(), addr.size());
  out += addr.size();
  if (marked && !WordList::IsRecordLabel(std::string_view(label, static_cast<std::size_t>(out - label))))
    ++slWords.otherLabels;
  items.EndLine(out);

  // Ends the four characters at out as an item. A "word" whose first character
  // makes it read as a mark (data that is no hex digits) goes in the index;
  // one that starts with '_' reads as a label of no record's form.
  const auto endWord = [&] {
    if (marked && WordList::IsMark(std::string_view(out, 1))) {
      slWords.marks.push_back(static_cast<std::uint32_t>(items.size()));
      if (out[0] == '_') ++slWords.otherLabels;
    }
    out += 4;
    items.EndLine(out);
  };
  // Each word: the second byte's digits, then the first byte's.
  const char* p = data.data();
  for (std::size_t k = 0; k < n / 4; ++k, p += 4) {
    out[0] = p[2];
    out[1] = p[3];
    out[2] = p[0];
    out[3] = p[1];
    endWord();
  }
  if (n % 4 == 2) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = '.';
    out[3] = '.';
    endWord();
  }
  // One or three digits left over give no item.
  slWords.lines.insert(slWords.lines.end(), 1 + words, static_cast<std::uint32_t>(line));
  if (marked) slWords.markedItems = items.size();
}

}  // namespace tolvane
