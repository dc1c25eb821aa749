#include "module_pack.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "block_pack.h"
#include "set_text.h"
#include "tessela/protocol/action_parser.h"
#include "tessela/protocol/module_record.h"
#include "tessela/protocol/module_stream.h"

namespace tessela::settext {

namespace {

namespace fs = std::filesystem;

struct PackError {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw PackError{what}; }

std::vector<uint8_t> ReadFile(const fs::path& path, std::vector<std::string>& inputs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path.string() + ": cannot be read");
  inputs.push_back(path.string());
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Line {
  int number;
  std::vector<std::string> words;
};

// Splits a manifest line into words; "quoted words" may hold blanks and the escapes
// \" and \\.
std::vector<std::string> Words(const std::string& text, const std::string& where) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string word;
      ++i;
      for (;;) {
        if (i >= text.size()) Fail(where + ": the quoted word is not closed");
        if (text[i] == '"') {
          ++i;
          break;
        }
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        word += text[i++];
      }
      words.push_back(word);
    } else {
      std::string word;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') word += text[i++];
      words.push_back(word);
    }
  }
  return words;
}

int32_t Integer(const std::string& word, const std::string& where) {
  int64_t value = 0;
  const char* first = word.data();
  const char* last = first + word.size();
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    first += 2;
  }
  const auto [end, ec] = std::from_chars(first, last, value, base);
  if (ec != std::errc() || end != last || value < INT32_MIN || value > static_cast<int64_t>(UINT32_MAX))
    Fail(where + ": '" + word + "' is not a 32-bit number");
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The lines of a text block as ModuleStream will hand them out: every line must end
// in a line feed (a final one is added) and fit the reader's line buffer.
std::vector<uint8_t> TextBlockContent(const std::vector<uint8_t>& text, const std::string& name,
                                      std::size_t& lineCount) {
  std::vector<uint8_t> content = text;
  if (!content.empty() && content.back() != '\n') content.push_back('\n');
  lineCount = 0;
  std::size_t length = 0;
  for (uint8_t b : content) {
    if (b == '\n') {
      ++lineCount;
      length = 0;
    } else if (++length > protocol::ModuleStream::kLineCapacity - 1) {
      Fail(name + ": line " + std::to_string(lineCount + 1) + " is longer than " +
           std::to_string(protocol::ModuleStream::kLineCapacity - 1) + " bytes");
    }
  }
  return content;
}

// Reads a packed text block back and compares it line by line with its content.
void CheckTextBlock(const std::vector<uint8_t>& block, uint8_t start, const std::vector<uint8_t>& content,
                    const std::string& name) {
  protocol::ModuleStream stream;
  if (!stream.Open(block.data(), start, block.size())) Fail(name + ": the packed block cannot be opened");
  std::string expected(content.begin(), content.end());
  std::string decoded;
  while (auto line = stream.ReadLine()) decoded += *line + "\n";
  if (decoded != expected) Fail(name + ": the packed block does not read back as written");
}

void CheckPicture(const std::vector<uint8_t>& bmp, const std::string& name) {
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') Fail(name + ": not a BMP file");
  const uint32_t size = bmp[2] | (bmp[3] << 8) | (bmp[4] << 16) | (uint32_t{bmp[5]} << 24);
  if (size != bmp.size()) Fail(name + ": the BMP header gives " + std::to_string(size) + " bytes, the file has " +
                               std::to_string(bmp.size()));
}

std::string CString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F || c == '?') {
      // Octal escapes stop after three digits, so a following digit stays itself.
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void ByteArray(std::ostringstream& out, const std::string& name, const std::vector<uint8_t>& bytes,
               const std::string& comment) {
  out << "// " << comment << "\n";
  out << "alignas(8) const uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[i]);
    out << hex;
  }
  out << "\n};\n\n";
}

struct Entry {
  std::string name;
  int32_t flags = 0;
  std::vector<std::string> tokens;
  std::vector<std::size_t> sets;  // indices into the set blocks
  std::string where;
};

struct SetBlock {
  std::string file;
  std::vector<uint8_t> block;
};

class Packer {
 public:
  explicit Packer(const std::string& manifest) : manifest_(manifest), base_(fs::path(manifest).parent_path()) {}

  PackResult Run() {
    std::vector<uint8_t> text = ReadFile(manifest_, result_.inputs);
    std::string all(text.begin(), text.end());
    std::istringstream lines(all);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      const std::string where = manifest_ + ":" + std::to_string(number);
      const std::vector<std::string> words = Words(line, where);
      if (!words.empty()) Item(words, where);
    }
    return Finish();
  }

 private:
  void Need(const std::vector<std::string>& words, std::size_t count, const std::string& where) {
    if (words.size() != count) Fail(where + ": '" + words[0] + "' takes " + std::to_string(count - 1) + " value(s)");
  }

  void Item(const std::vector<std::string>& words, const std::string& where) {
    const std::string& key = words[0];
    if (key == "kind") {
      Need(words, 2, where);
      kind_ = Integer(words[1], where);
      if (kind_ != protocol::kModuleKindCore && kind_ != protocol::kModuleKindTint && kind_ != protocol::kModuleKindAcuity)
        Fail(where + ": the kind is 10, 20 or 30");
    } else if (key == "identity" || key == "descriptions" || key == "about" || key == "about-alternate") {
      Need(words, 2, where);
      if (files_.count(key)) Fail(where + ": '" + key + "' is given twice");
      files_[key] = words[1];
    } else if (key == "entry") {
      Need(words, 2, where);
      if (words[1].empty() || words[1].size() >= protocol::kModuleNameSize)
        Fail(where + ": an entry name has 1 to " + std::to_string(protocol::kModuleNameSize - 1) + " bytes");
      entries_.push_back(Entry{words[1], 0, {}, {}, where});
    } else if (key == "flags" || key == "condition" || key == "set") {
      if (entries_.empty()) Fail(where + ": '" + key + "' belongs to an entry; start one with 'entry'");
      Entry& entry = entries_.back();
      if (key == "flags") {
        Need(words, 2, where);
        entry.flags = Integer(words[1], where);
      } else if (key == "condition") {
        for (std::size_t i = 1; i < words.size(); ++i) {
          if (words[i].empty()) Fail(where + ": a condition token cannot be empty");
          entry.tokens.push_back(words[i]);
        }
      } else {
        if (words.size() != 2 && !(words.size() == 3 && words[2] == "rejected"))
          Fail(where + ": set FILE [rejected]");
        entry.sets.push_back(Set(words[1], words.size() == 3, where));
      }
    } else {
      Fail(where + ": unknown item '" + key + "'");
    }
  }

  std::size_t Set(const std::string& file, bool rejected, const std::string& where) {
    for (std::size_t i = 0; i < sets_.size(); ++i)
      if (sets_[i].file == file) return i;
    const fs::path path = base_ / file;
    const std::vector<uint8_t> source = ReadFile(path, result_.inputs);
    std::vector<uint8_t> binary;
    if (!source.empty() && source[0] == 0) {
      binary = source;  // a binary set file starts with the high byte of its version
    } else {
      std::string error;
      if (!CompileSetText(std::string(source.begin(), source.end()), binary, error))
        Fail(path.string() + ":" + error);
    }
    SetBlock set{file, PackBlock(binary, protocol::kSetStart)};
    protocol::ActionFile parsed;
    protocol::ParseReport report;
    const bool ok = protocol::ParseActionSet(set.block.data(), parsed, &report, set.block.size());
    if (!ok && !rejected) Fail(path.string() + ": Varnex cannot read this set: " + report.message);
    if (ok && rejected) Fail(where + ": " + file + " is marked rejected, but Varnex reads it");
    sets_.push_back(std::move(set));
    return sets_.size() - 1;
  }

  std::vector<uint8_t> File(const char* key) {
    auto it = files_.find(key);
    if (it == files_.end()) Fail(manifest_ + ": '" + key + "' is missing");
    return ReadFile(base_ / it->second, result_.inputs);
  }

  std::string Name(const char* key) { return (base_ / files_[key]).string(); }

  PackResult Finish() {
    if (kind_ == 0) Fail(manifest_ + ": 'kind' is missing");
    if (entries_.empty()) Fail(manifest_ + ": the module has no entry");
    std::size_t lines = 0;
    const std::vector<uint8_t> identity = TextBlockContent(File("identity"), Name("identity"), lines);
    if (lines < 12) Fail(Name("identity") + ": an identity block has at least twelve lines, this one " + std::to_string(lines));
    const std::vector<uint8_t> descriptions = TextBlockContent(File("descriptions"), Name("descriptions"), lines);
    if (lines % 4 != 0) Fail(Name("descriptions") + ": " + std::to_string(lines) + " lines are not whole groups of four");
    const std::vector<uint8_t> about = File("about");
    CheckPicture(about, Name("about"));
    const std::vector<uint8_t> alternate = File("about-alternate");
    CheckPicture(alternate, Name("about-alternate"));

    const std::vector<uint8_t> identityBlock = PackBlock(identity, protocol::kIdentityStart);
    CheckTextBlock(identityBlock, protocol::kIdentityStart, identity, Name("identity"));
    const std::vector<uint8_t> descriptionBlock = PackBlock(descriptions, protocol::kDescriptionStart);
    CheckTextBlock(descriptionBlock, protocol::kDescriptionStart, descriptions, Name("descriptions"));

    std::ostringstream out;
    out << "// Generated by tessela-modpack from " << manifest_ << "; do not edit.\n"
        << "#include \"module_library.h\"\n\n"
        << "namespace tessela::module {\n"
        << "namespace {\n\n";
    ByteArray(out, "kIdentity", identityBlock, "identity block");
    ByteArray(out, "kDescriptions", descriptionBlock, "effect-description block");
    ByteArray(out, "kAbout", about, "about picture");
    ByteArray(out, "kAboutAlternate", alternate, "alternate about picture");
    for (std::size_t i = 0; i < sets_.size(); ++i)
      ByteArray(out, "kSet" + std::to_string(i), sets_[i].block, "set block " + sets_[i].file);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      const Entry& entry = entries_[e];
      if (!entry.sets.empty()) {
        out << "const uint8_t* const kEntry" << e << "Sets[] = {";
        for (std::size_t s : entry.sets) out << "kSet" << s << ", ";
        out << "};\n";
      }
      if (!entry.tokens.empty()) {
        out << "const char* const kEntry" << e << "Tokens[] = {";
        for (const auto& token : entry.tokens) out << CString(token) << ", ";
        out << "};\n";
      }
    }
    out << "\nconst protocol::ModuleEntry kEntries[] = {\n";
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      const Entry& entry = entries_[e];
      const std::string sets = entry.sets.empty() ? "nullptr" : "kEntry" + std::to_string(e) + "Sets";
      const std::string tokens = entry.tokens.empty() ? "nullptr" : "kEntry" + std::to_string(e) + "Tokens";
      out << "    {" << CString(entry.name) << ", " << entry.flags << ", 0, " << sets << ", " << entry.sets.size()
          << ", 0, " << tokens << ", " << entry.tokens.size() << ", 0},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "const ModuleLibrary kLibrary = {\n"
        << "    " << kind_ << ",\n"
        << "    kIdentity, static_cast<int32_t>(sizeof kIdentity),\n"
        << "    kDescriptions,\n"
        << "    kEntries, " << entries_.size() << ",\n"
        << "    kAbout, static_cast<int32_t>(sizeof kAbout),\n"
        << "    kAboutAlternate, static_cast<int32_t>(sizeof kAboutAlternate),\n"
        << "};\n\n"
        << "}  // namespace tessela::module\n";
    result_.source = out.str();
    return std::move(result_);
  }

  std::string manifest_;
  fs::path base_;
  PackResult result_;
  int32_t kind_ = 0;
  std::map<std::string, std::string> files_;
  std::vector<Entry> entries_;
  std::vector<SetBlock> sets_;
};

}  // namespace

bool PackModule(const std::string& manifestPath, PackResult& result, std::string& error) {
  try {
    result = Packer(manifestPath).Run();
    return true;
  } catch (const PackError& e) {
    error = e.what;
    return false;
  }
}

}  // namespace tessela::settext
