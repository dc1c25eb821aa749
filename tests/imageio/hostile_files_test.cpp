// Files that lie: JPEG scan data that ends early, frame headers and Photoshop
// sections that claim more than the file holds, colour profiles nothing can use.
// Refused (or opened without the lie) naming the file, with memory that follows
// the data present rather than the claim.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <zlib.h>
// clang-format on

#include <functional>
#include <string>
#include <vector>

#include "../../hostapp/files/codecs.h"
#include "image_fixtures.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

using testing::FlatState;
using testing::PatternRaster;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// ---------------------------------------------------------------------------
// JPEG fixtures

enum class Coding { Baseline, Progressive, Arithmetic, ArithmeticProgressive };

// A noisy RGB picture (so that its scan data is long) in the given coding.
std::string EncodeJpeg(int w, int h, Coding coding) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (coding == Coding::Progressive || coding == Coding::ArithmeticProgressive) jpeg_simple_progression(&c);
  if (coding == Coding::Arithmetic || coding == Coding::ArithmeticProgressive) c.arith_code = TRUE;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  uint32_t seed = 99;
  while (c.next_scanline < c.image_height) {
    for (auto& b : row) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

// The same file with the frame header claiming another size.
std::string ClaimSize(std::string jpeg, uint16_t w, uint16_t h) {
  for (size_t at = 2; at + 9 < jpeg.size();) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    const size_t length = (static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) {
      jpeg[at + 5] = static_cast<char>(h >> 8), jpeg[at + 6] = static_cast<char>(h);
      jpeg[at + 7] = static_cast<char>(w >> 8), jpeg[at + 8] = static_cast<char>(w);
      return jpeg;
    }
    at += 2 + length;
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// A comment segment after the start marker: a file of the same scan data, larger.
std::string WithComment(const std::string& jpeg, size_t bytes) {
  std::string segment = "\xFF\xFE";
  segment += static_cast<char>((bytes + 2) >> 8);
  segment += static_cast<char>(bytes + 2);
  segment += std::string(bytes, 'c');
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string CutInHalfWithEnd(const std::string& jpeg) { return jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9"; }

HostFailure OpenFailure(const std::string& path) {
  try {
    ReadImageFile(path);
  } catch (const HostFailure& failure) {
    return failure;
  }
  return HostFailure(0, "opened");
}

TEST(HostileJpeg, ScanDataThatEndsEarlyIsRefusedNamingTheFile) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"baseline cut in half, end marker appended", CutInHalfWithEnd(EncodeJpeg(256, 256, Coding::Baseline))},
      {"progressive cut in half, end marker appended", CutInHalfWithEnd(EncodeJpeg(256, 256, Coding::Progressive))},
      {"arithmetic cut in half, end marker appended", CutInHalfWithEnd(EncodeJpeg(256, 256, Coding::Arithmetic))},
      {"baseline cut in half", EncodeJpeg(256, 256, Coding::Baseline).substr(0, 9000)},
      {"frame header of 6000 x 6000 over 64 x 48 of data", ClaimSize(EncodeJpeg(64, 48, Coding::Baseline), 6000, 6000)},
      // As large as such a picture could be, so that only the scan data tells.
      {"6000 x 6000 over 64 x 48 of data, padded",
       WithComment(ClaimSize(EncodeJpeg(64, 48, Coding::Baseline), 6000, 6000), 60000)},
      {"progressive 6000 x 6000 over 64 x 48 of data, padded",
       WithComment(ClaimSize(EncodeJpeg(64, 48, Coding::Progressive), 6000, 6000), 60000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("lying.jpg");
    WriteBytes(path, c.bytes);
    const HostFailure f = OpenFailure(path);
    EXPECT_EQ(f.code(), kFileEndErr) << f.what();
    EXPECT_NE(std::string(f.what()).find(path), std::string::npos) << f.what();
    EXPECT_NE(std::string(f.what()).find("ends early"), std::string::npos) << f.what();
  }
  // The intact files open.
  for (Coding coding : {Coding::Baseline, Coding::Progressive, Coding::Arithmetic}) {
    const std::string path = dir.File("whole.jpg");
    WriteBytes(path, WithComment(EncodeJpeg(256, 256, coding), 100));
    EXPECT_EQ(ReadImageFile(path).state.width, 256);
  }
}

// ---------------------------------------------------------------------------
// Memory: an open in a child process, its peak resident memory above what it
// started with.

struct Measured {
  long growthKB = -1;
  long reservedKB = -1;  // growth of the peak address space: memory asked for, touched or not
  bool opened = false;
  std::string message;
};

long PeakAddressSpaceKB() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmPeak: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

Measured MeasureOpen(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // A forked child inherits its parent's peak, which an earlier test may have set
    // higher than anything this open does; the kernel resets it on request.
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", clear);
      std::fclose(clear);
    }
    struct rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const long peakBefore = PeakAddressSpaceKB();
    std::string report;
    try {
      ImageContent c = ReadImageFile(path);
      report = "1";
    } catch (const std::exception& e) {
      report = std::string("0") + e.what();
    }
    ::getrusage(RUSAGE_SELF, &after);
    report = std::to_string(after.ru_maxrss - before.ru_maxrss) + " " +
             std::to_string(PeakAddressSpaceKB() - peakBefore) + " " + report;
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Measured m;
  const size_t space = text.find(' ');
  const size_t second = space == std::string::npos ? space : text.find(' ', space + 1);
  if (second == std::string::npos || second + 1 >= text.size()) return m;
  m.growthKB = std::stol(text.substr(0, space));
  m.reservedKB = std::stol(text.substr(space + 1, second - space - 1));
  m.opened = text[second + 1] == '1';
  m.message = text.substr(second + 2);
  return m;
}

constexpr long kBoundKB = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Huffman-coded files are measured against their size before decoding; an
// arithmetic-coded one stops at the end of its data. (Arithmetic coding may end a
// scan at a marker and pack a flat picture of that size into a kilobyte, so an
// arithmetic progressive file is bounded by the host's document limits only.)
TEST(HostileJpeg, AOneKilobyteFileClaimingTwelveThousandSquareTakesLittleMemory) {
  TempDir dir;
  for (Coding coding : {Coding::Baseline, Coding::Progressive, Coding::Arithmetic}) {
    SCOPED_TRACE(static_cast<int>(coding));
    const std::string path = dir.File("claim.jpg");
    WriteBytes(path, ClaimSize(EncodeJpeg(64, 64, coding), 12000, 12000).substr(0, 1024));
    const Measured m = MeasureOpen(path);
    std::printf("[ memory ] 1 KB JPEG (coding %d) claiming 12000 x 12000: %ld KB\n", static_cast<int>(coding),
                m.growthKB);
    EXPECT_FALSE(m.opened);
    EXPECT_NE(m.message.find(path), std::string::npos) << m.message;
    EXPECT_GE(m.growthKB, 0);
    EXPECT_LT(m.growthKB, kBoundKB);
  }
}

// A 7 x 5 grey PNG whose EXIF chunk claims two gigabytes and whose file ends a few
// bytes into it: the claim must not become a reservation (under a sanitizer the
// reservation alone took seconds and hundreds of megabytes).
TEST(HostilePng, AChunkClaimingGigabytesReservesNothingForThem) {
  auto chunk = [](const char* type, const std::string& data, uint32_t claimed) {
    std::string c;
    for (int shift : {24, 16, 8, 0}) c += static_cast<char>((claimed >> shift) & 0xFF);
    c += std::string(type, 4) + data;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(c.size() - 4)));
    for (int shift : {24, 16, 8, 0}) c += static_cast<char>((crc >> shift) & 0xFF);
    return c;
  };
  const std::string ihdr("\0\0\0\x07\0\0\0\x05\x08\0\0\0\0", 13);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr, 13) +
                          chunk("eXIf", "MM\0*", 2000000000u).substr(0, 16);
  TempDir dir;
  const std::string path = dir.File("claim.png");
  WriteBytes(path, png);
  const Measured m = MeasureOpen(path);
  std::printf("[ memory ] PNG claiming a 2 GB EXIF chunk: %ld KB reserved\n", m.reservedKB);
  EXPECT_FALSE(m.opened);
  EXPECT_NE(m.message.find(path), std::string::npos) << m.message;
  EXPECT_GE(m.reservedKB, 0);
  EXPECT_LT(m.reservedKB, 512 * 1024);
}

// A 987-byte LZW strip TIFF (found by a fuzz run) of 65532 x 5 grey pixels with
// 58197 samples per pixel: one row as the file lays it out claims 3.8 GB, though the
// raster that keeps only the grey sample is 320 KB. Under a memory limit the row is
// refused in words before anything is asked for; without one, the rows the data
// never reaches cost no memory.
TEST(HostileTiff, ARowOfThousandsOfExtraSamplesCostsOnlyTheDataPresent) {
  const std::string fixture = std::string(TESSELA_SOURCE_DIR) + "/fuzz/regressions/tiff-scanline-claims-3.8gb";
  TempDir dir;
  const std::string path = dir.File("claim.tif");
  WriteBytes(path, ReadBytes(fixture));
  const size_t limitBefore = ImageMemoryLimit();
  struct Case {
    size_t limit;
    const char* says;
  } cases[] = {{size_t(1) << 30, "row of 58197 samples per pixel needs 3.8 GB"}, {0, "Not enough data"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    SetImageMemoryLimit(c.limit);
    const Measured m = MeasureOpen(path);
    SetImageMemoryLimit(0);
    std::printf("[ memory ] TIFF row claiming 3.8 GB (limit %zu MB): %ld KB resident, %ld KB reserved\n",
                c.limit >> 20, m.growthKB, m.reservedKB);
    EXPECT_FALSE(m.opened);
    EXPECT_NE(m.message.find(path), std::string::npos) << m.message;
    EXPECT_NE(m.message.find(c.says), std::string::npos) << m.message;
    EXPECT_GE(m.growthKB, 0);
    if (c.limit) {
      EXPECT_LT(m.growthKB, kBoundKB);
      EXPECT_LT(m.reservedKB, 512 * 1024);
    } else if (!kAddressSanitizer) {
      // AddressSanitizer writes shadow memory for every allocation, an eighth of its
      // size, so only a plain build shows what the untouched row costs.
      EXPECT_LT(m.growthKB, kBoundKB);
    }
  }
  EXPECT_EQ(ImageMemoryLimit(), limitBefore);
}

// ---------------------------------------------------------------------------
// Photoshop fixtures, written byte by byte

struct Psd {
  std::string b;
  void U8(uint8_t v) { b += static_cast<char>(v); }
  void U16(uint16_t v) { U8(uint8_t(v >> 8)), U8(uint8_t(v)); }
  void U32(uint32_t v) { U16(uint16_t(v >> 16)), U16(uint16_t(v)); }
  void Text(const char* t) { b += t; }
  void Header(uint16_t channels, uint32_t h, uint32_t w, uint16_t mode) {
    Text("8BPS"), U16(1), b += std::string(6, '\0');
    U16(channels), U32(h), U32(w), U16(8), U16(mode);
  }
  // A normal, opaque, visible layer record of the given bounds and channels, each
  // channel's data `channelBytes` long; no mask, blending ranges or name.
  void LayerRecord(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right, std::initializer_list<int16_t> ids,
                   uint32_t channelBytes) {
    U32(top), U32(left), U32(bottom), U32(right);
    U16(static_cast<uint16_t>(ids.size()));
    for (int16_t id : ids) U16(static_cast<uint16_t>(id)), U32(channelBytes);
    Text("8BIM"), Text("norm");
    U8(255), U8(0), U8(8), U8(0);
    U32(12), U32(0), U32(0), U32(0);  // extra: no mask, no blending ranges, an empty name padded to 4
  }
  // The layer and mask section around a layer information block.
  void LayerSection(const Psd& info) {
    U32(static_cast<uint32_t>(info.b.size() + 8));
    U32(static_cast<uint32_t>(info.b.size()));
    b += info.b;
    U32(0);  // global layer mask information
  }
};

// A w x h RGB document of `layers` transparent layers with empty bounds, each
// channel of them stored as two bytes; the composite packed white.
std::string EmptyLayersPsd(int w, int h, int layers) {
  Psd p;
  p.Header(3, static_cast<uint32_t>(h), static_cast<uint32_t>(w), 3);
  p.U32(0), p.U32(0);  // colour mode data, resources
  Psd info;
  info.U16(static_cast<uint16_t>(-layers));
  for (int i = 0; i < layers; ++i) {
    info.LayerRecord(0, 0, 0, 0, {-1, 0, 1, 2}, 2);
  }
  for (int i = 0; i < layers * 4; ++i) info.U16(0);  // raw, no samples
  if (info.b.size() % 2) info.U8(0);
  p.LayerSection(info);
  // The composite, run-length packed: a row is runs of 128 white samples.
  p.U16(1);
  Psd row;
  for (int left = w; left > 0; left -= 128) row.U8(static_cast<uint8_t>(257 - std::min(left, 128))), row.U8(255);
  for (int i = 0; i < 3 * h; ++i) p.U16(static_cast<uint16_t>(row.b.size()));
  for (int i = 0; i < 3 * h; ++i) p.b += row.b;
  return p.b;
}

// Header, three empty sections and a composite compression code: 40 bytes
// claiming w x h grey pixels.
std::string ClaimingPsd(uint32_t w, uint32_t h) {
  Psd p;
  p.Header(1, h, w, 1);
  p.U32(0), p.U32(0), p.U32(0);
  p.U16(0);
  return p.b;
}

TEST(HostilePsd, TwoHundredEmptyLayersShareTheirTransparency) {
  TempDir dir;
  const std::string path = dir.File("empty-layers.psd");
  WriteBytes(path, EmptyLayersPsd(1000, 1000, 200));
  const Measured m = MeasureOpen(path);
  std::printf("[ memory ] %zu-byte PSD of 200 empty 1000 x 1000 layers: %ld KB\n", ReadBytes(path).size(),
              m.growthKB);
  EXPECT_TRUE(m.opened) << m.message;
  EXPECT_GE(m.growthKB, 0);
  EXPECT_LT(m.growthKB, kBoundKB);

  const ImageContent c = ReadImageFile(path);
  ASSERT_EQ(c.state.layers.size(), 200u);
  for (const Layer& l : c.state.layers) {
    EXPECT_FALSE(l.background);
    EXPECT_EQ(l.pixels, c.state.layers.front().pixels);
  }
  const Raster& clear = *c.state.layers.front().pixels;
  EXPECT_EQ(clear.width(), 1000);
  EXPECT_EQ(clear.channels(), 4);
  EXPECT_EQ(clear.at(500, 500, 3), 0u);

  // Painting on one of them leaves the others transparent.
  DocState next = c.state;
  Unshare(next.layers[7].pixels).set(3, 3, 3, 255);
  EXPECT_EQ(next.layers[8].pixels->at(3, 3, 3), 0u);
  EXPECT_EQ(next.layers[7].pixels->at(3, 3, 3), 255u);
}

TEST(HostilePsd, AFortyByteFileClaimingAHugeImageIsRefusedBeforeAllocating) {
  TempDir dir;
  struct Case {
    uint32_t side;
    SPErr code;
    const char* words;
  };
  // 15000 x 15000 is within the default limits: only the file's size tells; 20000
  // x 20000 is more than the host accepts at all.
  for (const Case& c : {Case{15000, kFileEndErr, "truncated"}, Case{20000, kMemFullErr, "maxDocumentPixels"}}) {
    SCOPED_TRACE(c.side);
    const std::string path = dir.File("claim.psd");
    WriteBytes(path, ClaimingPsd(c.side, c.side));
    ASSERT_EQ(ReadBytes(path).size(), 40u);
    const HostFailure f = OpenFailure(path);
    EXPECT_EQ(f.code(), c.code) << f.what();
    EXPECT_NE(std::string(f.what()).find(path), std::string::npos) << f.what();
    EXPECT_NE(std::string(f.what()).find(c.words), std::string::npos) << f.what();
    const Measured m = MeasureOpen(path);
    std::printf("[ memory ] 40-byte PSD claiming %u x %u: %ld KB\n", c.side, c.side, m.growthKB);
    EXPECT_FALSE(m.opened);
    EXPECT_GE(m.growthKB, 0);
    EXPECT_LT(m.growthKB, kBoundKB);
  }
}

TEST(HostilePsd, LayerDataShorterThanItsBoundsIsRefusedBeforeDecoding) {
  TempDir dir;
  // One layer claiming 20000 x 12000 pixels whose channels hold only their
  // compression code and a few bytes.
  Psd p;
  p.Header(3, 100, 100, 3);
  p.U32(0), p.U32(0);
  Psd info;
  info.U16(static_cast<uint16_t>(-1));
  info.LayerRecord(0, 0, 12000, 20000, {-1, 0, 1, 2}, 10);
  for (int i = 0; i < 4; ++i) info.U16(2), info.b += std::string(8, '\x78');  // "deflate"
  p.LayerSection(info);
  p.U16(0);
  p.b += std::string(3 * 100 * 100, '\x80');
  const std::string path = dir.File("short-layer.psd");
  WriteBytes(path, p.b);
  const Measured m = MeasureOpen(path);
  std::printf("[ memory ] PSD layer claiming 20000 x 12000 over 8 bytes a channel: %ld KB\n", m.growthKB);
  EXPECT_FALSE(m.opened);
  EXPECT_NE(m.message.find(path), std::string::npos) << m.message;
  EXPECT_LT(m.growthKB, kBoundKB);
}

// A layer above the bottom one whose record lists no transparency channel is
// opaque wherever it lies, not transparent.
TEST(HostilePsd, ALayerWithoutTransparencyDataIsOpaque) {
  Psd p;
  p.Header(3, 3, 4, 3);
  p.U32(0), p.U32(0);
  Psd info;
  info.U16(2);
  for (uint32_t layer = 0; layer < 2; ++layer) {
    info.LayerRecord(layer, layer, 3, 4, {0, 1, 2}, 2 + (layer ? 6 : 12));
  }
  for (uint32_t layer = 0; layer < 2; ++layer)
    for (int c = 0; c < 3; ++c) {
      info.U16(0);
      for (int i = 0; i < (layer ? 6 : 12); ++i) info.U8(static_cast<uint8_t>(layer ? 200 + c : 10 + c));
    }
  p.LayerSection(info);
  p.U16(0);
  p.b += std::string(3 * 12, '\x80');
  TempDir dir;
  const std::string path = dir.File("opaque-layer.psd");
  WriteBytes(path, p.b);
  const ImageContent c = ReadImageFile(path);
  ASSERT_EQ(c.state.layers.size(), 2u);
  EXPECT_TRUE(c.state.layers[0].background);
  const Raster& top = *c.state.layers[1].pixels;
  ASSERT_EQ(top.channels(), 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(top.at(x, y, 3), 255u) << x << "," << y;
      EXPECT_EQ(top.at(x, y, 1), x >= 1 && y >= 1 ? 201u : 0u) << x << "," << y;
    }
}

// A wide document whose one layer covers a single pixel, with the layer's data in
// full but nothing of the composite that every file ends with: found by a fuzz run
// (1.2 KB files of 63236 x 120 pixels), which sized each layer's document-wide
// raster from the header before the file's end told that the header lies.
TEST(HostilePsd, AFileShorterThanItsCompositeIsRefusedBeforeItsLayersAreSized) {
  TempDir dir;
  Psd p;
  p.Header(3, 3000, 12000, 3);
  p.U32(0), p.U32(0);
  Psd info;
  info.U16(static_cast<uint16_t>(-1));
  info.LayerRecord(0, 0, 1, 1, {-1, 0, 1, 2}, 3);
  for (int i = 0; i < 4; ++i) info.U16(0), info.U8(200);  // raw, one sample
  if (info.b.size() % 2) info.U8(0);
  p.LayerSection(info);
  p.U16(1);  // run-length composite, its rows missing
  const std::string path = dir.File("no-composite.psd");
  WriteBytes(path, p.b);
  // Measured first: what an open here leaves in the pool would be counted as there
  // before the child's open.
  const Measured m = MeasureOpen(path);
  std::printf("[ memory ] %zu-byte PSD of a 12000 x 3000 document without its composite: %ld KB\n", p.b.size(),
              m.growthKB);
  EXPECT_FALSE(m.opened);
  EXPECT_GE(m.growthKB, 0);
  EXPECT_LT(m.growthKB, kBoundKB);
  const HostFailure f = OpenFailure(path);
  EXPECT_EQ(f.code(), kFileEndErr) << f.what();
  EXPECT_NE(std::string(f.what()).find(path), std::string::npos) << f.what();
  EXPECT_NE(std::string(f.what()).find("truncated"), std::string::npos) << f.what();
}

// ---------------------------------------------------------------------------
// Colour profiles

std::string ProfileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

uint32_t BigEndian32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}

// The profile with its description (a multi-language text) claiming `count`
// entries in the few bytes it has.
std::string DescriptionClaimingEntries(std::string profile, uint32_t count) {
  const uint32_t tags = BigEndian32(profile, 128);
  for (uint32_t i = 0; i < tags; ++i) {
    const size_t entry = 132 + 12 * size_t(i);
    if (profile.compare(entry, 4, "desc") != 0) continue;
    const size_t offset = BigEndian32(profile, entry + 4);
    EXPECT_EQ(profile.compare(offset, 4, "mluc"), 0);
    for (int k = 0; k < 4; ++k) profile[offset + 8 + k] = static_cast<char>(count >> (24 - 8 * k));
    return profile;
  }
  ADD_FAILURE() << "no description in the profile";
  return profile;
}

// A 360-byte profile can make the colour engine reserve and clear 200 MB for its
// description (found by a fuzz run in a Photoshop file): refused by the profile
// check, and its description is not asked for.
TEST(HostileProfile, ADescriptionClaimingMillionsOfEntriesCostsNothing) {
  const std::string srgb = ProfileBytes(cmsCreate_sRGBProfile());
  const std::string claiming = DescriptionClaimingEntries(srgb, 17000000);
  const Bytes bytes(claiming.begin(), claiming.end());
  EXPECT_FALSE(IccProblem(bytes, ColorMode::RGB).empty());
  EXPECT_EQ(IccDescription(bytes), "");
  EXPECT_NE(IccDescription(Bytes(srgb.begin(), srgb.end())), "");

  TempDir dir;
  DocState s = FlatState(PatternRaster(32, 24, 3, 8), ColorMode::RGB);
  s.profile.bytes = std::make_shared<const Bytes>(bytes);
  const std::string path = dir.File("claiming.psd");
  WriteImageFile(path, s, nullptr, {});
  const Measured m = MeasureOpen(path);
  std::printf("[ memory ] PSD whose profile's description claims 17 million entries: %ld KB\n", m.growthKB);
  EXPECT_TRUE(m.opened) << m.message;
  EXPECT_GE(m.growthKB, 0);
  EXPECT_LT(m.growthKB, kBoundKB);
}

TEST(HostileProfile, AnUnusableProfileIsDroppedWithAWarningAndEveryOutputIsValid) {
  TempDir dir;
  Host host;
  std::vector<std::string> warnings;
  host.log = [&warnings](const std::string& line) { warnings.push_back(line); };

  const std::string srgb = ProfileBytes(cmsCreate_sRGBProfile());
  std::string longer = srgb;  // declares more bytes than it has
  longer[2] = static_cast<char>(longer[2] + 1);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  const std::string gray = ProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  std::string garbage;
  for (int i = 0; i < 600; ++i) garbage += static_cast<char>(i * 37 + 11);
  const std::string claiming = DescriptionClaimingEntries(srgb, 17000000);

  struct Case {
    const char* what;
    std::string profile;
  };
  for (const Case& c : {Case{"garbage", garbage}, Case{"a profile longer than its bytes", longer},
                        Case{"a grey profile on an RGB image", gray},
                        Case{"a description claiming 17 million entries", claiming}}) {
    for (const char* ext : {"jpg", "tif", "psd"}) {
      SCOPED_TRACE(std::string(c.what) + " in ." + ext);
      DocState s = FlatState(PatternRaster(32, 24, 3, 8), ColorMode::RGB);
      s.profile.name = "broken";
      s.profile.bytes = std::make_shared<const Bytes>(c.profile.begin(), c.profile.end());
      const std::string input = dir.File(std::string("in.") + ext);
      WriteImageFile(input, s, nullptr, {});

      warnings.clear();
      const ImageContent opened = ReadImageFile(input);
      EXPECT_TRUE(opened.state.profile.empty());
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(input), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find("profile"), std::string::npos) << warnings[0];
      for (const char* out : {"jpg", "tif", "psd", "png"}) {
        const std::string output = dir.File(std::string("out.") + out);
        ASSERT_NO_THROW(WriteImageFile(output, opened.state, opened.exif, {})) << out;
        const ImageContent back = ReadImageFile(output);
        EXPECT_TRUE(back.state.profile.empty()) << out;
        EXPECT_EQ(back.state.width, 32) << out;
      }
    }
  }

  // A sound profile stays, without a word.
  DocState s = FlatState(PatternRaster(32, 24, 3, 8), ColorMode::RGB);
  s.profile.bytes = std::make_shared<const Bytes>(srgb.begin(), srgb.end());
  const std::string good = dir.File("good.tif");
  WriteImageFile(good, s, nullptr, {});
  warnings.clear();
  const ImageContent opened = ReadImageFile(good);
  EXPECT_EQ(opened.state.profile.bytes ? *opened.state.profile.bytes : Bytes{}, Bytes(srgb.begin(), srgb.end()));
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace tessela::hostapp
