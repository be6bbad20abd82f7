#include "names/register_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "text/convert.h"

namespace tolvane {

bool IsIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

RegisterNames::RegisterNames(const SfrTable* device) : device_(device != nullptr) {
  SfrTable builtIn;
  // Built-in names by access-bank address, the last of a key preferred
  // (PRODL over PROD, PCL over PC); "TRISA/DDRA" offers both halves.
  std::unordered_map<std::uint16_t, std::vector<std::string>> generic;
  for (const std::string& item : builtIn.Items()) {
    const std::size_t blank = item.find(' ');
    if (blank != 2) continue;
    const auto low = static_cast<std::uint16_t>(HexToInt(item.substr(0, 2)));
    std::vector<std::string>& list = generic[static_cast<std::uint16_t>(0xF00 | low)];
    const std::string name = Trim(item.substr(blank));
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) {
      list.insert(list.begin(), name);
    } else {
      // "TBLPTR/L" stands for TBLPTRL (and TBLPTR); in "E/CCP1AS" and
      // "H/LVDCON" the one-letter half is no name of its own.
      const std::string first = name.substr(0, slash), second = name.substr(slash + 1);
      std::vector<std::string> parts;
      if (second.size() == 1)
        parts = {first + second, first};
      else
        parts = {first, second};
      for (auto p = parts.rbegin(); p != parts.rend(); ++p)
        if (p->size() >= 3) list.insert(list.begin(), *p);
    }
  }
  if (!device) {
    for (auto& [addr, list] : generic)
      for (const std::string& n : list)
        if (addr >= 0xF80 && IsIdentifier(n)) {
          byAddress_.emplace(addr, n);
          break;
        }
    return;
  }
  // The device's entries ("F80 PORTA"), in table order per address.
  std::unordered_map<std::uint16_t, std::vector<std::string>> defined;
  for (const std::string& item : device->Items()) {
    const std::size_t blank = item.find(' ');
    if (blank != 3) continue;
    const std::string_view key(item.data(), 3);
    if (!std::all_of(key.begin(), key.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      continue;
    const std::string name = Trim(item.substr(blank));
    if (!IsIdentifier(name)) continue;
    defined[static_cast<std::uint16_t>(HexToInt(key))].push_back(name);
    deviceNames_.insert(name);
  }
  for (auto& [addr, list] : defined) {
    std::string chosen = list.front();
    if (const auto g = generic.find(addr); g != generic.end())
      for (const std::string& n : g->second)
        if (std::find(list.begin(), list.end(), n) != list.end()) {
          chosen = n;
          break;
        }
    byAddress_.emplace(addr, chosen);
  }
}

}  // namespace tolvane
