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

void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }

// Names in messages: control characters (the reason a name may be refused) are shown
// as escapes, not sent to the window or the log as they are.
std::string Printable(const std::string& name) {
  std::string shown;
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    } else {
      shown += static_cast<char>(c);
    }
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
    for (const TesselaAction& item : items) {
      if (!FitsBatchSetField(item.module) || !FitsBatchSetField(item.set) || !FitsBatchSetField(item.effect)) {
        LogError("Cannot save the batch set %s: the effect \"%s\" of set \"%s\" in module \"%s\" has a TAB or "
                 "a line end in its names, which a batch-set line cannot hold.",
                 path.c_str(), Printable(item.effect).c_str(), Printable(item.set).c_str(),
                 Printable(item.module).c_str());
        return false;
      }
      text += FormatBatchSetLine(item, documentResolution, rulerUnit);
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

}  // namespace varnex
