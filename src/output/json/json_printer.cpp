// The JSON printer: the analysis section by section, each array element
// written straight into its line as it is made (no value tree in between);
// nlohmann-json only escapes the rare text that is not plain ASCII.
#include "output/json/json_printer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "decoder/mnemonics.h"
#include "names/labels.h"
#include "names/register_names.h"

namespace tolvane {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kFormatVersion = 2;
constexpr std::uint32_t kProgramEnd = 0x200000;

const char* FaultName(DecodeFault fault) {
  switch (fault) {
    case DecodeFault::kNone: return "none";
    case DecodeFault::kUndefined: return "undefined";
    case DecodeFault::kSecondWordMissing: return "second word missing";
    case DecodeFault::kSecondWordNotNop: return "second word not of the form 1111 xxxx xxxx xxxx";
    case DecodeFault::kUnusedBitsSet: return "unused bits set";
  }
  return "undefined";
}

const char* TableModeText(TableMode mode) {
  static constexpr const char* kModes[] = {"*", "*+", "*-", "+*"};
  return kModes[static_cast<int>(mode)];
}

const char* TablePartName(TableLoad::Part part) {
  static constexpr const char* kParts[] = {"upper", "high", "low"};
  return kParts[static_cast<int>(part)];
}

// A text as a JSON string. Plain printable ASCII (names, most comments) is
// written as it is; anything else goes through nlohmann's escaping, which
// writes what is not UTF-8 as U+FFFD.
void AppendString(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void AppendNumber(std::string& out, std::int64_t v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

// A JSON object written straight into a line, member by member, in the
// compact form ({"key":value,...}): a document is written as it is made,
// with no value tree in between.
class JsonObject {
 public:
  explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
  void Number(const char* key, std::int64_t v) { AppendNumber(Key(key), v); }
  // An address as a number, and as hex text in a member of its own (key + "_hex").
  void Address(const char* key, std::uint64_t v, int digits = 6) {
    AppendNumber(Key(key), static_cast<std::int64_t>(v));
    if (!first_) out_ += ',';
    out_ += '"';
    out_ += key;
    out_ += "_hex\":\"0x";
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
    for (auto n = end - buf; n < digits; ++n) out_ += '0';
    for (const char* c = buf; c != end; ++c) out_ += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
    out_ += '"';
  }
  // A word of this program's own (a kind, a mnemonic): nothing to escape.
  void Word(const char* key, std::string_view word) {
    Key(key);
    out_ += '"';
    out_ += word;
    out_ += '"';
  }
  // A text from outside (a name, a comment, a file name).
  void Text(const char* key, std::string_view text) { AppendString(Key(key), text); }
  void Bool(const char* key, bool v) { Key(key) += v ? "true" : "false"; }
  void Null(const char* key) { Key(key) += "null"; }
  // A member whose value the caller writes next.
  std::string& Member(const char* key) { return Key(key); }
  void End() { out_ += '}'; }

 private:
  std::string& Key(const char* key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
    return out_;
  }
  std::string& out_;
  bool first_ = true;
};

// A JSON array written into a line; each element is written by `item`.
template <class List, class Item>
void AppendArray(std::string& out, const List& list, Item&& item) {
  out += '[';
  bool first = true;
  for (const auto& element : list) {
    if (!first) out += ',';
    first = false;
    item(out, element);
  }
  out += ']';
}

void AppendNumbers(std::string& out, const auto& list) {
  AppendArray(out, list, [](std::string& o, auto v) { AppendNumber(o, v); });
}

// The operands by what they are, as the instruction's fields hold them.
void WriteOperands(const Instruction& in, std::string& out) {
  JsonObject o(out);
  const auto file = [&] {
    if (in.indexed) {
      o.Number("index", in.f);  // [k]: the byte at FSR2 + k
    } else {
      o.Number("f", in.f);
    }
  };
  const auto bank = [&] {
    if (!in.indexed) o.Word("a", in.a ? "banked" : "access");
  };
  switch (in.form) {
    case OperandForm::kNone: break;
    case OperandForm::kFileDestAccess:
      file();
      o.Word("d", in.d ? "F" : "W");
      bank();
      break;
    case OperandForm::kFileAccess:
      file();
      bank();
      break;
    case OperandForm::kFileBitAccess:
      file();
      o.Number("b", in.b);
      bank();
      break;
    case OperandForm::kTwoFiles:
      o.Number("source", in.f);
      o.Number("destination", in.fd);
      break;
    case OperandForm::kRelative8:
    case OperandForm::kRelative11: o.Number("n", in.n); break;
    case OperandForm::kCall:
      o.Number("k", in.k);
      o.Bool("fast", in.s != 0);
      break;
    case OperandForm::kGoto:
    case OperandForm::kLiteral8:
    case OperandForm::kBank:
    case OperandForm::kLiteral6: o.Number("k", in.k); break;
    case OperandForm::kLoadFsr:
    case OperandForm::kFsrLiteral6:
      o.Number("fsr", in.f);
      o.Number("k", in.k);
      break;
    case OperandForm::kFast: o.Bool("fast", in.s != 0); break;
    case OperandForm::kTable: o.Word("mode", TableModeText(in.table)); break;
    case OperandForm::kOffsetToFile:
      o.Number("source_offset", in.z);
      o.Number("destination", in.fd);
      break;
    case OperandForm::kOffsetToOffset:
      o.Number("source_offset", in.z);
      o.Number("destination_offset", in.zd);
      break;
  }
  o.End();
}

class JsonWriter {
 public:
  JsonWriter(const MemoryImage& image, const Analysis& analysis, const JsonOptions& options, const LineBlockSink& emit)
      : image_(image),
        analysis_(analysis),
        options_(options),
        emit_(emit),
        registers_(!options.deviceName.empty() ? options.sfr : nullptr),
        labels_(Labels::Collect(image, analysis, options.decode, options.project)) {}

  void Write() {
    out_.emplace_back("{");
    Member("format", "tolvane-analysis");
    Member("version", kFormatVersion);
    Member("image", Json{{"file", options_.fileName},
                         {"bytes", image_.ByteCount()},
                         {"overwritten_bytes", image_.OverwrittenBytes()},
                         {"records_after_eof", image_.RecordsAfterEof()}});
    Member("device", options_.deviceName.empty() ? Json(nullptr) : Json{{"name", options_.deviceName}});
    Member("instruction_set",
           Json{{"name", options_.decode.extended ? "extended" : "standard"}, {"reason", options_.setReason}});
    Member("access_split", analysis_.AccessSplit());

    const auto number = [](std::string& line, std::uint32_t a) { AppendNumber(line, a); };
    Array("entries", analysis_.Entries(), number);
    Array("regions", analysis_.Regions(), [](std::string& line, const Region& r) {
      // A region that runs to the end of the address space ends at 2^32 (kept as 0).
      const std::uint64_t end = r.end > r.start ? r.end : std::uint64_t{1} << 32;
      JsonObject j(line);
      j.Address("start", r.start);
      j.Address("end", end);
      j.Word("kind", RegionKindName(r.kind));
      j.End();
    });
    WriteInstructions();
    Array("labels", labels_.All(), [&](std::string& line, const Label& l) { WriteLabel(l, line); });
    Array("references", analysis_.References(), [](std::string& line, const Reference& r) {
      JsonObject j(line);
      j.Address("from", r.from);
      j.Address("to", r.to);
      j.Word("kind", RefKindName(r.kind));
      j.End();
    });
    WriteRegisters();
    Array("routines", analysis_.Routines(), [&](std::string& line, const Routine& r) { WriteRoutine(r, line); });
    Array("tables", analysis_.Tables(), [&](std::string& line, const Table& t) {
      JsonObject j(line);
      j.Address("start", t.start);
      j.Number("end", t.end);
      if (const Label* l = labels_.At(t.start)) j.Text("name", labels_.Name(*l));
      AppendNumbers(j.Member("reads"), t.reads);
      j.End();
    });
    WriteComments();
    Array("overlaps", analysis_.Overlaps(), number);
    Array("invalid_instructions", analysis_.InvalidReached(), number, /*last=*/true);
    out_.emplace_back("}");
    emit_(out_);
    out_.clear();
  }

 private:
  static std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

  void Member(const char* key, const Json& value) {
    out_.push_back(std::string("  \"") + key + "\": " + Dump(value) + ",");
  }

  // An array member, one element a line; `write` writes each element.
  template <class List, class Write>
  void Array(const char* key, const List& list, Write&& write, bool last = false) {
    out_.push_back(std::string("  \"") + key + "\": [");
    bool first = true;
    for (const auto& item : list) {
      std::string line = "    ";
      write(line, item);
      ElementLine(std::move(line), first);
    }
    CloseArray(last);
  }

  // An element's line, indented.
  void ElementLine(std::string line, bool& first) {
    // The comma goes after the element before, so the last one has none.
    if (!first) {
      pending_ += ',';
      out_.push_back(pending_);
    }
    first = false;
    pending_ = std::move(line);
    Flush();
  }

  void CloseArray(bool last) {
    if (!pending_.empty()) out_.push_back(pending_);
    pending_.clear();
    out_.emplace_back(last ? "  ]" : "  ],");
  }

  // Hands the lines written so far to emit_ once they make a block.
  void Flush() {
    constexpr std::size_t kBlockBytes = 1u << 20;
    if (out_.empty() || out_.LineEnd(out_.size() - 1) < kBlockBytes) return;
    emit_(out_);
    out_.clear();
  }

  // Every instruction the flow reached, in address order (one that starts in
  // another's second word as well).
  void WriteInstructions() {
    out_.emplace_back("  \"instructions\": [");
    bool first = true;
    for (const MemoryRun& run : image_.Runs()) {
      if (run.address >= kProgramEnd) break;
      const std::uint64_t end = std::min<std::uint64_t>(run.end(), kProgramEnd);
      const auto word = [&](std::uint32_t a) {
        return static_cast<std::uint16_t>(run.bytes[a - run.address] | run.bytes[a + 1 - run.address] << 8);
      };
      for (std::uint32_t a = (run.address + 1) & ~1u; a + 1 < end; a += 2) {
        if (analysis_.RoleAt(a) != WordRole::kCode) continue;
        std::optional<std::uint16_t> next;
        if (a + 3 < run.end()) next = word(a + 2);
        std::string line = "    ";
        WriteInstruction(a, Decode(word(a), next, options_.decode), line);
        ElementLine(std::move(line), first);
      }
    }
    CloseArray(false);
  }

  // The instruction's line (without its indent).
  void WriteInstruction(std::uint32_t at, const Instruction& in, std::string& out) const {
    JsonObject j(out);
    j.Address("address", at);
    std::string& words = j.Member("words");
    words += '[' + std::to_string(in.word);
    if (in.size == 2) words += ',' + std::to_string(in.second);
    words += ']';
    j.Word("mnemonic", Mnemonic(in.opcode));
    if (!in.valid()) j.Word("fault", FaultName(in.fault));
    WriteOperands(in, j.Member("operands"));
    if (const auto target = BranchTarget(in, at)) j.Number("target", *target);
    if (const auto bsr = analysis_.BsrAt(at)) j.Number("bsr", *bsr);
    const bool fileOperand = in.form == OperandForm::kFileDestAccess || in.form == OperandForm::kFileAccess ||
                             in.form == OperandForm::kFileBitAccess;
    if (fileOperand)
      if (const auto reg = analysis_.RegisterOf(at, in)) j.Number("register", *reg);
    if (in.opcode == Opcode::kMovlw)
      if (const TableLoad* load = analysis_.TableLoadAt(at)) {
        JsonObject t(j.Member("table_load"));
        t.Number("table", load->table);
        t.Word("part", TablePartName(load->part));
        t.End();
      }
    if (const std::string* comment = CommentAt(at)) j.Text("comment", *comment);
    j.End();
  }

  // A reader's comment or header at address, if any.
  const std::string* CommentAt(std::uint32_t address) const {
    return options_.project ? options_.project->CommentAt(address) : nullptr;
  }
  const std::string* HeaderAt(std::uint32_t address) const {
    return options_.project ? options_.project->HeaderAt(address) : nullptr;
  }

  // Whether instructions has an element at address (see WriteInstructions).
  bool IsInstruction(std::uint32_t a) const {
    return analysis_.RoleAt(a) == WordRole::kCode && a + 1 < kProgramEnd && image_.At(a) && image_.At(a + 1);
  }

  // The kind of the region the byte at address is in, or null when it is in none.
  const char* RegionAt(std::uint32_t address) const {
    const std::vector<Region>& regions = analysis_.Regions();
    const auto it = std::upper_bound(regions.begin(), regions.end(), address,
                                     [](std::uint32_t a, const Region& r) { return a < r.start; });
    if (it == regions.begin()) return nullptr;
    const Region& r = *(it - 1);
    return address < r.end || r.end <= r.start ? RegionKindName(r.kind) : nullptr;
  }

  // The reader's comments no instruction carries (on data, text, an
  // instruction's second word ...) and headers where no label stands, by address.
  void WriteComments() {
    out_.emplace_back("  \"comments\": [");
    bool first = true;
    if (options_.project) {
      struct Note {
        std::uint32_t address;
        const char* kind;
        const std::string* text;
      };
      std::vector<Note> rest;
      for (const auto& [a, text] : options_.project->Comments())
        if (!IsInstruction(a)) rest.push_back({a, "comment", &text});
      for (const auto& [a, text] : options_.project->Headers())
        if (!labels_.At(a)) rest.push_back({a, "header", &text});
      std::stable_sort(rest.begin(), rest.end(), [](const Note& x, const Note& y) { return x.address < y.address; });
      for (const Note& note : rest) {
        std::string line = "    ";
        JsonObject j(line);
        j.Address("address", note.address);
        j.Word("kind", note.kind);
        j.Text("text", *note.text);
        if (const char* region = RegionAt(note.address))
          j.Word("region", region);
        else
          j.Null("region");
        j.End();
        ElementLine(std::move(line), first);
      }
    }
    CloseArray(false);
  }

  void WriteLabel(const Label& l, std::string& line) const {
    JsonObject j(line);
    j.Address("address", l.address);
    j.Text("name", labels_.Name(l));
    j.Word("kind", LabelKindName(l.kind));
    AppendArray(j.Member("referrers"), analysis_.ReferencesTo(l.address), [](std::string& o, const Reference& r) {
      JsonObject referrer(o);
      referrer.Number("address", r.from);
      referrer.Word("kind", RefKindName(r.kind));
      referrer.End();
    });
    if (const std::string* header = HeaderAt(l.address)) j.Text("header", *header);
    j.End();
  }

  // Every register an instruction reaches, with its accesses in address order.
  void WriteRegisters() {
    out_.emplace_back("  \"registers\": [");
    bool first = true;
    const std::vector<RegisterAccess>& all = analysis_.RegisterAccesses();
    for (std::size_t i = 0; i < all.size();) {
      const std::uint16_t reg = all[i].reg;
      std::string line = "    ";
      JsonObject j(line);
      j.Address("address", reg, 3);
      const std::string* reader = options_.project ? options_.project->NameAt(NameKind::kRegister, reg) : nullptr;
      if (reader && NameRefusal(*reader).empty())
        j.Text("name", *reader);
      else if (const std::string* name = registers_.Find(reg))
        j.Text("name", *name);
      std::size_t end = i;
      while (end < all.size() && all[end].reg == reg) ++end;
      AppendArray(j.Member("accesses"), std::span(all).subspan(i, end - i),
                  [](std::string& o, const RegisterAccess& access) {
                    JsonObject a(o);
                    a.Number("address", access.at);
                    a.Word("access", AccessName(access.access));
                    a.End();
                  });
      j.End();
      i = end;
      ElementLine(std::move(line), first);
    }
    CloseArray(false);
  }

  void WriteRoutine(const Routine& r, std::string& line) const {
    JsonObject j(line);
    j.Address("entry", r.entry);
    if (const Label* l = labels_.At(r.entry)) {
      j.Text("name", labels_.Name(*l));
      if (const std::string* header = HeaderAt(r.entry)) j.Text("header", *header);
    }
    j.Bool("vector", r.vector);
    j.Bool("changes_bsr", r.changesBsr);
    AppendArray(j.Member("extent"), r.extent, [](std::string& o, const AddressRange& range) {
      JsonObject e(o);
      e.Number("start", range.start);
      e.Number("end", range.end);
      e.End();
    });
    AppendNumbers(j.Member("calls"), r.calls);
    AppendNumbers(j.Member("callers"), r.callers);
    j.End();
  }

  const MemoryImage& image_;
  const Analysis& analysis_;
  const JsonOptions& options_;
  const LineBlockSink& emit_;
  RegisterNames registers_;
  Labels labels_;
  TextLines out_;
  std::string pending_;  // the last element, written once it is known whether another follows
};

}  // namespace

void WriteJson(const MemoryImage& image, const Analysis& analysis, const JsonOptions& options,
               const LineBlockSink& emit) {
  JsonWriter(image, analysis, options, emit).Write();
}

TextLines BuildJson(const MemoryImage& image, const Analysis& analysis, const JsonOptions& options) {
  TextLines lines;
  WriteJson(image, analysis, options, [&](const TextLines& block) {
    for (const std::string_view line : block) lines.push_back(line);
  });
  return lines;
}

}  // namespace tolvane
