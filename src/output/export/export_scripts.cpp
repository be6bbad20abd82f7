#include "output/export/export_scripts.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "text/convert.h"

namespace tolvane {

namespace {

std::string Hex6(std::uint32_t v) {
  std::string s = "0x";
  AppendHex(s, v, 6);
  return s;
}

// The code point of the UTF-8 character at s[i] and its length; an invalid
// byte is U+FFFD of one byte.
std::pair<std::uint32_t, std::size_t> CodePoint(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  std::uint32_t cp = n == 1 ? b : b & (0x7Fu >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = cp << 6 | (c & 0x3Fu);
  }
  return {cp, n};
}

// A Python string literal of the text (u"..." for Jython 2.7 and Python 3
// alike): printable ASCII as it is but for the quote and the backslash,
// every other character as an escape.
std::string PyString(std::string_view s) {
  std::string out = "u\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto [cp, n] = CodePoint(s, i);
    i += n;
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", cp);
      out += buf;
    }
  }
  return out + '"';
}

// The image's name as a line of a script's heading: printable ASCII only.
std::string SafeHeading(std::string_view s) {
  std::string out;
  for (const char c : s) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

// The routines' entries that a label stands at, with the label's name.
std::vector<std::pair<std::uint32_t, std::string>> Functions(const ExportInput& in) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const Routine& r : in.analysis.Routines())
    if (const Label* l = in.labels.At(r.entry)) out.emplace_back(r.entry, in.labels.Name(*l));
  return out;
}

void PyTable(TextLines& out, std::string_view name, const std::vector<std::pair<std::uint32_t, std::string>>& rows) {
  out.push_back(std::string(name) + " = [");
  for (const auto& [a, text] : rows) out.push_back("    (" + Hex6(a) + ", " + PyString(text) + "),");
  out.push_back("]");
}

std::vector<std::pair<std::uint32_t, std::string>> Rows(const std::map<std::uint32_t, std::string>& texts) {
  return {texts.begin(), texts.end()};
}

constexpr std::string_view kGhidraBody[] = {
    "",
    "from ghidra.program.model.symbol import SourceType",
    "",
    "",
    "def code(offset):",
    "    return currentProgram.getAddressFactory().getDefaultAddressSpace().getAddress(offset)",
    "",
    "",
    "def data(offset):",
    "    space = currentProgram.getAddressFactory().getAddressSpace(\"DATA\")",
    "    return None if space is None else space.getAddress(offset)",
    "",
    "",
    "for offset, name in LABELS:",
    "    createLabel(code(offset), name, True)",
    "for offset, name in FUNCTIONS:",
    "    entry = code(offset)",
    "    disassemble(entry)",
    "    function = getFunctionAt(entry)",
    "    if function is None:",
    "        createFunction(entry, name)",
    "    else:",
    "        function.setName(name, SourceType.USER_DEFINED)",
    "for offset, name in REGISTERS:",
    "    place = data(offset)",
    "    if place is not None:",
    "        createLabel(place, name, True)",
    "for offset, text in HEADERS:",
    "    setPlateComment(code(offset), text)",
    "for offset, text in COMMENTS:",
    "    setEOLComment(code(offset), text)",
    "print(\"Tolvane: %d labels, %d functions, %d registers, %d comments\" % (",
    "    len(LABELS), len(FUNCTIONS), len(REGISTERS), len(COMMENTS) + len(HEADERS)))",
};

// The names rizin keeps as they are: letters, digits and '_' ('?' and any
// other character as '_'). A name that needs no change keeps it; one that
// does takes another '_' at the end until it names no other place.
std::map<std::uint32_t, std::string> RizinNames(const Labels& labels) {
  std::map<std::uint32_t, std::string> out;
  std::set<std::string> taken;
  std::vector<std::pair<std::uint32_t, std::string>> changed;
  for (const Label& l : labels.All()) {
    const std::string name = labels.Name(l);
    std::string form;
    for (const char c : name)
      form += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
    if (form.empty() || (form[0] >= '0' && form[0] <= '9')) form.insert(0, "_");
    if (form == name && taken.insert(form).second)
      out[l.address] = form;
    else
      changed.emplace_back(l.address, form);
  }
  for (auto& [address, form] : changed) {
    while (!taken.insert(form).second) form += '_';
    out[address] = form;
  }
  return out;
}

// The image's name as the rizin script's heading may hold it: no character
// the command line reads as more than a letter.
std::string RizinHeading(std::string_view s) {
  std::string out;
  for (const char c : s)
    out += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ? c : '_';
  return out;
}

std::string Base64(std::string_view s) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 3) {
    const auto byte = [&](std::size_t k) {
      return k < s.size() ? std::uint32_t{static_cast<unsigned char>(s[k])} : 0u;
    };
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < s.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < s.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

}  // namespace

TextLines BuildGhidraScript(const ExportInput& in) {
  TextLines out;
  out.push_back("# Tolvane: the labels, functions and comments of " + SafeHeading(in.imageName));
  out.push_back("# @category Tolvane");
  out.push_back("# Run it from Ghidra's Script Manager on that image (language PIC-18).");
  std::vector<std::pair<std::uint32_t, std::string>> labels;
  for (const Label& l : in.labels.All()) labels.emplace_back(l.address, in.labels.Name(l));
  PyTable(out, "LABELS", labels);
  PyTable(out, "FUNCTIONS", Functions(in));
  const std::map<std::uint32_t, std::string> none;
  const Project* p = in.project;
  PyTable(out, "REGISTERS", Rows(p ? p->Names(NameKind::kRegister) : none));
  PyTable(out, "HEADERS", Rows(p ? p->Headers() : none));
  PyTable(out, "COMMENTS", Rows(p ? p->Comments() : none));
  for (const std::string_view line : kGhidraBody) out.push_back(line);
  return out;
}

TextLines BuildRizinScript(const ExportInput& in) {
  TextLines out;
  out.push_back("# Tolvane: the labels, functions and comments of " + RizinHeading(in.imageName));
  out.push_back("# Open the image with rizin -a pic -e asm.cpu=pic18 (or r2), then run this with . FILE");
  const std::map<std::uint32_t, std::string> names = RizinNames(in.labels);
  for (const Label& l : in.labels.All()) out.push_back("f " + names.at(l.address) + " @ " + Hex6(l.address));
  for (const auto& [a, name] : Functions(in)) {
    out.push_back("af @ " + Hex6(a));
    out.push_back("afn " + names.at(a) + " @ " + Hex6(a));
  }
  if (in.project) {
    for (const auto& [a, text] : in.project->Headers()) out.push_back("CCu base64:" + Base64(text) + " @ " + Hex6(a));
    for (const auto& [a, text] : in.project->Comments()) out.push_back("CCu base64:" + Base64(text) + " @ " + Hex6(a));
  }
  return out;
}

}  // namespace tolvane
