#include "names/reserved_names.h"

#include <string_view>

#include "decoder/mnemonics.h"
#include "text/convert.h"

namespace tolvane {

namespace {

bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '?';
}

// Every run of name characters in text.
void AddWords(std::string_view text, ReservedNames& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !IsNameChar(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    if (i > start) out.upper.insert(UpperCase(text.substr(start, i - start)));
  }
}

// The first word of a line ("_CONFIG1H EQU H'300001'").
std::string_view FirstWord(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && IsNameChar(line[n])) ++n;
  return line.substr(0, n);
}

}  // namespace

ReservedNames ReservedNamesFor(const SfrTable& sfr, const DeviceData* device) {
  ReservedNames out;
  for (int op = 0; op < 256; ++op) {
    const std::string_view m = Mnemonic(static_cast<Opcode>(op));
    if (m != "?") out.upper.insert(UpperCase(m));
  }
  // "F80 PORTA", "62  SPPDATA", "FD9 FSR2L/FSR2": the names after the key.
  const SfrTable builtIn;
  for (const SfrTable* table : {&builtIn, &sfr})
    for (const std::string& item : table->Items()) {
      const std::size_t blank = item.find(' ');
      if (blank != std::string::npos) AddWords(std::string_view(item).substr(blank), out);
    }
  if (device) {
    // "7 RBPU" bit items and "PORTA" headers.
    for (const std::string& item : device->bitNames)
      AddWords(item.size() > 2 && item[1] == ' ' ? std::string_view(item).substr(2) : std::string_view(item), out);
    for (const auto* list : {&device->configRegisters, &device->configOptions})
      for (const std::string& line : *list)
        if (const std::string_view w = FirstWord(line); !w.empty()) out.upper.insert(UpperCase(w));
  }
  return out;
}

}  // namespace tolvane
