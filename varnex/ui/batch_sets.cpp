#include "ui/batch_sets.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <wx/stdpaths.h>

#include "engine/run_log.h"

namespace varnex {

namespace {

// A batch set is a few lines; anything far larger is not one.
constexpr std::uintmax_t kMaxBatchSetBytes = 1 << 20;

constexpr const char* kExtension = ".tss";

// The file's numbers are C printf and strtod texts whatever locale the host or the
// windowing library has set ("17.78", never "17,78").
class CNumbers {
 public:
  CNumbers() : previous_(uselocale(Locale())) {}
  ~CNumbers() { uselocale(previous_); }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  static locale_t Locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
  }
  locale_t previous_;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// Lines end at LF, CR LF or CR; a last line without an end is a line too.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A run of TABs is one separator, and TABs at either end separate nothing, so no
// field is ever empty.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == '\t') ++i;
    if (i >= line.size()) break;
    const size_t end = line.find('\t', i);
    fields.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? line.size() : end;
  }
  return fields;
}

// The longest numeric prefix; 0 when the field does not start with a number.
int32_t IntegerField(const std::string& field) {
  const long value = std::strtol(field.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A damaged size ("nan", "inf") is kept as it reads: dropping it would run the item
// without the resize its line asks for, while the image-size step refuses it in words.
double RealField(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

bool ParseLine(const std::string& line, TesselaAction& item) {
  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() < 3) return false;
  item = TesselaAction{};
  item.module = fields[0];
  item.set = fields[1];
  item.effect = fields[2];
  if (fields.size() >= 10) {
    ResizeSpec spec;
    // Field 4 is the label shown in lists; the numbers follow it.
    spec.pixelWidth = IntegerField(fields[4]);
    spec.pixelHeight = IntegerField(fields[5]);
    spec.width = RealField(fields[6]);
    spec.height = RealField(fields[7]);
    spec.resolution = RealField(fields[8]);
    spec.resample = fields[9] == "y";
    if (spec.pixelWidth != 0 || spec.pixelHeight != 0 || spec.width != 0 || spec.height != 0 ||
        spec.resolution != 0)
      item.resize = spec;
  }
  if (fields.size() >= 11) item.maskMode = IntegerField(fields[10]);
  return true;
}

// One item as a line of the file: three fields, ten with a size, eleven with a mask.
std::string FormatLine(const TesselaAction& item, double documentResolution, int32_t rulerUnit) {
  std::string line = item.module + '\t' + item.set + '\t' + item.effect;
  if (item.resize || item.maskMode != kMaskNone) {
    const ResizeSpec spec = item.resize.value_or(ResizeSpec{});
    line += '\t' + OptionsLabel(item, documentResolution, rulerUnit);
    line += Format("\t%d\t%d\t%g\t%g\t%g\t%c", spec.pixelWidth, spec.pixelHeight, spec.width, spec.height,
                   spec.resolution, spec.resample ? 'y' : 'n');
    if (item.maskMode != kMaskNone) line += Format("\t%d", item.maskMode);
  }
  return line + '\n';
}

bool FitsOneField(const std::string& name) { return name.find_first_of("\t\r\n") == std::string::npos; }

void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }

// Names in messages: control characters (the reason a name may be refused) are shown
// as escapes, not sent to the window or the log as they are.
std::string Printable(const std::string& name) {
  std::string shown;
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7F)
      shown += Format("\\x%02X", c);
    else
      shown += static_cast<char>(c);
  }
  return shown;
}

// The path of the named set, or empty (with the error reported) when the name is refused.
std::string SetPath(const char* operation, const std::string& name) {
  const std::string problem = BatchSetNameProblem(name);
  if (problem.empty()) return BatchSetFolder() + name + kExtension;
  LogError("Cannot %s the batch set \"%s\": %s", operation, Printable(name).c_str(), problem.c_str());
  return std::string();
}

// The mode a file made by open(path, O_CREAT, 0666) would get, or the mode of the
// file being replaced: a save through a temporary file changes neither.
mode_t ReplacementMode(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Writes all of text to fd; false on the first failed write.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string BatchSetFolder() {
  std::string folder = wxStandardPaths::Get().GetUserConfigDir().utf8_string();
  MakeFolder(folder);
  for (const char* part : {"Corvane", "Tessela", "BatchSets"}) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += part;
    MakeFolder(folder);
  }
  return folder + '/';
}

std::string BatchSetNameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.find_first_of("/\\") != std::string::npos) return "a batch-set name may not contain a path separator";
  if (name.find("..") != std::string::npos) return "a batch-set name may not contain \"..\"";
  if (name.front() == '.') return "a batch-set name may not start with a dot";
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "a batch-set name may not contain control characters";
  if (name.size() + std::strlen(kExtension) > NAME_MAX) return "the name is too long for a file name";
  return std::string();
}

BatchSetListing::BatchSetListing() : folder_(::opendir(BatchSetFolder().c_str())) {}

BatchSetListing::~BatchSetListing() {
  if (folder_ != nullptr) ::closedir(folder_);
}

std::string BatchSetListing::Next() {
  if (folder_ == nullptr) return std::string();
  while (const dirent* entry = ::readdir(folder_)) {
    const std::string file = entry->d_name;
    if (::fnmatch("*.tss", file.c_str(), 0) != 0) continue;
    const std::string name = file.substr(0, file.size() - std::strlen(kExtension));
    if (name.empty()) break;
    if (BatchSetNameProblem(name).empty()) return name;
  }
  ::closedir(folder_);
  folder_ = nullptr;
  return std::string();
}

std::vector<std::string> ListBatchSets() {
  std::vector<std::string> names;
  BatchSetListing listing;
  for (std::string name = listing.Next(); !name.empty(); name = listing.Next()) names.push_back(name);
  return names;
}

void ParseBatchSetText(const std::string& text, std::vector<TesselaAction>& items) {
  const CNumbers numbers;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) break;
    TesselaAction item;
    if (ParseLine(line, item)) items.push_back(std::move(item));
  }
}

bool ReadBatchSetFile(const std::string& path, std::vector<TesselaAction>& items) {
  // A folder or a pipe in the batch-set folder is not a batch set.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMaxBatchSetBytes)
    return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return false;
  ParseBatchSetText(text.str(), items);
  return true;
}

bool WriteBatchSetFile(const std::string& path, const std::vector<TesselaAction>& items,
                       double documentResolution, int32_t rulerUnit) {
  std::string text;
  {
    const CNumbers numbers;
    for (const TesselaAction& item : items) {
      if (!FitsOneField(item.module) || !FitsOneField(item.set) || !FitsOneField(item.effect)) {
        LogError("Cannot save the batch set %s: the effect \"%s\" of set \"%s\" in module \"%s\" has a TAB or "
                 "a line end in its names, which a batch-set line cannot hold.",
                 path.c_str(), Printable(item.effect).c_str(), Printable(item.set).c_str(),
                 Printable(item.module).c_str());
        return false;
      }
      text += FormatLine(item, documentResolution, rulerUnit);
    }
  }
  // Hidden and without the set extension, so no listing shows a half-written set.
  std::string temporary = FolderOf(path) + ".tss-save-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool written = ::fchmod(fd, ReplacementMode(path)) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

bool LoadBatchSet(const std::string& name, std::vector<TesselaAction>& items) {
  const std::string path = SetPath("load", name);
  return !path.empty() && ReadBatchSetFile(path, items);
}

bool SaveBatchSet(const std::string& name, const std::vector<TesselaAction>& items, double documentResolution,
                  int32_t rulerUnit) {
  const std::string path = SetPath("save", name);
  return !path.empty() && WriteBatchSetFile(path, items, documentResolution, rulerUnit);
}

bool DeleteBatchSet(const std::string& name) {
  const std::string path = SetPath("delete", name);
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

std::string OptionsLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit) {
  const CNumbers numbers;
  std::string label;
  if (item.resize) {
    const ResizeSpec& spec = *item.resize;
    const double r = spec.resolution != 0 ? spec.resolution : documentResolution;
    // The width and height parts for the ruler unit, converted from points in the
    // order of the printed examples so the last digit comes out the same.
    struct Unit {
      const char* width;
      const char* height;
      double (*convert)(double points, double r);
    };
    const Unit unit = [&]() -> Unit {
      switch (rulerUnit) {
        case kRulerPixels: return {"W=%.0f", "H=%.0f", [](double v, double r) { return v * r / 72; }};
        case kRulerCentimetres: return {"W=%g cm", "H=%g cm", [](double v, double) { return v / 72 * 2.54; }};
        case kRulerMillimetres: return {"W=%g mm", "H=%g mm", [](double v, double) { return v / 72 * 25.4; }};
        case kRulerPoints: return {"W=%g pt", "H=%g pt", [](double v, double) { return v; }};
        case kRulerPicas: return {"W=%g p", "H=%g p", [](double v, double) { return v / 72 * 6; }};
        default: return {"W=%g in", "H=%g in", [](double v, double) { return v / 72; }};
      }
    }();
    label += '(';
    if (spec.pixelWidth != 0) label += Format("W=%d", spec.pixelWidth);
    if (spec.pixelHeight != 0) label += Format("H=%d", spec.pixelHeight);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (spec.width != 0) label += Format(unit.width, unit.convert(spec.width, r));
    if (spec.height != 0) label += Format(unit.height, unit.convert(spec.height, r));
#pragma GCC diagnostic pop
    if (spec.resolution != 0) label += Format(" res=%g", spec.resolution);
    label += ')';
  }
  if (item.maskMode == kMaskReveal) label += "(Show)";
  if (item.maskMode == kMaskHide) label += "(Hide)";
  return label;
}

std::string FormatItemLabel(const TesselaAction& item, double documentResolution, int32_t rulerUnit) {
  std::string label = item.module + '\n' + item.set + '\n' + item.effect;
  if (item.resize || item.maskMode != kMaskNone) label += '\t' + OptionsLabel(item, documentResolution, rulerUnit);
  return label;
}

}  // namespace varnex
