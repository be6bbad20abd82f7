// Reader of a device's assembler include file.
//
// The file is walked once, top to bottom, in five phases that are started or
// ended by marker texts:
//   1. preamble, up to a line containing "Register Files";
//   2. register addresses ("PORTA EQU H'0F80'"), up to a line containing ";---";
//   3. bit names in groups under comment headers, up to a line containing ";===";
//   4. the configuration register block, from the first line beginning with
//      "_CONFIG" up to a blank line or a line beginning with ";";
//   5. the configuration option lines, up to a line containing "DEVID".
// The end of the lines ends whichever phase is running; later phases then do
// not run.
#include "device/inc_reader.h"

#include <cstddef>

#include "device/inc_text.h"
#include "text/convert.h"
#include "text/textfile.h"

namespace tolvane {

namespace {

// Name and value of a cleaned line "NAME EQU VALUE": the first and third
// blank-separated tokens, trimmed. Fewer than three tokens give an empty value.
struct NameValue {
  std::string name;
  std::string value;
};

NameValue ReadNameValue(std::string_view line) {
  // Split at single blanks: two blanks in a row make an empty token.
  std::string_view tokens[3];
  for (std::string_view& token : tokens) {
    const std::size_t blank = line.find(' ');
    token = line.substr(0, blank);
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  }
  return {Trim(tokens[0]), Trim(tokens[2])};  // tokens[1]: the keyword EQU, not examined
}

// The word after the first blank of a comment line, upper-cased. Empty when the
// line has no blank, when no further blank follows, or when the first blank is
// directly followed by another.
std::string HeaderWord(std::string_view line) {
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return {};
  const std::string_view rest = Slice(line, first + 1);
  const std::size_t end = rest.find(' ');
  if (end == std::string_view::npos) return {};
  return UpperCase(rest.substr(0, end));
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the line offers the XINST setting: "_XINST_ON_" (an option symbol)
// or "XINST", blanks, "=", blanks, "ON" (the comment that lists the setting's
// values).
bool OffersXinst(std::string_view line) {
  constexpr std::string_view kName = "XINST";
  for (std::size_t p = line.find(kName); p != std::string_view::npos; p = line.find(kName, p + 1)) {
    if (p > 0 && line.substr(p - 1, 10) == "_XINST_ON_") return true;
    std::size_t q = p + kName.size();
    const auto blanks = [&] {
      while (q < line.size() && (line[q] == ' ' || line[q] == '\t')) ++q;
    };
    blanks();
    if (q >= line.size() || line[q] != '=') continue;
    ++q;
    blanks();
    const char after = q + 2 < line.size() ? line[q + 2] : ' ';
    if (line.substr(q, 2) == "ON" && !IsAsciiAlnum(after) && after != '_') return true;
  }
  return false;
}

}  // namespace

std::string Clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\t') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

void ProcessIncLines(const TextLines& lines, SfrTable& sfr, DeviceData& dev) {
  const std::size_t n = lines.size();
  std::size_t i = 0;
  dev.offersXinst = false;
  for (std::size_t k = 0; k < n && !dev.offersXinst; ++k) dev.offersXinst = OffersXinst(lines[k]);

  // Phase 1: skip to the start of the register list.
  bool found = false;
  while (i < n && !found) found = Contains(lines[i++], "Register Files");
  if (!found) return;

  // Phase 2: register addresses, each giving a device entry "F80 PORTA".
  found = false;
  while (i < n) {
    const std::string_view line = lines[i++];
    if (Contains(line, ";---")) {
      // This line opens the first group of bit names.
      dev.bitNames.push_back(HeaderWord(line));
      found = true;
      break;
    }
    std::string cleaned = Clean(line);
    if (const std::size_t semi = cleaned.find(';'); semi != std::string::npos) cleaned.erase(semi);
    const NameValue nv = ReadNameValue(cleaned);
    if (nv.value.empty()) continue;
    // Characters 3-6 are the four address digits of H'0F80'; all zeros or
    // anything that is not hex (a short value takes in the closing quote) is
    // not a register.
    std::string literal = "$";
    literal += Slice(nv.value, 2, 4);
    if (ParseHexLiteral(literal) == 0) continue;
    sfr.AddDeviceEntry(std::string(Slice(nv.value, 3, 3)) + " " + nv.name);
  }
  if (!found) return;

  // Phase 3: bit names. Comment lines give header items, bit lines "7 RBPU".
  found = false;
  while (i < n && !found) {
    const std::string_view line = lines[i++];
    if (IsBlankLine(line)) continue;
    if (Contains(line, ";")) {
      dev.bitNames.push_back(HeaderWord(line));
      found = Contains(line, ";===");
      continue;
    }
    const NameValue nv = ReadNameValue(Clean(line));
    if (nv.value.empty()) continue;
    // The sixth character of H'0007' is the bit number.
    dev.bitNames.push_back(std::string(Slice(nv.value, 5, 1)) + " " + nv.name);
  }
  if (!found) return;

  // Phase 4: the configuration register block.
  dev.configRegisters.clear();
  found = false;
  while (i < n && !found) {
    const std::string_view line = lines[i++];
    if (UpperCase(Slice(line, 0, 7)) == "_CONFIG") {
      dev.configRegisters.push_back(Clean(line));
      found = true;
    }
  }
  if (!found) return;

  std::string_view closingComment;
  while (i < n) {
    const std::string_view line = lines[i++];
    if (IsBlankLine(line)) break;
    dev.configRegisters.push_back(Clean(line));
    if (line.front() == ';') {
      closingComment = line;
      break;
    }
  }
  // The option list is emptied also when the file ends inside the register
  // block: options of an earlier device must not be read against this
  // device's registers.
  dev.configOptions.clear();
  if (!closingComment.empty()) dev.configOptions.emplace_back(closingComment);

  // Phase 5: the option lines, up to the device ID equates.
  while (i < n) {
    const std::string_view line = lines[i++];
    if (Contains(line, "DEVID")) break;
    dev.configOptions.push_back(Clean(line));
  }
}

void ProcessIncFile(const std::filesystem::path& file, SfrTable& sfr, DeviceData& dev) {
  const TextLines lines = ReadTextLines(file);
  RefuseNonText(lines);
  const std::size_t before = sfr.DeviceEntryCount();
  ProcessIncLines(lines, sfr, dev);
  if (sfr.DeviceEntryCount() == before)
    throw InputError(
        "none of the device's entries found: no register addresses after a "
        "\"Register Files\" line; is this a device include file?");
}

}  // namespace tolvane
