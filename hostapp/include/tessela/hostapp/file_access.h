// Files a user names: which two names are the same file, reading only regular files
// of a bounded size, and writing through a private temporary that replaces the target
// in one rename (and is removed when the program is interrupted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessela::hostapp {

// Whether two names lead to the same file: the same device and inode when the file
// exists (symbolic links, hard links, "..", relative and absolute spellings), else the
// same folder (by its identity) and the same last name, so a file that does not
// exist yet still matches another spelling of itself.
bool SameFile(const std::string& a, const std::string& b);

// The largest script, action, set or descriptor file read whole (64 MB).
constexpr size_t kMaxScriptFileBytes = size_t(64) << 20;

// Opens path for reading when it is a regular file; a folder, pipe, device or socket
// is refused before anything is read (a pipe is opened without waiting for a writer).
// Throws HostFailure "<verb> \"path\": <reason>". The caller closes the stream.
std::FILE* OpenRegularFile(const std::string& path, const std::string& verb);

// The whole content of a regular file of at most limit bytes; throws HostFailure
// naming the file for anything else.
std::vector<uint8_t> ReadRegularFile(const std::string& path, size_t limit, const std::string& verb);
std::string ReadRegularText(const std::string& path, size_t limit, const std::string& verb);

// A new file made beside target under a name nobody can plant beforehand (mkstemp),
// with the permissions of the file it replaces (or the usual ones for a new file).
// Commit() renames it over target; otherwise the destructor removes it, and so does
// an interrupt or termination signal that ends the program meanwhile.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& target, const std::string& verb);
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& target() const { return target_; }
  const std::string& path() const { return path_; }
  // The open descriptor (-1 once released or closed).
  int fd() const { return fd_; }
  // Hands the descriptor to a writer that closes it itself.
  int ReleaseDescriptor();
  // Writes all bytes to the descriptor; throws HostFailure naming the target.
  void Write(const void* data, size_t size);
  // Flushes to the disk and closes the descriptor (when still held); throws on failure.
  void Close();
  // Replaces target by the temporary; throws HostFailure naming the target.
  void Commit();

 private:
  std::string target_, path_, verb_;
  int fd_ = -1;
  int slot_ = -1;  // in the interrupt clean-up table
  bool committed_ = false;
};

// Writes bytes to path through a TemporaryFile.
void WriteFileReplacing(const std::string& path, const void* data, size_t size, const std::string& verb);

}  // namespace tessela::hostapp
