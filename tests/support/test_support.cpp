#include "support/test_support.h"

#include <cctype>
#include <cstdio>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tolvane::test {

TempDir::TempDir() {
  std::random_device rd;
  // create_directory returns false when the name is already taken, so only a clash leads to
  // another try; other failures throw from it at once.
  for (int i = 0; i < 100; ++i) {
    auto p = fs::temp_directory_path() / ("tolvane-test-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back write permission that a test may have taken away; a symbolic
  // link is passed by, so that what it leads to (/dev/null) keeps its mode.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const std::string& name, const std::string& content) const {
  auto p = path_ / name;
  std::ofstream f(p, std::ios::binary);
  f << content;
  return p;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string JoinedLines(const TextLines& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) (s += lines[i]) += '\n';
  return s;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  TempDir tmp;
  const auto outPath = tmp.path() / "out", errPath = tmp.path() / "err";
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    std::string prog = program;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(prog.c_str(), argv.data());
    _exit(127);
  }
  RunResult r;
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

RunResult RunCli(const std::vector<std::string>& args) { return RunProgram(TOLVANE_CLI, args); }

fs::path GputilsHeaderDir() {
  fs::path p = "/usr/share/gputils/header";
  std::error_code ec;
  return fs::is_directory(p, ec) ? p : fs::path();
}

std::string HexRecord(int type, int address, const std::vector<int>& bytes) {
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<int>(bytes.size()), address & 0xFFFF, type);
  std::string line = head;
  // The checksum makes all bytes of the record add up to 0 modulo 256. Type 4 at address 0 with
  // bytes 00 F0 sums to 2 + 4 + F0 = F6, so it ends in 0A.
  int sum = static_cast<int>(bytes.size()) + ((address >> 8) & 0xFF) + (address & 0xFF) + type;
  for (const int b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b & 0xFF);
    line += hex;
    sum += b;
  }
  char check[3];
  // The outer mask turns 0x100 into 00 when the sum's low byte is already 0.
  std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + check;
}

void AppendDataRecords(std::vector<std::string>& lines, std::uint32_t address, const std::vector<std::uint8_t>& bytes,
                       const std::vector<std::size_t>& lengths, std::int64_t& upper) {
  std::size_t next = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::uint32_t at = address + static_cast<std::uint32_t>(done);
    if (upper != at >> 16) {
      upper = at >> 16;
      lines.push_back(HexRecord(4, 0, {static_cast<int>(upper >> 8), static_cast<int>(upper & 0xFF)}));
    }
    std::size_t n = std::min(lengths[next++ % lengths.size()], bytes.size() - done);
    n = std::min<std::size_t>(n, 0x10000 - (at & 0xFFFF));
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(done);
    lines.push_back(
        HexRecord(0, static_cast<int>(at & 0xFFFF), std::vector<int>(from, from + static_cast<std::ptrdiff_t>(n))));
    done += n;
  }
}

std::vector<std::string> HexFromItems(const std::vector<std::string>& items) {
  std::vector<std::string> lines;
  int address = -1;  // of the open data record; -1: none
  std::vector<int> bytes;
  // Closes the open record, if there is one, and must run before any other record is added so that
  // the lines keep the order of the items.
  const auto flush = [&] {
    if (address >= 0) lines.push_back(HexRecord(0, address, bytes));
    address = -1;
    bytes.clear();
  };
  const auto hex = [](const std::string& s, std::size_t at, std::size_t n) {
    return static_cast<int>(std::stoul(s.substr(at, n), nullptr, 16));
  };
  for (const std::string& item : items) {
    if (item.starts_with("_lbl_")) {
      flush();
      address = hex(item, 14, 4);
    } else if (item.starts_with(">>")) {
      flush();
      const int type = item[3] - '0';
      if (type == 4) {
        const int upper = hex(item, 5, 4);
        lines.push_back(HexRecord(4, 0, {upper >> 8, upper & 0xFF}));
      } else if (type == 2) {
        lines.push_back(HexRecord(2, 0, {0, 0}));
      } else if (type == 3 || type == 5) {
        lines.push_back(HexRecord(type, 0, {0, 0, 0, 0}));
      } else {
        lines.push_back(HexRecord(1, 0, {}));
      }
    } else {
      // This also applies after a ">>" item, since flush has cleared the address.
      if (address < 0) address = 0;
      if (item.size() == 4 && item.substr(2) == "..") {
        bytes.push_back(hex(item, 0, 2));
      } else {
        bytes.push_back(hex(item, 2, 2));
        bytes.push_back(hex(item, 0, 2));
      }
    }
  }
  flush();
  return lines;
}

std::string TestNameOf(const std::string& description) {
  std::string name = description;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace tolvane::test
