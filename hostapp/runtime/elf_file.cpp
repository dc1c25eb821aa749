// Reading a plug-in library's dynamic symbol table and exported data straight from
// the file, so the host learns what a plug-in is without running any of its code.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"

namespace tessela::hostapp {
namespace {

constexpr size_t kMaxLibrarySize = size_t(1) << 30;

// Reads only the parts it is asked for: a large plug-in (Varnex is 11 MB) costs its
// headers, its dynamic symbols and one text, not a copy of the whole file.
class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fail("cannot be opened");
    struct stat st{};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) Fail("is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > kMaxLibrarySize) Fail("is too large");
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ < sizeof(Elf64_Ehdr)) Fail("is not a shared library (no ELF header)");
    ReadInto(&header_, 0, sizeof header_);
    if (std::memcmp(header_.e_ident, ELFMAG, SELFMAG) != 0) Fail("is not a shared library (no ELF header)");
    if (header_.e_ident[EI_CLASS] != ELFCLASS64 || header_.e_ident[EI_DATA] != ELFDATA2LSB)
      Fail("is not a 64-bit little-endian library");
    if (header_.e_shentsize != sizeof(Elf64_Shdr)) Fail("has damaged section headers");
    if (!Fits(header_.e_shoff, uint64_t(header_.e_shnum) * sizeof(Elf64_Shdr)))
      Fail("has damaged section headers");
    sections_.resize(header_.e_shnum);
    if (header_.e_shnum) ReadInto(sections_.data(), header_.e_shoff, header_.e_shnum * sizeof(Elf64_Shdr));
  }
  ~ElfFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  // The symbols of the dynamic table that the library defines and exports.
  std::vector<std::pair<std::string, Elf64_Sym>> ExportedSymbols() const {
    std::vector<std::pair<std::string, Elf64_Sym>> out;
    for (const Elf64_Shdr& s : sections_) {
      if (s.sh_type != SHT_DYNSYM) continue;
      if (s.sh_link >= sections_.size() || s.sh_entsize != sizeof(Elf64_Sym) || !Fits(s.sh_offset, s.sh_size))
        Fail("has a damaged symbol table");
      const Elf64_Shdr& strtab = sections_[s.sh_link];
      if (!Fits(strtab.sh_offset, strtab.sh_size)) Fail("has a damaged string table");
      const size_t count = s.sh_size / sizeof(Elf64_Sym);
      std::vector<Elf64_Sym> symbols(count);
      if (count) ReadInto(symbols.data(), s.sh_offset, count * sizeof(Elf64_Sym));
      const std::string names = ReadText(strtab.sh_offset, strtab.sh_size);
      for (const Elf64_Sym& sym : symbols) {
        int bind = ELF64_ST_BIND(sym.st_info);
        if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
        if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
        if (sym.st_name >= names.size()) Fail("has a damaged string table");
        out.emplace_back(std::string(names.c_str() + sym.st_name, strnlen(names.c_str() + sym.st_name, names.size() - sym.st_name)), sym);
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
      const std::string text = ReadText(offset, sym.st_size);
      return text.substr(0, strnlen(text.c_str(), text.size()));
    }
    Fail("has no " + symbol);
  }

 private:
  bool Fits(uint64_t offset, uint64_t size) const { return offset <= size_ && size <= size_ - offset; }
  // Callers check the range with Fits first, so nothing larger than the file is asked for.
  void ReadInto(void* out, uint64_t offset, size_t size) const {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
      const ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("cannot be read");
      p += n, offset += static_cast<uint64_t>(n), size -= static_cast<size_t>(n);
    }
  }
  std::string ReadText(uint64_t offset, uint64_t size) const {
    std::string text(static_cast<size_t>(size), '\0');
    ReadInto(text.data(), offset, text.size());
    return text;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw HostFailure(kBadParameter, path_ + " " + what);
  }

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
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
