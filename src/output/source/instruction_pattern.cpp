#include "output/source/instruction_pattern.h"

#include <algorithm>
#include <unordered_map>

#include "decoder/instruction.h"
#include "decoder/mnemonics.h"

namespace tolvane {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The mnemonic and operands of an instruction's text (no label, no comment):
// the operands split at commas outside quotes and parentheses, their blanks
// outside quotes left out.
struct Tokens {
  std::string mnemonic;
  std::vector<std::string> operands;
};

Tokens Split(std::string_view text) {
  Tokens t;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  while (i < text.size() && !IsBlank(text[i])) t.mnemonic += text[i++];
  std::string operand;
  char quote = 0;
  int depth = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      operand += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (IsBlank(c)) continue;
    any = true;
    if (c == ',' && depth == 0) {
      t.operands.push_back(std::move(operand));
      operand.clear();
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    operand += c;
  }
  if (any) t.operands.push_back(std::move(operand));
  return t;
}

// A source line without its label and comment.
std::string_view InstructionPart(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      line = line.substr(0, i);
      break;
    }
  }
  if (!line.empty() && !IsBlank(line[0])) {  // a label in the first column
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != ':') ++end;
    if (end < line.size() && line[end] == ':') ++end;
    line.remove_prefix(end);
  }
  return line;
}

// How many trailing operands of an instruction gpasm lets a programmer
// leave out, by mnemonic: from the decoder's table, through every word of
// both instruction sets.
unsigned OptionalOperands(const std::string& mnemonic) {
  static const std::unordered_map<std::string, unsigned> table = [] {
    std::unordered_map<std::string, unsigned> t;
    for (const bool extended : {false, true})
      for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        const WordClass c = ClassOf(static_cast<std::uint16_t>(word), DecodeOptions{extended});
        if (c.opcode == Opcode::kInvalid) continue;
        unsigned optional = 0;
        switch (c.form) {
          case OperandForm::kFileDestAccess: optional = 2; break;
          case OperandForm::kFileAccess:
          case OperandForm::kFileBitAccess:
          case OperandForm::kCall:
          case OperandForm::kFast: optional = 1; break;
          default: break;
        }
        unsigned& kept = t[std::string(Mnemonic(c.opcode))];
        kept = std::max(kept, optional);
      }
    return t;
  }();
  std::string lower;
  for (const char c : mnemonic) lower += Lower(c);
  const auto it = table.find(lower);
  return it == table.end() ? 0 : it->second;
}

// The value of a number in one of gpasm's forms (default radix hexadecimal).
std::optional<std::uint64_t> NumberValue(std::string_view t) {
  const auto digits = [](std::string_view s, unsigned base) -> std::optional<std::uint64_t> {
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
      const char l = Lower(c);
      const unsigned d = l >= '0' && l <= '9'   ? static_cast<unsigned>(l - '0')
                         : l >= 'a' && l <= 'f' ? static_cast<unsigned>(l - 'a' + 10)
                                                : 99u;
      if (d >= base) return std::nullopt;
      v = v * base + d;
    }
    return v;
  };
  if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') return static_cast<unsigned char>(t[1]);
  if (t.size() >= 3 && t[1] == '\'' && t.back() == '\'') {
    const std::string_view inner = t.substr(2, t.size() - 3);
    switch (Lower(t[0])) {
      case 'h': return digits(inner, 16);
      case 'd': return digits(inner, 10);
      case 'b': return digits(inner, 2);
      case 'o': return digits(inner, 8);
      default: return std::nullopt;
    }
  }
  if (t.size() > 2 && t[0] == '0' && Lower(t[1]) == 'x') return digits(t.substr(2), 16);
  if (t.size() > 1 && t[0] == '.') return digits(t.substr(1), 10);
  if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
  if (Lower(t.back()) == 'h') return digits(t.substr(0, t.size() - 1), 16);
  return digits(t, 16);
}

bool HasGlob(std::string_view p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
      continue;
    }
    if (p[i] == '*' || p[i] == '?') return true;
  }
  return false;
}

// Whether `s` matches the glob `p` (letters without regard to case).
bool Glob(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = ++pi;
      starS = si;
      continue;
    }
    if (pi < p.size()) {
      const bool escaped = p[pi] == '\\' && pi + 1 < p.size();
      const char want = escaped ? p[pi + 1] : p[pi];
      if ((!escaped && want == '?') || Lower(want) == Lower(s[si])) {
        pi += escaped ? 2 : 1;
        ++si;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    pi = starP;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool OperandMatches(const std::string& pattern, const std::string& operand) {
  if (!HasGlob(pattern)) {
    const auto want = NumberValue(pattern);
    if (want) {
      const auto have = NumberValue(operand);
      if (have) return *want == *have;
    }
  }
  return Glob(pattern, operand);
}

}  // namespace

std::optional<InstructionPattern> InstructionPattern::Parse(std::string_view text, std::string* problem) {
  Tokens t = Split(text);
  const auto refuse = [&](const char* why) {
    if (problem) *problem = why;
    return std::nullopt;
  };
  if (t.mnemonic.empty()) return refuse("an instruction pattern needs a mnemonic, such as movwf or call");
  if (std::any_of(t.operands.begin(), t.operands.end(), [](const std::string& o) { return o.empty(); }))
    return refuse("an operand of the pattern is empty (two commas in a row, or one at the end)");
  InstructionPattern pattern;
  pattern.mnemonic_ = std::move(t.mnemonic);
  pattern.operands_ = std::move(t.operands);
  return pattern;
}

bool InstructionPattern::Matches(std::string_view line) const {
  const Tokens t = Split(InstructionPart(line));
  if (t.mnemonic.empty() || !Glob(mnemonic_, t.mnemonic)) return false;
  if (operands_.empty()) return true;
  const std::size_t have = t.operands.size(), want = operands_.size();
  if (want > have || have - want > OptionalOperands(t.mnemonic)) return false;
  for (std::size_t i = 0; i < want; ++i)
    if (!OperandMatches(operands_[i], t.operands[i])) return false;
  return true;
}

std::vector<PatternMatch> FindAllInstructions(const InstructionPattern& pattern, const TextLines& lines,
                                              const std::vector<SourceLineRef>& refs) {
  std::vector<PatternMatch> found;
  for (std::size_t row = 0; row < refs.size() && row < lines.size(); ++row) {
    const SourceLineRef& ref = refs[row];
    if (ref.kind != SourceLineKind::kInstruction || ref.address < 0) continue;
    if (pattern.Matches(lines[row]))
      found.push_back({static_cast<std::uint32_t>(ref.address), row, std::string(lines[row])});
  }
  return found;
}

}  // namespace tolvane
