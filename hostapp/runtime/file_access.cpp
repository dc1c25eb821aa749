/*
 * Opens and reads regular files within a size limit, tells whether two paths mean the same file,
 * and replaces files in one step. Writing goes through a temporary beside the target: the
 * constructor creates it, Write fills it, and Commit flushes, closes and renames it over the
 * target; without Commit the destructor deletes it. A signal handler also deletes temporaries
 * registered in a global table of slots. Failures to read or write are thrown as HostFailure, with
 * the caller's verb and the path in the message.
 */
#include "tessela/hostapp/file_access.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(SPErr code, const std::string& verb, const std::string& path, const std::string& reason) {
  throw HostFailure(code, verb + " \"" + path + "\": " + reason);
}

std::string Errno() { return std::strerror(errno); }

// ---------------------------------------------------------------------------
// Temporaries removed when a signal ends the program. The handler may only use
// async-signal-safe calls: it reads fixed buffers guarded by lock-free flags and
// calls unlink, sigaction and raise.
// ---------------------------------------------------------------------------

struct PendingTemporary {
  std::atomic<bool> live{false};
  char path[PATH_MAX] = {};
};
// A lock inside the atomic could be held by the very thread the signal interrupts, and the handler
// would then wait for ever.
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kPendingSlots = 64;
PendingTemporary g_pending[kPendingSlots];
std::mutex g_pendingMutex;  // taken only to claim and free slots, never by the handler

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_previous[std::size(kCleanedSignals)];

// The raised signal is blocked while the handler runs, so it is delivered on return, when the
// earlier action is back in place and decides what happens to the program.
void RemovePendingAndReraise(int signal) {
  for (PendingTemporary& p : g_pending)
    if (p.live.load(std::memory_order_acquire)) ::unlink(p.path);
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i)
    if (kCleanedSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
  ::raise(signal);
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
      struct sigaction current{};
      if (::sigaction(kCleanedSignals[i], nullptr, &current) != 0) continue;
      // A signal the program ignores (a job started in the background) stays ignored.
      if (current.sa_handler == SIG_IGN) continue;
      struct sigaction handler{};
      handler.sa_handler = RemovePendingAndReraise;
      sigemptyset(&handler.sa_mask);
      // Blocks the other signals as well, so a second one cannot interrupt the removal.
      for (int s : kCleanedSignals) sigaddset(&handler.sa_mask, s);
      // Saved before the handler is installed, because a signal may arrive at once and the handler
      // restores this action.
      g_previous[i] = current;
      ::sigaction(kCleanedSignals[i], &handler, nullptr);
    }
  });
}

// Returns -1 when the path does not fit or all 64 slots are taken; a signal then leaves that
// temporary behind.
int ClaimPendingSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;  // still removed by the destructor
  InstallCleanupHandlers();
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  for (int i = 0; i < kPendingSlots; ++i) {
    PendingTemporary& p = g_pending[i];
    if (p.live.load(std::memory_order_relaxed)) continue;
    std::memcpy(p.path, path.c_str(), path.size() + 1);
    // Set after the path is complete: the release here pairs with the acquire in the handler,
    // which therefore does not unlink a half-copied name.
    p.live.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void FreePendingSlot(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  g_pending[slot].live.store(false, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// File identity
// ---------------------------------------------------------------------------

struct Identity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty when the file itself exists
};

Identity IdentityOf(const std::string& path) {
  Identity id;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return id;
  fs::path folder = p.parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0) return id;
  id.known = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.name = name;
  return id;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const Identity x = IdentityOf(a), y = IdentityOf(b);
  if (x.known && y.known) return x.device == y.device && x.inode == y.inode && x.name == y.name;
  // Neither the file nor its folder exists: compare the spellings.
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// The caller owns the returned stream and must close it. The kind of file is checked on the open
// descriptor, not on the path, so the file checked is the file read.
std::FILE* OpenRegularFile(const std::string& path, const std::string& verb) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer that never comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) Fail(kFileNotFoundErr, verb, path, "the file does not exist");
    Fail(kFileIOErr, verb, path, Errno());
  }
  struct stat st{};
  std::string refusal;
  if (::fstat(fd, &st) != 0) refusal = Errno();
  else if (S_ISDIR(st.st_mode)) refusal = "this is a folder, not a file";
  else if (!S_ISREG(st.st_mode)) refusal = "not a regular file (a pipe, device or socket)";
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) refusal = Errno();
  std::FILE* f = refusal.empty() ? ::fdopen(fd, "rb") : nullptr;
  if (!f) {
    // Read before close, which may change errno. The descriptor still has to be closed here, since
    // a failed fdopen does not take it over.
    if (refusal.empty()) refusal = Errno();
    ::close(fd);
    Fail(kFileIOErr, verb, path, refusal);
  }
  return f;
}

std::vector<uint8_t> ReadRegularFile(const std::string& path, size_t limit, const std::string& verb) {
  std::FILE* f = OpenRegularFile(path, verb);
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  const auto tooLarge = [&] {
    Fail(kFileIOErr, verb, path, "the file is larger than " + std::to_string(limit >> 20) + " MB");
  };
  struct stat st{};
  if (::fstat(::fileno(f), &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) tooLarge();
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // The file may grow while it is read.
    if (bytes.size() + n > limit) tooLarge();
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
  if (std::ferror(f)) Fail(kFileIOErr, verb, path, Errno());
  return bytes;
}

std::string ReadRegularText(const std::string& path, size_t limit, const std::string& verb) {
  const std::vector<uint8_t> bytes = ReadRegularFile(path, limit, verb);
  return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------
// TemporaryFile
// ---------------------------------------------------------------------------

TemporaryFile::TemporaryFile(const std::string& target, const std::string& verb) : target_(target), verb_(verb) {
  const fs::path t(target);
  fs::path folder = t.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  const fs::file_status status = fs::status(t, ec);
  if (fs::is_directory(status)) Fail(kFileIOErr, verb, target, "a folder of that name exists");
  // A device or pipe would be replaced by a plain file, not written into.
  if (fs::exists(status) && !fs::is_regular_file(status))
    Fail(kFileIOErr, verb, target, "not a regular file (a pipe, device or socket)");
  if (!fs::is_directory(folder, ec))
    Fail(kFileNotFoundErr, verb, target, "the folder \"" + folder.string() + "\" does not exist");

  // Made in the target's folder because rename cannot cross file systems. For out/a.txt the
  // pattern is out/.a.txt.XXXXXX, and mkstemp overwrites the six X in place, hence the writable
  // string.
  std::string name = (folder / ("." + t.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) Fail(kFileIOErr, verb, target, "cannot write in the folder: " + Errno());
  path_ = name;
  slot_ = ClaimPendingSlot(path_);

  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0) {
    (void)::fchmod(fd_, st.st_mode & 07777);
  } else {
    // umask can be read only by setting it, so it is put back at once. With a mask of 022 a new
    // file gets 0644 instead of the 0600 mkstemp gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd_, 0666 & ~mask);
  }
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      verb_(std::move(other.verb_)),
      fd_(other.fd_),
      slot_(other.slot_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.slot_ = -1;
  other.committed_ = true;  // nothing left for it to remove
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  FreePendingSlot(slot_);
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

// Ownership passes to the caller, who must close the descriptor. Afterwards Write fails and Close
// does nothing.
int TemporaryFile::ReleaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TemporaryFile::Write(const void* data, size_t size) {
  if (fd_ < 0) Fail(kFileIOErr, verb_, target_, "the file is closed already");
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(kFileIOErr, verb_, target_, "writing failed: " + Errno());
    p += n;
    size -= static_cast<size_t>(n);
  }
}

void TemporaryFile::Close() {
  if (fd_ < 0) return;
  // fd_ is cleared first, so that the destructor does not close the descriptor again if a failure
  // below throws.
  const int fd = ReleaseDescriptor();
  // A full disk may only show when the data reaches it.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const std::string why = Errno();
    ::close(fd);
    Fail(kFileIOErr, verb_, target_, "writing failed: " + why);
  }
  if (::close(fd) != 0) Fail(kFileIOErr, verb_, target_, "writing failed: " + Errno());
}

// Until rename succeeds the target keeps its old content, and a failure leaves committed_ false,
// so the destructor removes the temporary. The slot is freed last, which keeps the signal cleanup
// in force up to the rename.
void TemporaryFile::Commit() {
  Close();
  if (::rename(path_.c_str(), target_.c_str()) != 0)
    Fail(kFileIOErr, verb_, target_, "cannot replace the file: " + Errno());
  committed_ = true;
  FreePendingSlot(slot_);
  slot_ = -1;
}

void WriteFileReplacing(const std::string& path, const void* data, size_t size, const std::string& verb) {
  TemporaryFile file(path, verb);
  file.Write(data, size);
  file.Commit();
}

}  // namespace tessela::hostapp
