// ELF files (what XC8 v2 and v3 write for debugging) through elfutils:
// libelf for the headers, sections and symbol tables, libdw for DWARF.
//
// A section that executes holds code; one that is allocated and neither
// executes nor is written holds constants in program memory (where the
// PIC18's compilers put const data); one that is written holds registers.
// A symbol's section tells its space; STT_FUNC symbols are functions (with
// their size), STT_OBJECT ones variables or constants; absolute symbols
// are values. DWARF adds what the symbol table lacks: subprograms with
// their ranges, variables at a fixed address (DW_OP_addr), and the line
// table. A fault in the ELF structure refuses the file; a fault in its
// DWARF is a warning, and the symbol table is still taken.
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <gelf.h>
#include <libelf.h>

#include <map>
#include <memory>

#include "symbols/readers.h"

namespace tolvane::symbols {

namespace {

constexpr int kMaxDepth = 64;  // DIE nesting followed at most

struct ElfSection {
  std::uint64_t flags = 0;
  std::uint32_t type = 0;
};

class ElfReader {
 public:
  ElfReader(std::string_view bytes, SymbolFile& out) : in_(bytes, out.fileName), out_(out), copy_(bytes) {}
  ~ElfReader() {
    if (dwarf_) dwarf_end(dwarf_);
    if (elf_) elf_end(elf_);
  }
  ElfReader(const ElfReader&) = delete;
  ElfReader& operator=(const ElfReader&) = delete;

  void Read() {
    elf_version(EV_CURRENT);
    out_.producer = "ELF";
    elf_ = elf_memory(copy_.data(), copy_.size());
    if (!elf_ || elf_kind(elf_) != ELF_K_ELF) Fail(0, "not an ELF file");
    GElf_Ehdr header;
    if (!gelf_getehdr(elf_, &header)) Fail(0, "its ELF header cannot be read");
    std::size_t count = 0;
    // Where the header's field of the section headers' offset is.
    const std::uint64_t shoffField = gelf_getclass(elf_) == ELFCLASS64 ? 40 : 32;
    if (elf_getshdrnum(elf_, &count) != 0) Fail(shoffField, "its section headers cannot be read");
    if (count > 0 && !in_.Has(header.e_shoff, std::uint64_t{count} * header.e_shentsize))
      in_.Fail(shoffField, "its " + std::to_string(count) + " section headers run past the end of the file");
    for (Elf_Scn* scn = elf_nextscn(elf_, nullptr); scn; scn = elf_nextscn(elf_, scn))
      ReadSection(scn, header.e_shoff + elf_ndxscn(scn) * header.e_shentsize);
    for (Elf_Scn* scn = elf_nextscn(elf_, nullptr); scn; scn = elf_nextscn(elf_, scn)) {
      GElf_Shdr sh;
      if (gelf_getshdr(scn, &sh) && sh.sh_type == SHT_SYMTAB)
        ReadSymbols(scn, sh, header.e_shoff + elf_ndxscn(scn) * header.e_shentsize);
    }
    ReadDwarf();
  }

 private:
  [[noreturn]] void Fail(std::uint64_t at, const std::string& why) const {
    const char* detail = elf_errmsg(-1);
    in_.Fail(at, detail ? why + " (" + detail + ")" : why);
  }

  // `at`: where its header is.
  void ReadSection(Elf_Scn* scn, std::uint64_t at) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh)) Fail(at, "a section header cannot be read");
    sections_[elf_ndxscn(scn)] = {sh.sh_flags, sh.sh_type};
    if ((sh.sh_flags & SHF_ALLOC) == 0 || sh.sh_type == SHT_NOBITS || (sh.sh_flags & SHF_WRITE) != 0) return;
    if (sh.sh_addr > 0xFFFFFFFFu || sh.sh_size == 0) return;
    if (!in_.Has(sh.sh_offset, sh.sh_size))
      in_.Fail(at, "the contents of a section (" + std::to_string(sh.sh_size) + " bytes at byte " +
                       std::to_string(sh.sh_offset) + ") run past the end of the file");
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data || !data->d_buf) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data->d_buf);
    out_.recorded.push_back({static_cast<std::uint32_t>(sh.sh_addr), {bytes, bytes + data->d_size}});
  }

  void ReadSymbols(Elf_Scn* scn, const GElf_Shdr& sh, std::uint64_t at) {
    if (!in_.Has(sh.sh_offset, sh.sh_size))
      in_.Fail(at, "the symbol table (" + std::to_string(sh.sh_size) + " bytes at byte " +
                       std::to_string(sh.sh_offset) + ") runs past the end of the file");
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data || sh.sh_entsize == 0) Fail(at, "its symbol table cannot be read");
    const std::size_t count = sh.sh_size / sh.sh_entsize;
    for (std::size_t i = 1; i < count; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(data, static_cast<int>(i), &sym))
        Fail(sh.sh_offset + i * sh.sh_entsize, "a symbol cannot be read");
      const int type = GELF_ST_TYPE(sym.st_info);
      if (type == STT_SECTION || type == STT_FILE || sym.st_shndx == SHN_UNDEF || sym.st_value > 0xFFFFFFFFu) continue;
      const char* name = elf_strptr(elf_, sh.sh_link, sym.st_name);
      if (!name || !*name) continue;
      Symbol s;
      s.name = name;
      s.address = static_cast<std::uint32_t>(sym.st_value);
      s.offset = sh.sh_offset + i * sh.sh_entsize;
      s.global = GELF_ST_BIND(sym.st_info) != STB_LOCAL;
      if (sym.st_size > 0 && sym.st_size <= 0xFFFFFFFFu) s.size = static_cast<std::uint32_t>(sym.st_size);
      Place(s, sym.st_shndx, type);
      known_.emplace(std::pair(s.name, s.address), out_.symbols.size());
      out_.symbols.push_back(std::move(s));
    }
  }

  void Place(Symbol& s, std::size_t section, int type) const {
    const auto it = sections_.find(section);
    if (section >= SHN_LORESERVE || it == sections_.end()) {  // absolute, common: a value
      s.space = SymbolSpace::kData;
      s.kind = SymbolKind::kConstant;
      return;
    }
    if ((it->second.flags & SHF_EXECINSTR) != 0) {
      s.space = SymbolSpace::kCode;
      s.kind = type == STT_FUNC ? SymbolKind::kFunction : SymbolKind::kLabel;
    } else if ((it->second.flags & SHF_WRITE) != 0) {
      s.space = SymbolSpace::kData;
      s.kind = SymbolKind::kVariable;
      s.bank = static_cast<std::uint8_t>(s.address >> 8 & 0xFF);
    } else {
      s.space = SymbolSpace::kCode;
      s.kind = type == STT_FUNC ? SymbolKind::kFunction : SymbolKind::kConstant;
    }
  }

  std::uint64_t DebugInfoOffset() const {
    std::size_t strings = 0;
    if (elf_getshdrstrndx(elf_, &strings) != 0) return 0;
    for (Elf_Scn* scn = elf_nextscn(elf_, nullptr); scn; scn = elf_nextscn(elf_, scn)) {
      GElf_Shdr sh;
      const char* name = gelf_getshdr(scn, &sh) ? elf_strptr(elf_, strings, sh.sh_name) : nullptr;
      if (name && std::string_view(name) == ".debug_info") return sh.sh_offset;
    }
    return 0;
  }

  void Warn(const std::string& why) {
    if (warned_) return;
    warned_ = true;
    const char* detail = dwarf_errmsg(-1);
    out_.messages.push_back(SymbolMessage{out_.fileName, 0, DebugInfoOffset(),
                                          "its DWARF cannot be read whole (" + why +
                                              (detail ? ": " + std::string(detail) : "") +
                                              "): what was read before is kept"});
  }

  void ReadDwarf() {
    dwarf_ = dwarf_begin_elf(elf_, DWARF_C_READ, nullptr);
    if (!dwarf_) return;  // no DWARF in it
    Dwarf_Off offset = 0, next = 0;
    std::size_t headerSize = 0;
    for (;; offset = next) {
      const int r = dwarf_nextcu(dwarf_, offset, &next, &headerSize, nullptr, nullptr, nullptr);
      if (r != 0) return r < 0 ? Warn("a compilation unit's header") : void();
      Dwarf_Die cu;
      if (!dwarf_offdie(dwarf_, offset + headerSize, &cu)) return Warn("a compilation unit");
      ReadDies(cu, 0);
      ReadLines(cu);
      if (next <= offset) break;
    }
  }

  void ReadDies(Dwarf_Die& parent, int depth) {
    Dwarf_Die die;
    if (depth >= kMaxDepth) return;
    int r = dwarf_child(&parent, &die);
    for (; r == 0; r = dwarf_siblingof(&die, &die)) {
      const int tag = dwarf_tag(&die);
      if (tag == DW_TAG_subprogram) Subprogram(die);
      if (tag == DW_TAG_variable) Variable(die);
      if (tag == DW_TAG_subprogram || tag == DW_TAG_namespace || tag == DW_TAG_lexical_block) ReadDies(die, depth + 1);
    }
    if (r < 0) Warn("an entry of a compilation unit");
  }

  // The symbol of the table that DWARF's name (C's) stands for: the same,
  // or with the '_' that the PIC compilers put before a C name.
  std::map<std::pair<std::string, std::uint32_t>, std::size_t>::const_iterator Known(const char* name,
                                                                                     std::uint32_t address) const {
    const auto it = known_.find({name, address});
    return it != known_.end() ? it : known_.find({std::string("_") + name, address});
  }

  void Subprogram(Dwarf_Die& die) {
    Dwarf_Addr low = 0, high = 0;
    const char* name = dwarf_diename(&die);
    if (!name || !*name || dwarf_lowpc(&die, &low) != 0 || low > 0xFFFFFFFFu) return;
    const bool sized = dwarf_highpc(&die, &high) == 0 && high > low && high - low <= 0xFFFFFFFFu;
    if (const auto it = Known(name, static_cast<std::uint32_t>(low)); it != known_.end()) {
      Symbol& s = out_.symbols[it->second];
      if (s.space != SymbolSpace::kCode) return;
      s.kind = SymbolKind::kFunction;
      if (sized && !s.size) s.size = static_cast<std::uint32_t>(high - low);
      return;
    }
    Symbol s;
    s.name = name;
    s.address = static_cast<std::uint32_t>(low);
    s.kind = SymbolKind::kFunction;
    if (sized) s.size = static_cast<std::uint32_t>(high - low);
    known_.emplace(std::pair(s.name, s.address), out_.symbols.size());
    out_.symbols.push_back(std::move(s));
  }

  void Variable(Dwarf_Die& die) {
    Dwarf_Attribute attr;
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    const char* name = dwarf_diename(&die);
    if (!name || !*name || !dwarf_attr(&die, DW_AT_location, &attr)) return;
    if (dwarf_getlocation(&attr, &ops, &count) != 0 || count != 1 || ops[0].atom != DW_OP_addr) return;
    if (ops[0].number > 0xFFFFFFFFu) return;
    const auto address = static_cast<std::uint32_t>(ops[0].number);
    if (Known(name, address) != known_.end()) return;
    Symbol s;
    s.name = name;
    s.address = address;
    s.space = SymbolSpace::kData;
    s.kind = SymbolKind::kVariable;
    s.bank = static_cast<std::uint8_t>(address >> 8 & 0xFF);
    known_.emplace(std::pair(s.name, address), out_.symbols.size());
    out_.symbols.push_back(std::move(s));
  }

  void ReadLines(Dwarf_Die& cu) {
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    if (dwarf_getsrclines(&cu, &lines, &count) != 0) return;  // a unit without a line table
    for (std::size_t i = 0; i < count; ++i) {
      Dwarf_Line* line = dwarf_onesrcline(lines, i);
      Dwarf_Addr address = 0;
      int number = 0;
      bool end = false;
      if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0) continue;
      if (dwarf_lineendsequence(line, &end) != 0 || end || number <= 0 || address > 0xFFFFFFFFu) continue;
      const char* file = dwarf_linesrc(line, nullptr, nullptr);
      out_.lines.push_back(
          SourceLine{static_cast<std::uint32_t>(address), file ? file : "", static_cast<std::uint32_t>(number), {}});
    }
  }

  ByteReader in_;
  SymbolFile& out_;
  std::string copy_;  // libelf reads from memory it may be handed as writable
  Elf* elf_ = nullptr;
  Dwarf* dwarf_ = nullptr;
  bool warned_ = false;
  std::map<std::size_t, ElfSection> sections_;
  std::map<std::pair<std::string, std::uint32_t>, std::size_t> known_;  // symbols by name and address
};

}  // namespace

void ReadElf(std::string_view bytes, SymbolFile& out) { ElfReader(bytes, out).Read(); }

}  // namespace tolvane::symbols
