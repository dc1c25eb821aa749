// Files that cannot be opened are refused with a message naming them; saves that
// fail leave what was there before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <filesystem>

#include "image_fixtures.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

using testing::FlatState;
using testing::PatternRaster;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs the open and returns the failure; fails the test when it succeeds.
HostFailure OpenFailure(const std::string& path) {
  // The image itself is discarded, as callers are interested in the failure alone.
  try {
    ReadImageFile(path);
  } catch (const HostFailure& failure) {
    return failure;
  }
  // ADD_FAILURE does not leave the function, so a failure with code 0 is returned and the caller's
  // own checks still run and report.
  ADD_FAILURE() << "opening " << path << " succeeded";
  return HostFailure(0, "");
}

// Checks three things separately: the code, that the message holds the full path, and that it
// holds words specific to the cause, since one code can cover several causes.
void ExpectRefused(const std::string& path, SPErr code, const std::string& words) {
  HostFailure f = OpenFailure(path);
  EXPECT_EQ(f.code(), code) << f.what();
  EXPECT_NE(std::string(f.what()).find(path), std::string::npos) << f.what();
  EXPECT_NE(std::string(f.what()).find(words), std::string::npos) << f.what();
}

TEST(BadFiles, MissingEmptyFolderAndUnknownFormat) {
  TempDir dir;
  ExpectRefused(dir.File("nothing.png"), kFileNotFoundErr, "does not exist");
  WriteBytes(dir.File("empty.png"), "");
  ExpectRefused(dir.File("empty.png"), kFileEndErr, "empty");
  // The temporary folder itself is passed as the path.
  ExpectRefused(dir.path(), kFileIOErr, "folder");
  // The .png ending does not help: plain text is reported as an unknown format.
  WriteBytes(dir.File("notes.png"), "This is text, not a picture.\n");
  ExpectRefused(dir.File("notes.png"), kFileFormatErr, "known format");
}

// Every format, cut at several points: refused with the file's name, never a crash.
TEST(BadFiles, TruncatedFilesOfEveryFormat) {
  TempDir dir;
  DocState s = FlatState(PatternRaster(64, 48, 3, 16), ColorMode::RGB);
  for (const char* ext : {"png", "tif", "jpg", "psd"}) {
    const std::string whole = dir.File(std::string("whole.") + ext);
    WriteImageFile(whole, s, nullptr, {});
    const std::string bytes = ReadBytes(whole);
    for (double keep : {0.1, 0.5, 0.9}) {
      const std::string cut = dir.File(std::string("cut.") + ext);
      // The kept length is rounded down to whole bytes. Even at 0.9, with most of the file there,
      // the open must be refused rather than give a partly filled picture.
      WriteBytes(cut, bytes.substr(0, static_cast<size_t>(bytes.size() * keep)));
      HostFailure f = OpenFailure(cut);
      // OpenFailure returns code 0 when the file opened, so this catches a cut that went
      // unnoticed.
      EXPECT_NE(f.code(), 0) << ext << " " << keep;
      EXPECT_NE(std::string(f.what()).find(cut), std::string::npos) << f.what();
      // Which of the two codes comes back may depend on where the cut falls, so both are accepted.
      EXPECT_TRUE(f.code() == kFileEndErr || f.code() == kFileFormatErr) << ext << " " << keep << ": " << f.what();
    }
  }
}

TEST(BadFiles, DamagedBytesAreRefusedNotCrashed) {
  TempDir dir;
  DocState s = FlatState(PatternRaster(32, 32, 4, 8), ColorMode::RGB);
  for (const char* ext : {"png", "tif", "jpg", "psd"}) {
    const std::string whole = dir.File(std::string("whole.") + ext);
    WriteImageFile(whole, s, nullptr, {});
    // A changeable copy: up to 40 bytes from a third of the way in are replaced by values computed
    // from their index, for example bytes 300 to 339 of a 900-byte file. Each run does the same
    // damage.
    std::string bytes = ReadBytes(whole);
    // Overwrite a stretch in the middle with noise.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 40 && i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 131 + 7);
    const std::string bad = dir.File(std::string("bad.") + ext);
    WriteBytes(bad, bytes);
    // Opening may succeed or fail here. The test asks that the process survives and that a refusal
    // names the file; an exception of another type would escape and fail the test.
    try {
      ReadImageFile(bad);  // some damage only changes pixels; that is acceptable
    } catch (const HostFailure& f) {
      EXPECT_NE(std::string(f.what()).find(bad), std::string::npos) << f.what();
    }
  }
}

// Builds a chunk as PNG lays it out: length, four-letter type, data, checksum, with both numbers
// in big-endian order.
std::string PngChunk(const char* type, const std::string& data) {
  std::string c;
  // The length counts the data alone, without type or checksum: 13 for an IHDR chunk.
  uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) c += char(n >> s);
  std::string body = std::string(type, 4) + data;
  c += body;
  // The checksum covers type and data but not the length field. It has to be right, or a reader
  // could refuse the chunk for that instead of for its size.
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  for (int s = 24; s >= 0; s -= 8) c += char(crc >> s);
  return c;
}

TEST(BadFiles, OversizeImagesAreRefusedBeforeAllocating) {
  TempDir dir;
  // A valid PNG header announcing 200000 x 200000 16-bit RGBA pixels (320 GB).
  std::string ihdr;
  for (uint32_t v : {200000u, 200000u}) for (int s = 24; s >= 0; s -= 8) ihdr += char(v >> s);
  // The explicit length 5 is needed because the literal contains zero bytes, at which a plain
  // string constructor would stop.
  ihdr += std::string("\x10\x06\x00\x00\x00", 5);
  const std::string path = dir.File("huge.png");
  // The file ends after its header chunk. Being refused as too large, not as truncated, shows that
  // the size is judged before any pixel data is looked for.
  WriteBytes(path, std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr));
  ExpectRefused(path, kMemFullErr, "too large");

  // A real image above a lowered memory limit.
  const std::string small = dir.File("small.tif");
  // The raster takes 100 x 100 x 3 samples x 2 bytes = 60000 bytes, six times the limit set next.
  WriteImageFile(small, FlatState(PatternRaster(100, 100, 3, 16), ColorMode::RGB), nullptr, {});
  SetImageMemoryLimit(10000);
  HostFailure f = OpenFailure(small);
  // The limit is shared by the whole process, so it is put back before the checks and cannot reach
  // later tests.
  SetImageMemoryLimit(0);
  EXPECT_EQ(f.code(), kMemFullErr);
  EXPECT_NE(std::string(f.what()).find(small), std::string::npos);
}

TEST(FailedSave, LeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("keep.tif");
  DocState small = FlatState(PatternRaster(16, 16, 3, 8), ColorMode::RGB);
  WriteImageFile(path, small, nullptr, {});
  const std::string before = ReadBytes(path);

  // Files may not grow beyond 64 KB: the large save fails half-way.
  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process. Ignored, it lets the write that crosses the limit fail
  // with an error that the save can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // Lowering the soft limit alone leaves the hard limit as it was, so the old value can be
  // restored without privileges.
  limited.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &limited);
  for (const char* name : {"keep.tif", "keep.png", "keep.psd", "keep.jpg"}) {
    const std::string target = dir.File(name);
    // The other three targets get their old file here, under the limit already: 16 x 16 x 3 is 768
    // bytes of samples, far below 64 KB.
    if (target != path) WriteImageFile(target, small, nullptr, {});
    const std::string old_bytes = ReadBytes(target);
    // Noise: no format packs it below the limit.
    Raster noise(400, 400, 3, 16);
    // Restarting from the same seed gives each format the same noise, 400 x 400 x 3 samples of 2
    // bytes, or 960000 bytes before packing.
    uint32_t seed = 12345;
    for (int y = 0; y < 400; ++y)
      for (int i = 0; i < 1200; ++i) noise.row16(y)[i] = static_cast<uint16_t>((seed = seed * 1664525u + 1013904223u) >> 17);
    DocState big = FlatState(std::move(noise), ColorMode::RGB);
    try {
      WriteImageFile(target, big, nullptr, {});
      ADD_FAILURE() << "saving " << name << " beyond the file size limit succeeded";
    } catch (const HostFailure& f) {
      EXPECT_EQ(f.code(), kFileIOErr) << f.what();
      EXPECT_NE(std::string(f.what()).find(target), std::string::npos) << f.what();
    }
    // The old file must be intact byte for byte, so a failed save may not have written into it.
    EXPECT_EQ(ReadBytes(target), old_bytes) << name;
  }
  // Nothing between setting the limit and this line uses ASSERT, which would return early and
  // leave the limit in force for later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(dir.Count(), 4u);  // the four files, no temporary left behind

  // Refusals before writing leave nothing either.
  EXPECT_THROW(WriteImageFile(dir.File("x.bmp"), small, nullptr, {}), HostFailure);
  // The missing folders are not created for the save; it is refused.
  EXPECT_THROW(WriteImageFile(dir.File("no/such/folder/x.png"), small, nullptr, {}), HostFailure);
  EXPECT_EQ(dir.Count(), 4u);
}

TEST(Save, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const std::string path = dir.File("shared.png");
  DocState s = FlatState(PatternRaster(8, 8, 3, 8), ColorMode::RGB);
  WriteImageFile(path, s, nullptr, {});
  // 0640 is neither the 0644 that a new file gets under the common umask of 022 nor the 0600
  // typical of temporary files, so permissions that were not carried over would show.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  // The second save replaces an existing file, which is the case under test.
  WriteImageFile(path, s, nullptr, {});
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0640));
}

}  // namespace
}  // namespace tessela::hostapp
