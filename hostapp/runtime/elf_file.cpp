// Reading a plug-in library's dynamic symbol table and exported data straight from
// the file, so the host learns what a plug-in is without running any of its code.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::hostapp {
namespace {

constexpr size_t kMaxLibrarySize = size_t(1) << 30;

class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : path_(path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) Fail("cannot be opened");
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<size_t>(size) > kMaxLibrarySize) Fail("is too large");
    bytes_.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes_.data()), size)) Fail("cannot be read");
    if (bytes_.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes_.data(), ELFMAG, SELFMAG) != 0)
      Fail("is not a shared library (no ELF header)");
    std::memcpy(&header_, bytes_.data(), sizeof header_);
    if (header_.e_ident[EI_CLASS] != ELFCLASS64 || header_.e_ident[EI_DATA] != ELFDATA2LSB)
      Fail("is not a 64-bit little-endian library");
    if (header_.e_shentsize != sizeof(Elf64_Shdr)) Fail("has damaged section headers");
    if (!Fits(header_.e_shoff, uint64_t(header_.e_shnum) * sizeof(Elf64_Shdr)))
      Fail("has damaged section headers");
    sections_.resize(header_.e_shnum);
    if (header_.e_shnum)
      std::memcpy(sections_.data(), bytes_.data() + header_.e_shoff, header_.e_shnum * sizeof(Elf64_Shdr));
  }

  // The symbols of the dynamic table that the library defines and exports.
  std::vector<std::pair<std::string, Elf64_Sym>> ExportedSymbols() const {
    std::vector<std::pair<std::string, Elf64_Sym>> out;
    for (const Elf64_Shdr& s : sections_) {
      if (s.sh_type != SHT_DYNSYM) continue;
      if (s.sh_link >= sections_.size() || s.sh_entsize != sizeof(Elf64_Sym) || !Fits(s.sh_offset, s.sh_size))
        Fail("has a damaged symbol table");
      const Elf64_Shdr& strtab = sections_[s.sh_link];
      if (!Fits(strtab.sh_offset, strtab.sh_size)) Fail("has a damaged string table");
      size_t count = s.sh_size / sizeof(Elf64_Sym);
      for (size_t i = 0; i < count; ++i) {
        Elf64_Sym sym;
        std::memcpy(&sym, bytes_.data() + s.sh_offset + i * sizeof(Elf64_Sym), sizeof sym);
        int bind = ELF64_ST_BIND(sym.st_info);
        if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
        if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
        if (sym.st_name >= strtab.sh_size) Fail("has a damaged string table");
        const char* name = reinterpret_cast<const char*>(bytes_.data() + strtab.sh_offset + sym.st_name);
        size_t len = strnlen(name, strtab.sh_size - sym.st_name);
        out.emplace_back(std::string(name, len), sym);
      }
    }
    return out;
  }

  // The bytes of an exported data symbol up to its first zero.
  std::string DataText(const std::string& symbol) const {
    for (const auto& [name, sym] : ExportedSymbols()) {
      if (name != symbol) continue;
      if (sym.st_shndx >= sections_.size()) Fail("has a damaged symbol " + symbol);
      const Elf64_Shdr& s = sections_[sym.st_shndx];
      if (s.sh_type == SHT_NOBITS || sym.st_value < s.sh_addr ||
          sym.st_value - s.sh_addr > s.sh_size || sym.st_size > s.sh_size - (sym.st_value - s.sh_addr))
        Fail("has a damaged symbol " + symbol);
      uint64_t offset = s.sh_offset + (sym.st_value - s.sh_addr);
      if (!Fits(offset, sym.st_size)) Fail("has a damaged symbol " + symbol);
      const char* p = reinterpret_cast<const char*>(bytes_.data() + offset);
      return std::string(p, strnlen(p, sym.st_size));
    }
    Fail("has no " + symbol);
  }

 private:
  bool Fits(uint64_t offset, uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw HostFailure(kBadParameter, path_ + " " + what);
  }

  std::string path_;
  std::vector<uint8_t> bytes_;
  Elf64_Ehdr header_{};
  std::vector<Elf64_Shdr> sections_;
};

}  // namespace

std::vector<std::string> ExportedSymbols(const std::string& libraryPath) {
  std::vector<std::string> names;
  for (const auto& [name, sym] : ElfFile(libraryPath).ExportedSymbols()) names.push_back(name);
  return names;
}

std::string ReadPropertyListText(const std::string& libraryPath) {
  return ElfFile(libraryPath).DataText(TS_PROPERTY_LIST_SYMBOL);
}

}  // namespace tessela::hostapp
