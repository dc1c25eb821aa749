// The host's layered format: a Photoshop document (version 1) with its layers,
// their transparency, masks, opacity, blend modes and visibility, the alpha
// channels, the composite, resolution, ICC profile and EXIF data.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codecs.h"
#include "metadata.h"
#include "psd_resources.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

// ---------------------------------------------------------------------------
// Resources

struct ModeCode {
  ColorMode mode;
  uint16_t code;
};
// Both directions use this table, and each mode and each code occurs in it once, so either lookup
// has a single answer. It also lists modes that neither ReadHeader nor WritePsd accepts: with them
// in the table, ReadHeader can report a known but unsupported mode by its name instead of calling
// the file damaged.
const ModeCode kPsdModes[] = {{ColorMode::Bitmap, 0}, {ColorMode::Grayscale, 1}, {ColorMode::Indexed, 2},
                              {ColorMode::RGB, 3},    {ColorMode::CMYK, 4},      {ColorMode::Multichannel, 7},
                              {ColorMode::Duotone, 8}, {ColorMode::Lab, 9}};

// The fifth character of the key only holds the terminator of the string literal. Exactly four
// characters are compared and written, so shorter names are padded with spaces, as in "hue ", and
// the spaces count in the comparison.
struct BlendKey {
  BlendMode mode;
  char key[5];
};
// KeyOf searches this table by mode when saving and ReadLayer searches it by key when opening. A
// new entry therefore serves both, and a duplicate mode or key would make the two directions
// disagree.
const BlendKey kBlendKeys[] = {
    {BlendMode::Normal, "norm"},      {BlendMode::Dissolve, "diss"},     {BlendMode::Darken, "dark"},
    {BlendMode::Multiply, "mul "},    {BlendMode::ColorBurn, "idiv"},    {BlendMode::LinearBurn, "lbrn"},
    {BlendMode::DarkerColor, "dkCl"}, {BlendMode::Lighten, "lite"},      {BlendMode::Screen, "scrn"},
    {BlendMode::ColorDodge, "div "},  {BlendMode::LinearDodge, "lddg"},  {BlendMode::LighterColor, "lgCl"},
    {BlendMode::Overlay, "over"},     {BlendMode::SoftLight, "sLit"},    {BlendMode::HardLight, "hLit"},
    {BlendMode::VividLight, "vLit"},  {BlendMode::LinearLight, "lLit"},  {BlendMode::PinLight, "pLit"},
    {BlendMode::HardMix, "hMix"},     {BlendMode::Difference, "diff"},   {BlendMode::Exclusion, "smud"},
    {BlendMode::Subtract, "fsub"},    {BlendMode::Divide, "fdiv"},       {BlendMode::Hue, "hue "},
    {BlendMode::Saturation, "sat "},  {BlendMode::Color, "colr"},        {BlendMode::Luminosity, "lum "}};

// The file is big-endian, so the high byte goes first whatever the byte order of the machine:
// 0x0102 is appended as 01 02.
void Put16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); }
void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// Each byte is widened to 32 bits before the shift, because a plain uint8_t would be promoted to
// int and a top byte of 0x80 or more would be shifted into the sign bit. The caller must have
// checked that four bytes are there.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Pascal string padded so that its total length is a multiple of `pad`.
void PutPascal(Bytes& b, const std::string& s, size_t pad) {
  // The length prefix is one byte, so a longer name is cut at 255 bytes. The cut counts bytes, not
  // characters.
  const size_t n = std::min<size_t>(s.size(), 255);
  b.push_back(uint8_t(n));
  b.insert(b.end(), s.begin(), s.begin() + static_cast<long>(n));
  // The length byte counts towards the padded total: with pad 4, a 5-byte name takes 6 bytes and
  // gets 2 zeros. With pad 1 the loop adds nothing, which is how the alpha names are packed back
  // to back.
  for (size_t total = n + 1; total % pad; ++total) b.push_back(0);
}

// ---------------------------------------------------------------------------
// PackBits

void PackBitsRow(const uint8_t* in, size_t n, Bytes& out) {
  // Each turn of the loop emits either one repeat packet or one literal packet. A repeat is a
  // header and one byte, a literal is a header and up to 128 bytes as they stand, and both are
  // limited to 128 samples because the header is a single byte.
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
    // A pair of equal bytes stays in a literal, since a packet of its own would save nothing and
    // could split the literal in two.
    if (run >= 3) {
      // The header is the negative of run - 1 as a signed byte. A run of 3 gives 254, which
      // UnpackBits reads as -2 and turns back into 1 - (-2) = 3; the longest run, 128, gives 129
      // or -127. The value 128 is never produced.
      out.push_back(uint8_t(257 - run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t lit = 0;
    while (i + lit < n && lit < 128) {
      // The literal ends just before three equal bytes, so that the next turn can pack them as a
      // run. This cannot happen at lit 0, because such a run would have been taken above; lit is
      // therefore at least 1 and the header lit - 1 does not wrap.
      if (i + lit + 2 < n && in[i + lit] == in[i + lit + 1] && in[i + lit] == in[i + lit + 2]) break;
      ++lit;
    }
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), in + i, in + i + lit);
    i += lit;
  }
}

// Returns true only if exactly `want` bytes came out. A packet that would read past the input or
// write past the output fails before anything is copied, so a damaged row cannot overrun the
// buffer. Input left over once the output is full is ignored.
bool UnpackBits(const uint8_t* in, size_t n, uint8_t* out, size_t want) {
  size_t i = 0, o = 0;
  while (o < want && i < n) {
    // Read as signed, the header gives the kind of packet: 0 to 127 means that 1 to 128 literal
    // bytes follow, -1 to -127 means that one byte is repeated 2 to 128 times, and -128 is a
    // filler that produces nothing.
    int8_t h = static_cast<int8_t>(in[i++]);
    if (h >= 0) {
      size_t count = size_t(h) + 1;
      if (i + count > n || o + count > want) return false;
      std::memcpy(out + o, in + i, count);
      i += count, o += count;
    } else if (h != -128) {
      size_t count = size_t(1 - h);
      if (i >= n || o + count > want) return false;
      std::memset(out + o, in[i++], count);
      o += count;
    }
  }
  return o == want;
}

// ---------------------------------------------------------------------------
// Writing

class Writer {
 public:
  // The writer neither opens nor closes the file, and it keeps only a reference to the path for
  // its error messages, so both must outlive it.
  Writer(FILE* f, const std::string& path) : f_(f), path_(path) {}
  void Bytes_(const uint8_t* p, size_t n) {
    if (n && std::fwrite(p, 1, n, f_) != n)
      FileFailure(kFileIOErr, "Save", path_, std::string("writing failed: ") + std::strerror(errno));
  }
  void Bytes_(const Bytes& b) { Bytes_(b.data(), b.size()); }
  void U16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    Bytes_(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    Bytes_(b, 4);
  }
  off_t Tell() { return ftello(f_); }
  // Writes a 32-bit value at an earlier position and comes back.
  void Patch(off_t at, uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    PatchBytes(at, b, 4);
  }
  // Overwrites bytes already written and then returns to where writing had stopped, so a length
  // can be filled in once its data is out. The position must lie in the part already written, and
  // n must match the space reserved there.
  void PatchBytes(off_t at, const uint8_t* p, size_t n) {
    off_t here = Tell();
    if (fseeko(f_, at, SEEK_SET) != 0) FileFailure(kFileIOErr, "Save", path_, "seeking failed");
    Bytes_(p, n);
    if (fseeko(f_, here, SEEK_SET) != 0) FileFailure(kFileIOErr, "Save", path_, "seeking failed");
  }

 private:
  FILE* f_;
  const std::string& path_;
};

// One plane (channel c of a raster) as big-endian file rows.
void PlaneRow(const Raster& r, int c, int y, std::vector<uint8_t>& row) {
  // The row buffer must already hold width times bytes per sample; nothing is resized here.
  // Samples of the channels lie interleaved in the raster, so channel c of pixel x is at x * ch +
  // c: for green in RGB, pixel 2 is at index 7.
  const int w = r.width(), ch = r.channels();
  if (r.depth() == 16) {
    const uint16_t* p = r.row16(y);
    for (int x = 0; x < w; ++x) {
      uint16_t v = SampleToFile16(p[x * ch + c]);
      row[2 * x] = uint8_t(v >> 8), row[2 * x + 1] = uint8_t(v);
    }
  } else {
    const uint8_t* p = r.row(y);
    for (int x = 0; x < w; ++x) row[x] = p[x * ch + c];
  }
}

// Run-length data of planes: the row byte counts of all rows first, then the
// rows. The counts are written once the rows are, so that no plane is held packed
// in memory. Returns the bytes written.
uint64_t WritePlanesRle(Writer& out, const std::vector<const Raster*>& rasters, const std::vector<int>& channels) {
  // The first raster's height, width and depth are used for all planes, so every raster passed in
  // must have the same size and depth. `channels` runs parallel to `rasters` and tells which
  // channel of each one is the plane.
  const int h = rasters.front()->height();
  const off_t countsAt = out.Tell();
  // Zeros hold the place of the counts until the rows are packed. Two planes of 100 rows reserve
  // 400 bytes, and row 5 of the second plane has k = 105, so its count lands in bytes 210 and 211.
  Bytes counts(rasters.size() * static_cast<size_t>(h) * 2, 0);
  out.Bytes_(counts);
  std::vector<uint8_t> row(static_cast<size_t>(rasters.front()->width()) * (rasters.front()->depth() / 8));
  Bytes packed;
  uint64_t total = counts.size();
  size_t k = 0;
  for (size_t p = 0; p < rasters.size(); ++p)
    for (int y = 0; y < h; ++y, ++k) {
      PlaneRow(*rasters[p], channels[p], y, row);
      packed.clear();
      PackBitsRow(row.data(), row.size(), packed);
      counts[2 * k] = uint8_t(packed.size() >> 8), counts[2 * k + 1] = uint8_t(packed.size());
      out.Bytes_(packed);
      total += packed.size();
    }
  out.PatchBytes(countsAt, counts.data(), counts.size());
  return total;
}

bool PlaneFitsRle(const Raster& r) {
  // A row that does not pack well grows by 1/128; its count must stay 16 bits.
  size_t rowBytes = static_cast<size_t>(r.width()) * (r.depth() / 8);
  // The 2 adds room for the rounding of the division. A row of 30000 samples at 16 bits has 60000
  // bytes and can grow to 60000 + 468 + 2 = 60470, which still fits a 16-bit count.
  return rowBytes + rowBytes / 128 + 2 < 65535;
}

// Writes one channel of a layer as a compression code followed by the plane, run-length where the
// row counts fit and raw otherwise. The result includes the 2 bytes of the code, because the
// length in the layer record covers them too.
uint32_t WritePlane(Writer& out, const Raster& r, int c) {
  if (PlaneFitsRle(r)) {
    out.U16(1);
    return static_cast<uint32_t>(2 + WritePlanesRle(out, {&r}, {c}));
  }
  out.U16(0);
  std::vector<uint8_t> row(static_cast<size_t>(r.width()) * (r.depth() / 8));
  for (int y = 0; y < r.height(); ++y) {
    PlaneRow(r, c, y, row);
    out.Bytes_(row.data(), row.size());
  }
  return static_cast<uint32_t>(2 + row.size() * r.height());
}

// A mode without an entry in the table is saved as Normal rather than failing the save.
const char* KeyOf(BlendMode m) {
  for (const auto& k : kBlendKeys)
    if (k.mode == m) return k.key;
  return "norm";
}

Bytes Utf16Name(const std::string& utf8) {
  // Enough for the names the host makes; bytes above 0x7F are taken as Latin-1.
  Bytes b;
  // The units are collected first because the count that precedes them is in 16-bit units, not in
  // characters or bytes, and a character above 0xFFFF takes two.
  std::vector<uint16_t> units;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t c = uint8_t(utf8[i]);
    uint32_t cp = c;
    size_t len = 1;
    // The length of a sequence comes from its first byte, and each branch also demands that the
    // whole sequence lies within the string. One cut off at the end falls through to the
    // single-byte case, so nothing past the end is read.
    if (c >= 0xF0 && i + 3 < utf8.size()) cp = (c & 7u) << 18 | (utf8[i + 1] & 63u) << 12 | (utf8[i + 2] & 63u) << 6 | (utf8[i + 3] & 63u), len = 4;
    else if (c >= 0xE0 && i + 2 < utf8.size()) cp = (c & 15u) << 12 | (utf8[i + 1] & 63u) << 6 | (utf8[i + 2] & 63u), len = 3;
    else if (c >= 0xC0 && i + 1 < utf8.size()) cp = (c & 31u) << 6 | (utf8[i + 1] & 63u), len = 2;
    i += len;
    // Characters above 0xFFFF become a surrogate pair. For U+1F600, subtracting 0x10000 leaves
    // 0xF600; its upper bits give 0xD800 + 0x3D = 0xD83D and its low ten bits give 0xDC00 + 0x200
    // = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(uint16_t(0xD800 + (cp >> 10)));
      units.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(uint16_t(cp));
    }
  }
  Put32(b, static_cast<uint32_t>(units.size()));
  for (uint16_t u : units) Put16(b, u);
  return b;
}

// Turns big-endian UTF-16 into UTF-8, joining surrogate pairs into one character. A zero unit ends
// the name early, so terminators or padding counted in the length do not end up in it. The caller
// guarantees 2 * units readable bytes.
std::string Utf8FromUtf16(const uint8_t* p, size_t units) {
  std::string s;
  for (size_t i = 0; i < units; ++i) {
    uint32_t cp = Get16(p + 2 * i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units) {
      uint32_t lo = Get16(p + 2 * (i + 1));
      if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00), ++i;
    }
    if (cp == 0) break;
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) s += char(0xC0 | cp >> 6), s += char(0x80 | (cp & 63));
    else if (cp < 0x10000) s += char(0xE0 | cp >> 12), s += char(0x80 | ((cp >> 6) & 63)), s += char(0x80 | (cp & 63));
    else s += char(0xF0 | cp >> 18), s += char(0x80 | ((cp >> 12) & 63)), s += char(0x80 | ((cp >> 6) & 63)), s += char(0x80 | (cp & 63));
  }
  return s;
}

void AddInfo(Bytes& extra, const char* key, const Bytes& data) {
  extra.insert(extra.end(), {'8', 'B', 'I', 'M'});
  extra.insert(extra.end(), key, key + 4);
  // The stored length includes the padding to four bytes. Data that needs its exact size must
  // carry it itself, as the Unicode name does with its unit count.
  Bytes padded = data;
  while (padded.size() % 4) padded.push_back(0);
  Put32(extra, static_cast<uint32_t>(padded.size()));
  extra.insert(extra.end(), padded.begin(), padded.end());
}

// ---------------------------------------------------------------------------
// Reading

class Reader {
 public:
  // The file size is measured once here and then used by Block, Seek and Remaining to refuse
  // lengths that reach beyond the end. Reading starts at offset 0 whatever the position of the
  // file was before.
  Reader(FILE* f, const std::string& path) : f_(f), path_(path) {
    fseeko(f_, 0, SEEK_END);
    size_ = static_cast<uint64_t>(ftello(f_));
    fseeko(f_, 0, SEEK_SET);
  }
  void Read(void* out, size_t n) {
    if (n && std::fread(out, 1, n, f_) != n) FileFailure(kFileEndErr, "Open", path_, "the Photoshop file is truncated");
  }
  uint8_t U8() {
    uint8_t b;
    Read(&b, 1);
    return b;
  }
  uint16_t U16() {
    uint8_t b[2];
    Read(b, 2);
    return Get16(b);
  }
  uint32_t U32() {
    uint8_t b[4];
    Read(b, 4);
    return Get32(b);
  }
  uint64_t Tell() { return static_cast<uint64_t>(ftello(f_)); }
  uint64_t Remaining() { return size_ > Tell() ? size_ - Tell() : 0; }
  uint64_t Size() const { return size_; }
  // Seeking past the end would succeed in stdio and only show up at a later read, so it is refused
  // here. The end itself is allowed, because a section may finish exactly there.
  void Seek(uint64_t at) {
    if (at > size_) FileFailure(kFileEndErr, "Open", path_, "the Photoshop file is truncated");
    fseeko(f_, static_cast<off_t>(at), SEEK_SET);
  }
  // The length is compared with what is left of the file before the buffer is made, so a damaged
  // length field ends in an error message and not in an allocation of up to 4 GB.
  Bytes Block(uint64_t n) {
    if (n > Remaining()) FileFailure(kFileEndErr, "Open", path_, "the Photoshop file is truncated");
    Bytes b(static_cast<size_t>(n));
    Read(b.data(), b.size());
    return b;
  }
  const std::string& path() const { return path_; }
  [[noreturn]] void Damaged(const std::string& what) {
    FileFailure(kFileFormatErr, "Open", path_, "the Photoshop file is damaged (" + what + ")");
  }

 private:
  FILE* f_;
  const std::string& path_;
  uint64_t size_ = 0;
};

// The least a channel's data can be: each run-length row packs at most 128 samples
// into two bytes, deflate expands at most about 1032 times.
uint64_t MinimumChannelBytes(uint16_t compression, uint64_t rowBytes, uint64_t rows) {
  // For a run-length row of 300 bytes the least is 2 bytes of count and three 2-byte packets, 8
  // bytes in all. An unknown code gives 0, so that DecodePlane gets as far as its own message
  // about the compression.
  switch (compression) {
    case 0: return rowBytes * rows;
    case 1: return rows * 2 + rows * 2 * ((rowBytes + 127) / 128);
    case 2:
    case 3: return (rowBytes * rows) / 1032;
    default: return 0;
  }
}

// Decodes compressed plane data of w x h samples into big-endian rows.
Bytes DecodePlane(Reader& in, uint16_t compression, const Bytes& data, size_t offset, int w, int h,
                  int depth) {
  // The offset must not exceed the size of the data, and w and h must be positive;
  // ReadLayerChannels and PlanLayers see to both. The result is still in file byte order and has
  // the size of the channel's own rectangle, not of the document.
  const size_t rowBytes = static_cast<size_t>(w) * (depth / 8);
  const uint8_t* p = data.data() + offset;
  const size_t n = data.size() - offset;
  // The plane is allocated only when the data can fill it.
  if (n < MinimumChannelBytes(compression, rowBytes, static_cast<uint64_t>(h)))
    in.Damaged("channel data too short for the layer's bounds");
  CheckDocumentSize(in.path(), static_cast<uint64_t>(w), static_cast<uint64_t>(h), rowBytes * static_cast<uint64_t>(h));
  Bytes out(rowBytes * static_cast<size_t>(h));
  switch (compression) {
    case 0:
      if (n < out.size()) in.Damaged("raw channel data too short");
      std::memcpy(out.data(), p, out.size());
      break;
    case 1: {
      if (n < size_t(h) * 2) in.Damaged("run-length counts missing");
      // All row counts come first, so the first packed row starts after h * 2 bytes. Each row must
      // unpack to exactly rowBytes, and `at` moves by the stored count, not by what the unpacking
      // consumed.
      size_t at = size_t(h) * 2;
      for (int y = 0; y < h; ++y) {
        size_t len = Get16(p + 2 * y);
        if (at + len > n || !UnpackBits(p + at, len, out.data() + y * rowBytes, rowBytes))
          in.Damaged("run-length data does not match the size");
        at += len;
      }
      break;
    }
    case 2:
    case 3: {
      // uncompress takes the room in `size` and returns the bytes produced. Data that would
      // overflow the buffer gives an error code, while data that ends early succeeds with a
      // smaller size, so both have to be checked.
      uLongf size = static_cast<uLongf>(out.size());
      if (uncompress(out.data(), &size, p, static_cast<uLong>(n)) != Z_OK || size != out.size())
        in.Damaged("compressed channel data");
      if (compression == 3) {  // each row holds differences from the sample to its left
        for (int y = 0; y < h; ++y) {
          uint8_t* r = out.data() + y * rowBytes;
          if (depth == 16) {
            // The sums run from left to right because each needs its neighbour already restored,
            // and they wrap at the sample width. In 8 bits the stored 10, 5, 255 become 10, 15,
            // 14. At 16 bits whole samples are added, so a carry passes from the low to the high
            // byte.
            for (int x = 1; x < w; ++x) {
              uint16_t v = uint16_t(Get16(r + 2 * x) + Get16(r + 2 * (x - 1)));
              r[2 * x] = uint8_t(v >> 8), r[2 * x + 1] = uint8_t(v);
            }
          } else {
            for (int x = 1; x < w; ++x) r[x] = uint8_t(r[x] + r[x - 1]);
          }
        }
      }
      break;
    }
    default: in.Damaged("unknown compression " + std::to_string(compression));
  }
  return out;
}

// Places a decoded plane (rect at left/top, w x h) into channel c of a
// document-sized raster; what lies outside the document is cut.
void PlacePlane(const Bytes& plane, int left, int top, int w, int h, Raster& r, int c) {
  const int ch = r.channels();
  for (int y = 0; y < h; ++y) {
    int dy = top + y;
    if (dy < 0 || dy >= r.height()) continue;
    for (int x = 0; x < w; ++x) {
      // For a layer, left + x stays below the right edge that w was computed from, so the sum does
      // not overflow even for bounds far outside the document.
      int dx = left + x;
      if (dx < 0 || dx >= r.width()) continue;
      size_t i = static_cast<size_t>(y) * w + x;
      if (r.depth() == 16)
        r.row16(dy)[dx * ch + c] = SampleFromFile16(Get16(plane.data() + 2 * i));
      else
        r.row(dy)[dx * ch + c] = plane[i];
    }
  }
}

// Id 0 and up are colour channels, -1 is the transparency and -2 the layer mask. The length counts
// the 2-byte compression code as well as the data.
struct ChannelInfo {
  int16_t id;
  uint32_t length;
};

// The bounds are those of the stored pixels; they may be negative or reach beyond the document.
// The mask has a rectangle of its own, which means something only with hasMask set. An id of 0
// stands for a record that gave none.
struct LayerRecord {
  int32_t top, left, bottom, right;
  std::vector<ChannelInfo> channels;
  char key[4];
  uint8_t opacity, flags;
  bool hasMask = false;
  int32_t mTop = 0, mLeft = 0, mBottom = 0, mRight = 0;
  uint8_t maskDefault = 0, maskFlags = 0;
  std::string name;
  uint32_t id = 0;
  bool divider = false;
};

// What a layer record will take, known before any pixel is allocated.
struct LayerPlan {
  bool divider = false;
  bool background = false;
  bool hasTransparency = false;
  bool empty = false;       // fully transparent: no pixel data inside the document
  bool maskPixels = false;  // the layer keeps a mask of its own
};

// True as soon as one pixel of the rectangle lies inside the document; it need not cover all of
// it. A rectangle from left -5 to right 0 gives max(-5, 0) = 0 against min(0, width) = 0 and does
// not count, and neither does an empty or inverted one.
bool CoversDocument(int64_t top, int64_t left, int64_t bottom, int64_t right, const DocState& s) {
  return std::max<int64_t>(top, 0) < std::min<int64_t>(bottom, s.height) &&
         std::max<int64_t>(left, 0) < std::min<int64_t>(right, s.width);
}

// Checks the records' channel data against the layer section and the file, and
// plans every layer's pixels.
std::vector<LayerPlan> PlanLayers(Reader& in, const std::vector<LayerRecord>& records, const DocState& s,
                                  uint64_t sectionEnd) {
  // Both terms are limited to sectionEnd, so the unsigned difference cannot go below zero, even if
  // the records have already been read beyond the section's stated end.
  const uint64_t available = std::min<uint64_t>(sectionEnd, in.Tell() + in.Remaining()) - std::min(sectionEnd, in.Tell());
  uint64_t total = 0;
  std::vector<LayerPlan> plans(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const LayerRecord& rec = records[i];
    LayerPlan& plan = plans[i];
    plan.divider = rec.divider;
    for (const auto& c : rec.channels) {
      plan.hasTransparency = plan.hasTransparency || c.id == -1;
      const bool isMask = c.id == -2;
      // The edges are subtracted in 64 bits, because two 32-bit edges of opposite sign can differ
      // by more than an int holds. The limit of 300000 below lets the sizes be narrowed to int
      // later; zero or negative sizes pass here, and ReadLayerChannels skips such channels.
      const int64_t w = int64_t(isMask ? rec.mRight : rec.right) - (isMask ? rec.mLeft : rec.left);
      const int64_t h = int64_t(isMask ? rec.mBottom : rec.bottom) - (isMask ? rec.mTop : rec.top);
      // ReadLayerChannels takes the compression code from the first two bytes without a further
      // look, so this check has to come before it.
      if (c.length < 2) in.Damaged("layer channel length");
      if (w > 300000 || h > 300000) in.Damaged("layer bounds");
      total += c.length;
    }
    if (total > available) FileFailure(kFileEndErr, "Open", in.path(), "the Photoshop file is truncated (layer data)");
    // Only the bottom record can be the background, and it is recognised by its missing
    // transparency channel. WritePsd relies on this and leaves out channel -1 for the background
    // alone.
    plan.background = i == 0 && !plan.hasTransparency;
    // A layer whose mask reaches into the document does not count as empty even if its pixels lie
    // outside, because its channel data must then be decoded to get the mask.
    plan.empty = !plan.background && plan.hasTransparency &&
                 !CoversDocument(rec.top, rec.left, rec.bottom, rec.right, s) &&
                 !(rec.hasMask && CoversDocument(rec.mTop, rec.mLeft, rec.mBottom, rec.mRight, s));
    plan.maskPixels = rec.hasMask;
  }
  return plans;
}

// What the file header says about the whole document.
struct PsdHeader {
  uint16_t channels = 0;
  uint32_t width = 0, height = 0;
  uint16_t depth = 8;
  ColorMode mode = ColorMode::RGB;
  int cc = 0;  // colour channels of the mode
};

PsdHeader ReadHeader(Reader& in) {
  const std::string& path = in.path();
  PsdHeader h;
  uint8_t sig[4];
  in.Read(sig, 4);
  uint16_t version = in.U16();
  if (version == 2) FileFailure(kFileFormatErr, "Open", path, "large Photoshop documents (PSB) are not supported");
  if (version != 1) in.Damaged("version " + std::to_string(version));
  uint8_t reserved[6];
  in.Read(reserved, 6);
  h.channels = in.U16();
  // The height comes before the width in the file.
  h.height = in.U32(), h.width = in.U32();
  h.depth = in.U16();
  const uint16_t modeCode = in.U16();
  if (h.channels < 1 || h.channels > 56) in.Damaged("channel count " + std::to_string(h.channels));
  if (h.depth != 8 && h.depth != 16)
    FileFailure(kFileFormatErr, "Open", path,
                "Photoshop documents of " + std::to_string(h.depth) + " bits per channel are not supported (8 or 16)");
  // Two refusals are kept apart: a code that is not in the table means a damaged file, while a
  // code that is there but outside the four modes below is a valid document that the host does not
  // open.
  bool known = false;
  for (const auto& m : kPsdModes)
    if (m.code == modeCode) h.mode = m.mode, known = true;
  if (!known) in.Damaged("colour mode " + std::to_string(modeCode));
  if (h.mode != ColorMode::RGB && h.mode != ColorMode::Grayscale && h.mode != ColorMode::CMYK &&
      h.mode != ColorMode::Lab)
    FileFailure(kFileFormatErr, "Open", path, std::string(ModeName(h.mode)) + " Photoshop documents are not supported");
  h.cc = ColorChannelCount(h.mode);
  if (h.channels < h.cc) in.Damaged("fewer channels than the colour mode needs");
  CheckImageSize(path, h.width, h.height, h.channels, h.depth);
  // Every file ends with the composite of all its channels, so the header's size is
  // checked against the file's before anything is sized from it: the section lengths
  // and the composite's compression code, then each plane at its most compressed.
  const uint64_t rowBytes = uint64_t(h.width) * (h.depth / 8);
  // The smaller of the two sizes is taken because run-length coding makes narrow rows larger: a
  // row of one byte takes 1 byte raw but 2 + 2 packed. For 300 bytes it is the other way round,
  // 300 against 8.
  const uint64_t planeBytes = std::min(MinimumChannelBytes(0, rowBytes, h.height), MinimumChannelBytes(1, rowBytes, h.height));
  if (in.Size() < in.Tell() + 3 * 4 + 2 + uint64_t(h.channels) * planeBytes)
    FileFailure(kFileEndErr, "Open", path,
                "the Photoshop file is truncated (shorter than the composite image its header describes)");
  return h;
}

// What the image resources tell beyond the document state itself.
struct PsdResources {
  std::vector<std::string> alphaNames;
  std::vector<uint32_t> alphaIds;
  int target = -1;
};

// Reads the colour mode data and the image resources: resolution, profile and
// EXIF, XMP and IPTC data go into the content, alpha names and ids and the target layer are returned.
PsdResources ReadResources(Reader& in, ImageContent& content) {
  DocState& s = content.state;
  PsdResources out;
  // The data is of no use to the accepted modes, but its length has to be consumed so that the
  // image resources are read from the right place.
  in.Block(in.U32());  // colour mode data
  Bytes resources = in.Block(in.U32());
  for (const auto& r : ParseImageResources(resources)) {
    if (r.id == kResourceResolution && r.data.size() >= 16) {
      // The value is 16.16 fixed point, and rounding to thousandths removes the error of that
      // format. WritePsd stores 72.1 as 4725146, which divides to about 72.100006 and is rounded
      // back to 72.1. A value of zero leaves the resolution as it was.
      double ppi = Get32(r.data.data()) / 65536.0;
      if (ppi > 0) s.resolution = std::round(ppi * 1000.0) / 1000.0;
    } else if (r.id == kResourceIcc && !r.data.empty()) {
      Bytes icc = r.data;
      // The copy may come back empty, in which case the document keeps the profile it had. The
      // mode passed in must already be set, so ReadPsd fills in the header's values before it
      // calls this function.
      KeepUsableProfile(in.path(), icc, s.mode);
      if (icc.empty()) continue;
      s.profile.name = IccDescription(icc);
      s.profile.bytes = std::make_shared<const Bytes>(std::move(icc));
    } else if (r.id == kResourceExif || r.id == kResourceXmp || r.id == kResourceIptc) {
      Bytes block = r.id == kResourceExif ? CheckedExif(in.path(), ExifFromApp1(r.data))
                    : r.id == kResourceXmp ? CheckedXmp(in.path(), r.data)
                                           : CheckedIptc(in.path(), r.data);
      SharedBytes& slot = r.id == kResourceExif ? content.exif : r.id == kResourceXmp ? content.xmp : content.iptc;
      if (!block.empty()) slot = std::make_shared<const Bytes>(std::move(block));
    } else if (r.id == kResourceAlphaNames) {
      // The names are Pascal strings without padding between them. An empty name is kept as an
      // entry, since ReadComposite matches names to channels by position. A name that runs past
      // the end stops the loop, and those before it stay.
      for (size_t i = 0; i < r.data.size();) {
        size_t n = r.data[i];
        if (i + 1 + n > r.data.size()) break;
        out.alphaNames.emplace_back(r.data.begin() + static_cast<long>(i + 1),
                                    r.data.begin() + static_cast<long>(i + 1 + n));
        i += 1 + n;
      }
    } else if (r.id == kResourceAlphaIds) {
      for (size_t i = 0; i + 4 <= r.data.size(); i += 4) out.alphaIds.push_back(Get32(r.data.data() + i));
    } else if (r.id == kResourceTargetLayer && r.data.size() >= 2) {
      out.target = Get16(r.data.data());
    }
  }
  return out;
}

// The extra data of a layer record: its mask, its name and the tagged blocks that
// give the Unicode name, the layer id and group markers.
void ReadLayerExtra(Reader& in, LayerRecord& rec) {
  Bytes extra = in.Block(in.U32());
  size_t at = 0;
  // Guards the fixed parts at the front of the block, whose lengths chain: each one decides where
  // the next part begins, so an error there is fatal. It must be called before the bytes at `at`
  // are read.
  auto need = [&](size_t n) {
    if (at + n > extra.size()) in.Damaged("layer extra data");
  };
  need(4);
  size_t maskLen = Get32(extra.data());
  at = 4;
  need(maskLen);
  // The rectangle takes 16 bytes, the default colour and the flags one each, so 18 is the least
  // that describes a mask. A shorter part is stepped over and the layer has no mask.
  if (maskLen >= 18) {
    const uint8_t* m = extra.data() + at;
    rec.hasMask = true;
    rec.mTop = static_cast<int32_t>(Get32(m)), rec.mLeft = static_cast<int32_t>(Get32(m + 4));
    rec.mBottom = static_cast<int32_t>(Get32(m + 8)), rec.mRight = static_cast<int32_t>(Get32(m + 12));
    rec.maskDefault = m[16], rec.maskFlags = m[17];
  }
  at += maskLen;
  need(4);
  size_t rangesLen = Get32(extra.data() + at);
  at += 4;
  need(rangesLen);
  at += rangesLen;
  need(1);
  size_t nameLen = extra[at];
  need(1 + nameLen);
  rec.name.assign(extra.begin() + static_cast<long>(at + 1), extra.begin() + static_cast<long>(at + 1 + nameLen));
  // The name and its length byte are padded to a multiple of four: a 5-byte name moves on by (5 +
  // 4) & ~3 = 8. This may pass the end of the block by a few bytes, which the loop condition then
  // catches.
  at += (nameLen + 1 + 3) & ~size_t(3);
  while (at + 12 <= extra.size()) {
    if (std::memcmp(extra.data() + at, "8BIM", 4) != 0 && std::memcmp(extra.data() + at, "8B64", 4) != 0) break;
    std::string key(reinterpret_cast<const char*>(extra.data() + at + 4), 4);
    size_t len = Get32(extra.data() + at + 8);
    at += 12;
    // Damage among the tagged blocks ends the loop without an error. The mask and the Pascal name
    // are already known by then, and the blocks only refine them.
    if (len > extra.size() - at) break;
    const uint8_t* d = extra.data() + at;
    // The Unicode name replaces the Pascal one, which is limited to 255 bytes. The unit count must
    // fit the block; otherwise the Pascal name stays.
    if (key == "luni" && len >= 4) {
      size_t units = Get32(d);
      if (units * 2 <= len - 4) rec.name = Utf8FromUtf16(d + 4, units);
    } else if (key == "lyid" && len >= 4) {
      rec.id = Get32(d);
    } else if ((key == "lsct" || key == "lsdk") && len >= 4) {
      rec.divider = Get32(d) != 0;
    }
    // Blocks are stepped over at even offsets. The blocks AddInfo writes are padded to four bytes
    // within their length, so the rounding changes nothing for them.
    at += (len + 1) & ~size_t(1);
  }
}

LayerRecord ReadLayerRecord(Reader& in) {
  LayerRecord rec;
  // The edges come in the order top, left, bottom, right. The comma operator fixes the order of
  // the two reads on a line, which matters because each read moves the file position.
  rec.top = static_cast<int32_t>(in.U32()), rec.left = static_cast<int32_t>(in.U32());
  rec.bottom = static_cast<int32_t>(in.U32()), rec.right = static_cast<int32_t>(in.U32());
  uint16_t nch = in.U16();
  if (nch > 56) in.Damaged("layer channel count");
  for (uint16_t c = 0; c < nch; ++c) {
    int16_t id = static_cast<int16_t>(in.U16());
    rec.channels.push_back({id, in.U32()});
  }
  char blendSig[4];
  in.Read(blendSig, 4);
  if (std::memcmp(blendSig, "8BIM", 4) != 0) in.Damaged("layer record signature");
  in.Read(rec.key, 4);
  rec.opacity = in.U8();
  in.U8();
  rec.flags = in.U8();
  in.U8();
  ReadLayerExtra(in, rec);
  return rec;
}

// The planes the layers' rasters will hold, layers with nothing inside the
// document counted once for the transparent raster they share.
uint64_t LayerPlanes(const std::vector<LayerPlan>& plans, int cc) {
  // For RGB with a background, one layer with a mask and two empty layers, the sum is 3 + (4 + 1)
  // + 4 = 12 planes. The masks of empty layers are counted singly, because only the pixels are
  // shared.
  uint64_t planes = 0;
  bool emptyLayer = false;
  for (const LayerPlan& plan : plans) {
    if (plan.divider) continue;
    if (plan.empty) emptyLayer = true;
    else planes += static_cast<uint64_t>(plan.background ? cc : cc + 1);
    if (plan.maskPixels) planes += 1;
  }
  if (emptyLayer) planes += static_cast<uint64_t>(cc + 1);
  return planes;
}

// Decodes a layer's channel data into its pixels and mask; channels the host does
// not keep are read past.
void ReadLayerChannels(Reader& in, const LayerRecord& rec, bool background, int cc, int depth, Raster& pixels,
                       Raster& mask) {
  for (const auto& c : rec.channels) {
    // The whole channel is read before it is decided whether to keep it. The position therefore
    // ends up at the next channel, however the loop continues.
    Bytes data = in.Block(c.length);
    const uint16_t compression = Get16(data.data());
    const bool isMask = c.id == -2;
    const int32_t top = isMask ? rec.mTop : rec.top, left = isMask ? rec.mLeft : rec.left;
    const int64_t w = int64_t(isMask ? rec.mRight : rec.right) - left;
    const int64_t h = int64_t(isMask ? rec.mBottom : rec.bottom) - top;
    if (w <= 0 || h <= 0) continue;
    // Colour ids are their own channel index, and transparency goes behind the colours at index
    // cc. The -2 for the mask only marks the channel as wanted; the mask is a raster of one plane
    // and is filled at channel 0.
    int dest;
    if (c.id >= 0 && c.id < cc) dest = c.id;
    else if (c.id == -1 && !background) dest = cc;
    else if (isMask && rec.hasMask) dest = -2;
    else continue;  // channels the host does not keep
    Bytes plane = DecodePlane(in, compression, data, 2, static_cast<int>(w), static_cast<int>(h), depth);
    PlacePlane(plane, left, top, static_cast<int>(w), static_cast<int>(h), isMask ? mask : pixels,
               isMask ? 0 : dest);
  }
}

// One layer of the document from its record, its plan and its channel data.
// `transparent` is the raster every empty layer shares, made by the first.
Layer ReadLayer(Reader& in, const LayerRecord& rec, const LayerPlan& plan, const DocState& s, int cc,
                SharedRaster& transparent) {
  const std::string& path = in.path();
  const int depth = s.depth;
  Layer layer;
  const bool background = plan.background;
  layer.background = background;
  layer.name = background ? (rec.name.empty() ? "Background" : rec.name) : rec.name;
  layer.visible = (rec.flags & 2) == 0;
  // Opacity is stored as 0 to 255 and kept as a percentage with one decimal. 128 gives 50.196,
  // rounded to 50.2, and on saving 50.2 * 2.55 + 0.5 = 128.51 is cut back to 128, so the stored
  // value survives a round trip.
  layer.opacity = std::round(rec.opacity / 2.55 * 10.0) / 10.0;
  // A key that is not in the table leaves the blend mode that a new Layer starts with.
  for (const auto& k : kBlendKeys)
    if (std::memcmp(k.key, rec.key, 4) == 0) layer.blend = k.mode;
  Raster mask;
  if (rec.hasMask) {
    mask = AllocateRaster(path, s.width, s.height, 1, depth);
    // The fill must come before the channels are read: the mask's rectangle may be smaller than
    // the document, and what it does not cover keeps the default colour.
    mask.Fill(rec.maskDefault >= 128 ? Raster::MaxValue(depth) : 0);
  }
  // Nothing is read from the file in this branch, because ReadLayers has already moved past the
  // channel data of an empty layer. Its mask has no pixel inside the document either, so the
  // default fill is all it needs.
  if (plan.empty) {
    if (!transparent) {
      Raster clear = AllocateRaster(path, s.width, s.height, cc + 1, depth);
      clear.Fill(0);
      transparent = MakeShared(std::move(clear));
    }
    layer.pixels = transparent;
  } else {
    Raster pixels = AllocateRaster(path, s.width, s.height, background ? cc : cc + 1, depth);
    pixels.Fill(0);
    if (!background && !plan.hasTransparency)  // a layer without transparency data is opaque
      FillChannel(pixels, cc, Raster::MaxValue(depth));
    ReadLayerChannels(in, rec, background, cc, depth, pixels, mask);
    layer.pixels = MakeShared(std::move(pixels));
  }
  if (rec.hasMask) {
    layer.mask = MakeShared(std::move(mask));
    layer.maskEnabled = (rec.maskFlags & 2) == 0;
  }
  return layer;
}

// What the layer section leaves for the composite.
struct LayerSection {
  uint64_t planes = 0;  // the planes the layers' rasters hold, shared ones once
  bool mergedTransparency = false;
  uint32_t nextId = 1;
};

// Reads the layer and mask section into the state's layers. Everything is checked
// against the file and the host's limits before a pixel is allocated; layers with
// nothing inside the document share one transparent raster, however many there are.
LayerSection ReadLayers(Reader& in, const PsdHeader& h, DocState& s) {
  LayerSection out;
  const uint64_t layerMaskLength = in.U32();
  const uint64_t layerMaskEnd = in.Tell() + layerMaskLength;
  // A section of length 0 is how a document without layers is stored; s.layers then stays empty
  // and ReadComposite builds the background from the composite.
  if (layerMaskLength >= 4) {
    const uint64_t layerInfoLength = in.U32();
    const uint64_t layerInfoEnd = in.Tell() + layerInfoLength;
    if (layerInfoEnd > layerMaskEnd) in.Damaged("layer information longer than its section");
    if (layerInfoLength >= 2) {
      // A negative count carries a flag besides the number: the first plane after the composite's
      // colours is then its transparency and not an alpha channel.
      int16_t count = static_cast<int16_t>(in.U16());
      out.mergedTransparency = count < 0;
      const int n = count < 0 ? -count : count;
      std::vector<LayerRecord> records;
      records.reserve(static_cast<size_t>(n));
      // All records come before the pixel data of the first layer, so they are read in one go.
      // That allows the sizes of all layers to be checked before the first raster is made.
      for (int i = 0; i < n; ++i) records.push_back(ReadLayerRecord(in));
      const std::vector<LayerPlan> plans = PlanLayers(in, records, s, layerInfoEnd);
      out.planes = LayerPlanes(plans, h.cc);
      // The product starts with the 64-bit plane count, so that width and height are not
      // multiplied in 32 bits.
      CheckDocumentSize(in.path(), h.width, h.height, out.planes * h.width * h.height * (h.depth / 8));

      SharedRaster transparent;
      std::vector<uint32_t> usedIds;
      for (size_t li = 0; li < records.size(); ++li) {
        const LayerRecord& rec = records[li];
        const LayerPlan& plan = plans[li];
        if (plan.divider || plan.empty) {  // group markers carry no pixels
          for (const auto& c : rec.channels) in.Seek(in.Tell() + c.length);
          if (plan.divider) continue;
        }
        Layer layer = ReadLayer(in, rec, plan, s, h.cc, transparent);
        // The first layer with an id keeps it; later duplicates and layers without one are marked
        // 0 and numbered after the loop, when all kept ids are known. Ids 5, 5, 0 become 5, 6, 7
        // and nextId ends at 8.
        bool idTaken = rec.id == 0 || std::find(usedIds.begin(), usedIds.end(), rec.id) != usedIds.end();
        layer.id = idTaken ? 0 : rec.id;
        if (layer.id) usedIds.push_back(layer.id);
        s.layers.push_back(std::move(layer));
      }
      for (auto id : usedIds) out.nextId = std::max(out.nextId, id + 1);
      for (auto& l : s.layers)
        if (l.id == 0) l.id = out.nextId++;
    }
    // The position is set from the stated length and not from what was read, so padding or data
    // after the last channel is passed over.
    in.Seek(layerInfoEnd);
  }
  in.Seek(layerMaskEnd);
  return out;
}

// How the composite's planes are stored: raw rows, or run-length rows whose byte
// counts precede the data.
struct CompositeRows {
  uint16_t compression = 0;
  size_t rowBytes = 0;
  uint32_t height = 0;
  std::vector<uint32_t> lengths;  // per plane and row, run-length only

  uint64_t PlaneBytes(int c) const {
    if (compression != 1) return uint64_t(rowBytes) * height;
    // The lengths of all planes lie in one list, plane after plane, so plane c begins at c *
    // height.
    uint64_t bytes = 0;
    for (uint32_t y = 0; y < height; ++y) bytes += lengths[size_t(c) * height + y];
    return bytes;
  }
};

CompositeRows ReadCompositeRows(Reader& in, const PsdHeader& h) {
  CompositeRows rows;
  rows.compression = in.U16();
  rows.rowBytes = static_cast<size_t>(h.width) * (h.depth / 8);
  rows.height = h.height;
  // The counts of all planes stand together before the first row. They are needed in full here
  // because a plane can only be skipped by adding up its rows. Unlike layer channels, the
  // composite is accepted only raw or run-length coded.
  if (rows.compression == 1) {
    rows.lengths.resize(size_t(h.channels) * h.height);
    Bytes counts = in.Block(uint64_t(h.channels) * h.height * 2);
    for (size_t i = 0; i < rows.lengths.size(); ++i) rows.lengths[i] = Get16(counts.data() + 2 * i);
  } else if (rows.compression != 0) {
    in.Damaged("composite compression " + std::to_string(rows.compression));
  }
  return rows;
}

// The composite: the document's pixels when it has no layers, and its alpha
// channels in any case.
void ReadComposite(Reader& in, const PsdHeader& h, const PsdResources& res, LayerSection& layers, DocState& s) {
  const std::string& path = in.path();
  const uint32_t width = h.width, height = h.height;
  const uint16_t channels = h.channels, depth = h.depth;
  const int cc = h.cc;
  const CompositeRows rows = ReadCompositeRows(in, h);
  const uint16_t compression = rows.compression;
  const std::vector<uint32_t>& rowLengths = rows.lengths;
  const size_t rowBytes = rows.rowBytes;
  // With five channels in an RGB file and merged transparency, planes 0 to 2 are colours, 3 is
  // skipped as transparency, and 4 is the first alpha channel with k = 0. Without the flag, plane
  // 3 is already an alpha channel.
  const int firstAlpha = cc + (layers.mergedTransparency ? 1 : 0);
  const bool needColor = s.layers.empty();
  auto wanted = [&](int c) { return (needColor && c < cc) || c >= firstAlpha; };
  // What the planes hold must be in the file before their rasters are made.
  uint64_t need = 0, keep = 0;
  // `need` counts every plane, as skipped ones must be in the file too, while `keep` counts only
  // those that will take memory. The layers' planes are added to the limit below, since they are
  // still held.
  for (int c = 0; c < channels; ++c) {
    need += rows.PlaneBytes(c);
    if (wanted(c)) keep += uint64_t(rowBytes) * height;
  }
  if (need > in.Remaining())
    FileFailure(kFileEndErr, "Open", path, "the Photoshop file is truncated (the composite image data)");
  CheckDocumentSize(path, width, height, layers.planes * width * height * (depth / 8) + keep);
  Raster merged;
  if (needColor) merged = AllocateRaster(path, s.width, s.height, cc, depth);
  std::vector<uint8_t> packed, row(rowBytes);
  uint32_t& nextId = layers.nextId;
  for (int c = 0; c < channels; ++c) {
    if (!wanted(c)) {  // skip the plane
      in.Seek(in.Tell() + rows.PlaneBytes(c));
      continue;
    }
    Raster alpha;
    if (c >= cc) alpha = AllocateRaster(path, s.width, s.height, 1, depth);
    Raster& into = c < cc ? merged : alpha;
    // One row at a time is read, unpacked and placed, so only the finished raster and a single row
    // are in memory.
    for (uint32_t y = 0; y < height; ++y) {
      if (compression == 1) {
        uint32_t len = rowLengths[size_t(c) * height + y];
        packed.resize(len);
        in.Read(packed.data(), len);
        if (!UnpackBits(packed.data(), len, row.data(), rowBytes)) in.Damaged("run-length data of the composite");
      } else {
        in.Read(row.data(), rowBytes);
      }
      PlacePlane(row, 0, static_cast<int>(y), s.width, 1, into, c < cc ? c : 0);
    }
    if (c >= cc) {
      AlphaChannel a;
      const size_t k = static_cast<size_t>(c - firstAlpha);
      a.name = k < res.alphaNames.size() ? res.alphaNames[k] : "Alpha " + std::to_string(k + 1);
      // A stored id is kept only if it is not below nextId, so alpha ids cannot collide with layer
      // ids or with each other. With nextId 4 and stored ids 10 and 7, the first channel keeps 10
      // and the second gets 11.
      a.id = k < res.alphaIds.size() && res.alphaIds[k] >= nextId ? res.alphaIds[k] : nextId;
      nextId = std::max(nextId, a.id + 1);
      a.pixels = MakeShared(std::move(alpha));
      s.alphas.push_back(std::move(a));
    }
  }
  if (needColor) {
    Layer bg;
    // The id is drawn after the alpha channels have theirs. nextId refers to the caller's
    // LayerSection, so ReadPsd sees the final value.
    bg.id = nextId++;
    bg.name = "Background";
    bg.background = true;
    bg.pixels = MakeShared(std::move(merged));
    s.layers.push_back(std::move(bg));
  }
}

}  // namespace

// Splits a resource section into its entries. It stops at the first one with a wrong signature or
// a length beyond the end and returns those found so far, so damage costs the rest of the entries
// but not the document.
std::vector<ImageResource> ParseImageResources(const Bytes& s) {
  std::vector<ImageResource> out;
  size_t i = 0;
  while (i + 12 <= s.size()) {
    if (std::memcmp(s.data() + i, "8BIM", 4) != 0) break;
    ImageResource r;
    r.id = Get16(s.data() + i + 4);
    size_t nameLen = s[i + 6];
    // The name with its length byte is padded to an even size: lengths 0 and 1 both take 2 bytes,
    // length 2 takes 4. The names themselves are not kept.
    size_t at = i + 6 + ((nameLen + 2) & ~size_t(1));
    if (at + 4 > s.size()) break;
    size_t size = Get32(s.data() + at);
    at += 4;
    if (size > s.size() - at) break;
    r.data.assign(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + size));
    out.push_back(std::move(r));
    i = at + ((size + 1) & ~size_t(1));
  }
  return out;
}

void AppendImageResource(Bytes& section, uint16_t id, const Bytes& data) {
  section.insert(section.end(), {'8', 'B', 'I', 'M'});
  Put16(section, id);
  section.push_back(0), section.push_back(0);  // empty name, padded
  // The stored size leaves out the padding byte appended for odd data; ParseImageResources rounds
  // up in the same way to find the next entry.
  Put32(section, static_cast<uint32_t>(data.size()));
  section.insert(section.end(), data.begin(), data.end());
  if (data.size() % 2) section.push_back(0);
}

// Adjustment layers are written as the pixels they make (PixelLayersOnly).
void WritePsd(FILE* file, const std::string& path, const DocState& state, const Metadata& metadata) {
  const DocState s = PixelLayersOnly(state);
  uint16_t modeCode = 0xFFFF;
  for (const auto& m : kPsdModes)
    if (m.mode == s.mode) modeCode = m.code;
  // Mode, size and channel count are refused before the first byte goes out, so these errors leave
  // nothing half written.
  if (s.mode == ColorMode::Bitmap || s.mode == ColorMode::Indexed || s.mode == ColorMode::Duotone ||
      s.mode == ColorMode::Multichannel || modeCode == 0xFFFF)
    FileFailure(kNotAvailableErr, "Save", path, std::string("cannot write a ") + ModeName(s.mode) + " Photoshop document");
  if (s.width > 30000 || s.height > 30000)
    FileFailure(kNotAvailableErr, "Save", path, "Photoshop documents are limited to 30000 pixels a side");

  const int cc = s.colorChannels();
  // Only a visible background makes the composite opaque. Otherwise the layer count is written as
  // a negative number further down, which tells the reader that a transparency plane follows the
  // composite's colours.
  const bool transparent = !(s.hasBackground() && s.layers.front().visible);
  Raster made;  // only when no layer already holds the composite
  int compositeChannels = 0;
  // The result may refer to `made` or to a raster that a layer of `s` holds, so both must live
  // until the composite is written at the end.
  const Raster& composite = CompositeForWriting(s, transparent, made, compositeChannels);
  const int mergedChannels = compositeChannels + static_cast<int>(s.alphas.size());
  if (mergedChannels > 56) FileFailure(kNotAvailableErr, "Save", path, "too many channels for a Photoshop document");

  Writer out(file, path);
  out.Bytes_(reinterpret_cast<const uint8_t*>("8BPS"), 4);
  out.U16(1);
  const uint8_t reserved[6] = {};
  out.Bytes_(reserved, 6);
  out.U16(static_cast<uint16_t>(mergedChannels));
  out.U32(static_cast<uint32_t>(s.height));
  out.U32(static_cast<uint32_t>(s.width));
  out.U16(static_cast<uint16_t>(s.depth));
  out.U16(modeCode);
  out.U32(0);  // colour mode data

  Bytes resources, res;
  // Resolution as 16.16 fixed point, pixels per inch, shown in inches.
  uint32_t fixed = static_cast<uint32_t>(s.resolution * 65536.0 + 0.5);
  Put32(res, fixed), Put16(res, 1), Put16(res, 1), Put32(res, fixed), Put16(res, 1), Put16(res, 1);
  AppendImageResource(resources, kResourceResolution, res);
  if (!s.profile.empty()) AppendImageResource(resources, kResourceIcc, *s.profile.bytes);
  if (metadata.exif && !metadata.exif->empty()) AppendImageResource(resources, kResourceExif, *metadata.exif);
  if (metadata.iptc && !metadata.iptc->empty()) AppendImageResource(resources, kResourceIptc, *metadata.iptc);
  if (metadata.xmp && !metadata.xmp->empty()) AppendImageResource(resources, kResourceXmp, *metadata.xmp);
  if (!s.alphas.empty()) {
    res.clear();
    for (const auto& a : s.alphas) PutPascal(res, a.name, 1);
    AppendImageResource(resources, kResourceAlphaNames, res);
    // The ids are written in the same order as the names, since the reader pairs both with the
    // alpha channels by position.
    res.clear();
    for (const auto& a : s.alphas) Put32(res, a.id);
    AppendImageResource(resources, kResourceAlphaIds, res);
  }
  res.clear();
  Put16(res, static_cast<uint16_t>(s.targetLayer));
  AppendImageResource(resources, kResourceTargetLayer, res);
  out.U32(static_cast<uint32_t>(resources.size()));
  out.Bytes_(resources);

  // Layer and mask information.
  const off_t layerMaskLengthAt = out.Tell();
  out.U32(0);
  const off_t layerInfoLengthAt = out.Tell();
  out.U32(0);
  const int16_t count = static_cast<int16_t>(s.layers.size());
  out.U16(static_cast<uint16_t>(transparent ? -count : count));
  std::vector<std::vector<off_t>> lengthAt(s.layers.size());
  for (size_t li = 0; li < s.layers.size(); ++li) {
    const Layer& l = s.layers[li];
    // Every layer is stored at the full size of the document, so no bounds need to be worked out
    // for its pixels.
    out.U32(0), out.U32(0), out.U32(static_cast<uint32_t>(s.height)), out.U32(static_cast<uint32_t>(s.width));
    // The order of this list is the order in which the planes have to follow. The loop that writes
    // the pixels repeats it step by step, and lengthAt[li][k] belongs to the k-th entry; a change
    // in one place needs the same change in the other.
    std::vector<int16_t> ids;
    if (!l.background) ids.push_back(-1);
    for (int c = 0; c < cc; ++c) ids.push_back(static_cast<int16_t>(c));
    if (l.mask) ids.push_back(-2);
    out.U16(static_cast<uint16_t>(ids.size()));
    for (int16_t id : ids) {
      out.U16(static_cast<uint16_t>(id));
      lengthAt[li].push_back(out.Tell());
      out.U32(0);
    }
    out.Bytes_(reinterpret_cast<const uint8_t*>("8BIM"), 4);
    out.Bytes_(reinterpret_cast<const uint8_t*>(KeyOf(l.blend)), 4);
    out.Bytes_(std::vector<uint8_t>{static_cast<uint8_t>(std::clamp(l.opacity, 0.0, 100.0) * 2.55 + 0.5), 0,
                                    static_cast<uint8_t>((l.visible ? 0 : 2) | 8), 0});
    Bytes extra;
    if (l.mask) {
      // 16 bytes of rectangle, one of default colour, one of flags and two of padding make 20.
      Put32(extra, 20);
      Put32(extra, 0), Put32(extra, 0), Put32(extra, static_cast<uint32_t>(s.height)), Put32(extra, static_cast<uint32_t>(s.width));
      extra.push_back(0);                           // default colour outside the rectangle
      extra.push_back(l.maskEnabled ? 0 : 2);       // disabled
      extra.push_back(0), extra.push_back(0);
    } else {
      Put32(extra, 0);
    }
    Put32(extra, 0);  // blending ranges
    PutPascal(extra, l.name, 4);
    AddInfo(extra, "luni", Utf16Name(l.name));
    Bytes id;
    Put32(id, l.id);
    AddInfo(extra, "lyid", id);
    out.U32(static_cast<uint32_t>(extra.size()));
    out.Bytes_(extra);
  }
  for (size_t li = 0; li < s.layers.size(); ++li) {
    const Layer& l = s.layers[li];
    size_t k = 0;
    // WritePlane is an argument, so it has finished before Patch moves the file position, and
    // Patch then returns to the end of the plane just written.
    if (!l.background) out.Patch(lengthAt[li][k++], WritePlane(out, *l.pixels, cc));
    for (int c = 0; c < cc; ++c) out.Patch(lengthAt[li][k++], WritePlane(out, *l.pixels, c));
    if (l.mask) out.Patch(lengthAt[li][k++], WritePlane(out, *l.mask, 0));
  }
  off_t end = out.Tell();
  // The layer information is padded to an even length, and the padding byte is counted in it. With
  // the length field at 100 and the end at 205, the 101 bytes become 102. The 4 takes off the
  // length field itself.
  if ((end - layerInfoLengthAt - 4) % 2) {
    out.Bytes_(std::vector<uint8_t>{0});
    end = out.Tell();
  }
  out.Patch(layerInfoLengthAt, static_cast<uint32_t>(end - layerInfoLengthAt - 4));
  out.U32(0);  // global layer mask information
  end = out.Tell();
  out.Patch(layerMaskLengthAt, static_cast<uint32_t>(end - layerMaskLengthAt - 4));

  // The composite with its transparency, then the alpha channels, all planes in
  // one run-length block.
  std::vector<const Raster*> planesOf;
  // Runs parallel to planesOf: the composite supplies several channels of one raster, each alpha
  // channel the single channel of its own.
  std::vector<int> channelOf;
  for (int c = 0; c < compositeChannels; ++c) planesOf.push_back(&composite), channelOf.push_back(c);
  for (const auto& a : s.alphas) planesOf.push_back(a.pixels.get()), channelOf.push_back(0);
  if (PlaneFitsRle(composite)) {
    out.U16(1);
    WritePlanesRle(out, planesOf, channelOf);
  } else {
    out.U16(0);
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * (s.depth / 8));
    for (size_t p = 0; p < planesOf.size(); ++p)
      for (int y = 0; y < s.height; ++y) {
        PlaneRow(*planesOf[p], channelOf[p], y, row);
        out.Bytes_(row.data(), row.size());
      }
  }
}

ImageContent ReadPsd(FILE* file, const std::string& path) {
  Reader in(file, path);
  const PsdHeader header = ReadHeader(in);
  ImageContent content;
  content.format = FileFormat::PSD;
  DocState& s = content.state;
  s.width = static_cast<int>(header.width);
  s.height = static_cast<int>(header.height);
  s.mode = header.mode;
  s.depth = header.depth;
  const PsdResources resources = ReadResources(in, content);
  // The three reading steps follow the order of the file and each starts where the last one
  // stopped, so they cannot be exchanged. ReadComposite also needs the layers to know whether to
  // build a background.
  LayerSection layers = ReadLayers(in, header, s);
  ReadComposite(in, header, resources, layers, s);
  // Checked only now, because ReadComposite may have added the background as the only layer. A
  // target that is absent or out of range selects the last layer in the list.
  s.targetLayer = resources.target >= 0 && resources.target < static_cast<int>(s.layers.size())
                      ? resources.target
                      : static_cast<int>(s.layers.size()) - 1;
  content.nextId = layers.nextId;
  return content;
}

}  // namespace tessela::hostapp
