#include "device/device_messages.h"

#include "text/convert.h"

namespace tolvane {

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      AppendHex(out, u, 2);
    } else {
      out += c;
    }
  }
  return out;
}

std::string DeviceMessage::ToString() const {
  std::string out = EscapeControls(file.string());
  if (line > 0) {
    out += ':';
    AppendDecimal(out, static_cast<long long>(line));
  }
  out += ": ";
  out += EscapeControls(text);
  return out;
}

}  // namespace tolvane
