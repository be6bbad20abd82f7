#pragma once
// Device names in every form a user gives them: "18F57Q43", "PIC18F57Q43",
// "p18f57q43", in any case, all name one device. The command line, the
// window's filter and the catalogue compare names through CanonicalDeviceName.
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The canonical form of a PIC18 device name: upper case, without a leading
// "PIC" or "P" and blanks around ("18F57Q43", "18LF452"). Nothing when the text is no such
// name: it must start with "18" (after the prefix) and hold only letters and
// digits, at most 24 of them (a name with a blank, a line end or an escape
// character is none).
std::optional<std::string> CanonicalDeviceName(std::string_view name);

// Whether two texts name the same device (both must be device names).
bool SameDeviceName(std::string_view a, std::string_view b);

}  // namespace tolvane
