#include "support/gpasm.h"

#include <algorithm>
#include <sstream>

#include "support/test_support.h"
#include "text/textfile.h"

namespace fs = std::filesystem;

namespace tolvane::test {

bool HaveGpasm() { return RunProgram("gpasm", {"-v"}).status == 0; }

std::string GpasmPart(const std::string& device, bool& known) {
  known = !device.empty() && fs::exists("/usr/share/gputils/header/p" + device + ".inc");
  if (known) return "p" + device;
  // gpasm 1.4 does not know these parts; a part of the same family stands in.
  if (device == "18f46q35") return "p18f46k22";
  if (device == "18f67k40") return "p18f67k22";
  return "p18f8722";  // unknown: a part with 128 KB of program memory
}

Assembled Assemble(const fs::path& source, const std::vector<std::string>& gpasmArgs) {
  const fs::path rebuilt = fs::path(source).replace_extension(".rebuilt.hex");
  std::vector<std::string> args = {"-a", "inhx32", "-o", rebuilt.string()};
  args.insert(args.end(), gpasmArgs.begin(), gpasmArgs.end());
  // A device's configuration may choose the extended set by itself.
  if (ReadFile(source).find("\n; Extended instruction set") != std::string::npos &&
      std::find(args.begin(), args.end(), "-y") == args.end())
    args.push_back("-y");
  args.push_back(source.string());
  const auto gp = RunProgram("gpasm", args, source.parent_path());
  Assembled a;
  std::istringstream report(gp.out + gp.err);
  for (std::string line; std::getline(report, line);) {
    if (line.find("Warning[220]") != std::string::npos) {
      ++a.beyondMemory;
    } else if (line.find("Error[") != std::string::npos || line.find("Warning[") != std::string::npos ||
               line.find("Message[") != std::string::npos) {
      a.problem = "gpasm: " + line;
      return a;
    }
  }
  if (gp.status != 0) {
    a.problem = "gpasm failed: " + gp.out + gp.err;
    return a;
  }
  a.image = MemoryImage::FromHexLines(ReadTextLines(rebuilt));
  return a;
}

std::string CompareImages(const MemoryImage& shown, const MemoryImage& rebuilt) {
  std::ostringstream why;
  why << std::hex;
  for (const auto& run : shown.Runs())
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const auto address = static_cast<std::uint32_t>(run.address + i);
      const auto got = rebuilt.At(address);
      if (!got || *got != run.bytes[i]) {
        why << "byte at 0x" << address << ": 0x" << int{run.bytes[i]} << " shown, ";
        if (got)
          why << "0x" << int{*got} << " rebuilt";
        else
          why << "none rebuilt";
        return why.str();
      }
    }
  for (const auto& run : rebuilt.Runs())
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const auto address = static_cast<std::uint32_t>(run.address + i);
      if (shown.At(address)) continue;
      if (!shown.At(address ^ 1u) || run.bytes[i] != 0xFF) {
        why << "extra byte 0x" << int{run.bytes[i]} << " at 0x" << address;
        return why.str();
      }
    }
  return {};
}

}  // namespace tolvane::test
