#include "device/device_name.h"

#include "text/convert.h"

namespace tolvane {

std::optional<std::string> CanonicalDeviceName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper = UpperCase(name);
  std::string_view rest = upper;
  if (rest.starts_with("PIC18"))
    rest.remove_prefix(3);
  else if (rest.starts_with("P18"))
    rest.remove_prefix(1);
  constexpr std::size_t kLongest = 24;
  if (!rest.starts_with("18") || rest.size() < 3 || rest.size() > kLongest) return std::nullopt;
  for (const char c : rest)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
  return std::string(rest);
}

bool SameDeviceName(std::string_view a, std::string_view b) {
  const auto ca = CanonicalDeviceName(a);
  return ca && ca == CanonicalDeviceName(b);
}

}  // namespace tolvane
