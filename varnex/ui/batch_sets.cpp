#include "ui/batch_sets.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <wx/stdpaths.h>

namespace varnex {

namespace {

// A batch set is a few lines; anything far larger is not one.
constexpr std::uintmax_t kMaxBatchSetBytes = 1 << 20;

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

void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }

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

void ParseBatchSetText(const std::string& text, std::vector<TesselaAction>& items) {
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

bool LoadBatchSet(const std::string& name, std::vector<TesselaAction>& items) {
  return ReadBatchSetFile(BatchSetFolder() + name + ".tss", items);
}

}  // namespace varnex
