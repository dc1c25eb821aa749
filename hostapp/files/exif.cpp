#include "exif.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace tessela::hostapp {

namespace {

constexpr uint16_t kExifPointer = 34665, kGpsPointer = 34853, kInteropPointer = 40965;
constexpr uint16_t kMakerNote = 37500;
constexpr size_t kMaxValueBytes = size_t(16) << 20;
constexpr int kMaxEntries = 2000;

size_t TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(const Bytes& b) : b_(b) {}
  bool Read(uint64_t offset, void* out, size_t n) override {
    if (offset > b_.size() || n > b_.size() - offset) return false;
    std::memcpy(out, b_.data() + offset, n);
    return true;
  }

 private:
  const Bytes& b_;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(FILE* f) : f_(f) {}
  bool Read(uint64_t offset, void* out, size_t n) override {
    if (offset > 0x7fffffffffffull || fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, n, f_) == n;
  }

 private:
  FILE* f_;
};

struct Reader {
  ByteSource& src;
  bool big = false;
  bool U16(uint64_t off, uint16_t& v) {
    uint8_t b[2];
    if (!src.Read(off, b, 2)) return false;
    v = big ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
    return true;
  }
  bool U32(uint64_t off, uint32_t& v) {
    uint8_t b[4];
    if (!src.Read(off, b, 4)) return false;
    v = big ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
            : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    return true;
  }
};

uint32_t ValueU32(const ExifEntry& e, size_t i) {
  const size_t size = TypeSize(e.type);
  if (size == 0 || (i + 1) * size > e.value.size()) return 0;
  const uint8_t* p = e.value.data() + i * size;
  if (size == 1) return p[0];
  if (size == 2) return e.bigEndian ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]);
  return e.bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                     : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

uint32_t Part32(const ExifEntry& e, size_t byteOffset) {
  if (byteOffset + 4 > e.value.size()) return 0;
  const uint8_t* p = e.value.data() + byteOffset;
  return e.bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                     : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

void ParseIfd(Reader& r, uint64_t offset, int ifd, std::vector<ExifEntry>& out,
              std::set<uint64_t>& visited, int depth) {
  if (depth > 4 || offset < 8 || !visited.insert(offset).second) return;
  uint16_t count = 0;
  if (!r.U16(offset, count) || count > kMaxEntries) return;
  for (uint16_t i = 0; i < count; ++i) {
    const uint64_t at = offset + 2 + uint64_t(i) * 12;
    ExifEntry e;
    e.ifd = ifd;
    e.bigEndian = r.big;
    uint32_t valueOffset = 0;
    if (!r.U16(at, e.tag) || !r.U16(at + 2, e.type) || !r.U32(at + 4, e.count) ||
        !r.U32(at + 8, valueOffset))
      return;
    const size_t size = TypeSize(e.type);
    if (size == 0 || e.count == 0 || e.count > kMaxValueBytes / size) continue;
    const size_t bytes = size * e.count;
    if ((ifd == 0 && (e.tag == kExifPointer || e.tag == kGpsPointer)) ||
        (ifd == 1 && e.tag == kInteropPointer)) {
      if (e.tag == kExifPointer) ParseIfd(r, valueOffset, 1, out, visited, depth + 1);
      if (e.tag == kGpsPointer) ParseIfd(r, valueOffset, 2, out, visited, depth + 1);
      continue;  // interoperability data is not carried
    }
    e.value.resize(bytes);
    if (!r.src.Read(bytes <= 4 ? at + 8 : valueOffset, e.value.data(), bytes)) continue;
    out.push_back(std::move(e));
  }
}

// Only the tags of a TIFF file's IFD0 that describe the picture and the camera;
// the rest describes the file's own pixel layout.
bool CameraTagOfIfd0(uint16_t tag) {
  switch (tag) {
    case 270: case 271: case 272: case 274: case 305: case 306: case 315: case 33432: return true;
    default: return false;
  }
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The value in little-endian order.
Bytes LittleEndianValue(const ExifEntry& e) {
  Bytes v = e.value;
  if (!e.bigEndian) return v;
  size_t unit = TypeSize(e.type);
  if (unit == 8 && (e.type == 5 || e.type == 10)) unit = 4;  // rationals: two longs
  if (unit <= 1) return v;
  for (size_t i = 0; i + unit <= v.size(); i += unit) std::reverse(v.begin() + i, v.begin() + i + unit);
  return v;
}

struct Entry {
  uint16_t tag, type;
  uint32_t count;
  Bytes value;  // little-endian
};

size_t IfdSize(const std::vector<Entry>& entries) {
  size_t n = 2 + entries.size() * 12 + 4;
  for (const auto& e : entries)
    if (e.value.size() > 4) n += (e.value.size() + 1) & ~size_t(1);
  return n;
}

// Writes an IFD at `at` with its data after it; returns the end.
size_t WriteIfd(Bytes& b, size_t at, const std::vector<Entry>& entries) {
  Put16(b, at, static_cast<uint16_t>(entries.size()));
  size_t data = at + 2 + entries.size() * 12 + 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    size_t p = at + 2 + i * 12;
    Put16(b, p, e.tag);
    Put16(b, p + 2, e.type);
    Put32(b, p + 4, e.count);
    if (e.value.size() <= 4) {
      std::copy(e.value.begin(), e.value.end(), b.begin() + p + 8);
    } else {
      Put32(b, p + 8, static_cast<uint32_t>(data));
      std::copy(e.value.begin(), e.value.end(), b.begin() + data);
      data += (e.value.size() + 1) & ~size_t(1);
    }
  }
  Put32(b, at + 2 + entries.size() * 12, 0);
  return data;
}

std::string Trimmed(std::string s) {
  for (auto& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t start = s.find_first_not_of(' ');
  s = start == std::string::npos ? "" : s.substr(start);
  if (s.size() > 200) s = s.substr(0, 200) + "...";
  return s;
}

std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string FormatValue(const ExifEntry& e) {
  switch (e.type) {
    case 2: {
      std::string s(e.value.begin(), e.value.end());
      size_t nul = s.find('\0');
      if (nul != std::string::npos) s.resize(nul);
      return Trimmed(s);
    }
    case 1: case 6: case 7: {
      if (e.tag == kMakerNote) return "(" + std::to_string(e.count) + " bytes)";
      if ((e.tag == 36864 || e.tag == 40960) && e.count == 4) return std::string(e.value.begin(), e.value.end());
      if (e.tag == 37510 && e.count > 8) return Trimmed(std::string(e.value.begin() + 8, e.value.end()));
      if (e.count > 16) return "(" + std::to_string(e.count) + " bytes)";
      std::string s;
      for (uint32_t i = 0; i < e.count; ++i) s += (i ? " " : "") + std::to_string(e.value[i]);
      return s;
    }
    case 3: case 4: case 8: case 9: case 13: {
      std::string s;
      for (uint32_t i = 0; i < e.count && i < 16; ++i) {
        uint32_t v = ValueU32(e, i);
        long long n = v;
        if (e.type == 8) n = int16_t(v);
        if (e.type == 9) n = int32_t(v);
        s += (i ? " " : "") + std::to_string(n);
      }
      if (e.count > 16) s += " ...";
      return s;
    }
    case 5: case 10: {
      std::string s;
      for (uint32_t i = 0; i < e.count && i < 8; ++i) {
        uint32_t num = Part32(e, i * 8), den = Part32(e, i * 8 + 4);
        double n = e.type == 10 ? double(int32_t(num)) : double(num);
        double d = e.type == 10 ? double(int32_t(den)) : double(den);
        std::string one;
        if (d == 0)
          one = "0";
        else if (e.tag == 33434 && n > 0 && n < d && std::fabs(d / n - std::round(d / n)) < 0.01 * (d / n))
          one = "1/" + Number(std::round(d / n));  // exposure times read as fractions of a second
        else
          one = Number(n / d);
        s += (i ? " " : "") + one;
      }
      if (e.count > 8) s += " ...";
      return s;
    }
    default: return "(" + std::to_string(e.value.size()) + " bytes)";
  }
}

}  // namespace

std::vector<ExifEntry> ParseExif(ByteSource& source) {
  std::vector<ExifEntry> out;
  uint8_t head[8];
  if (!source.Read(0, head, 8)) return out;
  Reader r{source};
  if (head[0] == 'I' && head[1] == 'I')
    r.big = false;
  else if (head[0] == 'M' && head[1] == 'M')
    r.big = true;
  else
    return out;
  uint16_t magic = 0;
  uint32_t ifd0 = 0;
  if (!r.U16(2, magic) || magic != 42 || !r.U32(4, ifd0)) return out;
  std::set<uint64_t> visited;
  ParseIfd(r, ifd0, 0, out, visited, 0);
  return out;
}

std::vector<ExifEntry> ParseExif(const Bytes& block) {
  MemorySource src(block);
  return ParseExif(src);
}

Bytes BuildExif(const std::vector<ExifEntry>& all) {
  std::vector<Entry> ifd[3];
  for (const auto& e : all)
    if (e.ifd >= 0 && e.ifd <= 2) ifd[e.ifd].push_back({e.tag, e.type, e.count, LittleEndianValue(e)});
  if (ifd[0].empty() && ifd[1].empty() && ifd[2].empty()) return {};
  // Pointer entries hold 4-byte offsets filled in once the layout is known.
  if (!ifd[1].empty()) ifd[0].push_back({kExifPointer, 4, 1, Bytes(4)});
  if (!ifd[2].empty()) ifd[0].push_back({kGpsPointer, 4, 1, Bytes(4)});
  for (auto& list : ifd)
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const size_t at0 = 8, at1 = at0 + IfdSize(ifd[0]), at2 = at1 + (ifd[1].empty() ? 0 : IfdSize(ifd[1]));
  const size_t end = at2 + (ifd[2].empty() ? 0 : IfdSize(ifd[2]));
  for (auto& e : ifd[0]) {
    if (e.tag == kExifPointer && e.type == 4 && e.value.size() == 4 && !ifd[1].empty())
      for (int i = 0; i < 4; ++i) e.value[i] = uint8_t(at1 >> (8 * i));
    if (e.tag == kGpsPointer && e.type == 4 && e.value.size() == 4 && !ifd[2].empty())
      for (int i = 0; i < 4; ++i) e.value[i] = uint8_t(at2 >> (8 * i));
  }
  Bytes b(end, 0);
  b[0] = 'I', b[1] = 'I';
  Put16(b, 2, 42);
  Put32(b, 4, static_cast<uint32_t>(at0));
  WriteIfd(b, at0, ifd[0]);
  if (!ifd[1].empty()) WriteIfd(b, at1, ifd[1]);
  if (!ifd[2].empty()) WriteIfd(b, at2, ifd[2]);
  return b;
}

Bytes ExifFromTiffFile(FILE* file) {
  FileSource src(file);
  std::vector<ExifEntry> entries = ParseExif(src);
  std::vector<ExifEntry> keep;
  bool camera = false;
  for (auto& e : entries) {
    if (e.ifd == 0 && !CameraTagOfIfd0(e.tag)) continue;
    if (e.ifd != 0) camera = true;
    keep.push_back(std::move(e));
  }
  // A TIFF file always has IFD0; without an Exif or GPS IFD there is no EXIF data.
  if (!camera) return {};
  return BuildExif(keep);
}

Bytes ExifFromApp1(const Bytes& app1) {
  if (app1.size() >= 6 && std::memcmp(app1.data(), "Exif\0\0", 6) == 0) {
    Bytes b(app1.begin() + 6, app1.end());
    return ExifFromApp1(b);
  }
  if (app1.size() >= 8 && (std::memcmp(app1.data(), "II*\0", 4) == 0 || std::memcmp(app1.data(), "MM\0*", 4) == 0))
    return app1;
  return {};
}

Bytes DecodeRawProfile(const char* text, size_t length) {
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < length && (text[i] == '\n' || text[i] == '\r' || text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skipSpace();
  while (i < length && text[i] != '\n') ++i;  // the profile's name
  skipSpace();
  uint64_t declared = 0;
  bool digits = false;
  while (i < length && text[i] >= '0' && text[i] <= '9' && declared < kMaxValueBytes) {
    declared = declared * 10 + uint64_t(text[i++] - '0');
    digits = true;
  }
  if (!digits || declared == 0 || declared > kMaxValueBytes) return {};
  Bytes out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(declared, length / 2 + 1)));
  int high = -1;
  for (; i < length && out.size() < declared; ++i) {
    char c = text[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(uint8_t(high << 4 | v));
      high = -1;
    }
  }
  if (out.size() != declared) return {};
  return out;
}

const char* ExifTagName(uint16_t tag, int ifd) {
  if (ifd == 2) return "";
  static const std::map<uint16_t, const char*> names = {
      {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {274, "Orientation"},
      {282, "XResolution"}, {283, "YResolution"}, {296, "ResolutionUnit"}, {305, "Software"},
      {306, "DateTime"}, {315, "Artist"}, {531, "YCbCrPositioning"}, {33432, "Copyright"},
      {33434, "ExposureTime"}, {33437, "FNumber"}, {34850, "ExposureProgram"},
      {34852, "SpectralSensitivity"}, {34855, "ISOSpeedRatings"}, {34864, "SensitivityType"},
      {34866, "RecommendedExposureIndex"}, {34867, "ISOSpeed"}, {36864, "ExifVersion"},
      {36867, "DateTimeOriginal"}, {36868, "DateTimeDigitized"}, {36880, "OffsetTime"},
      {36881, "OffsetTimeOriginal"}, {36882, "OffsetTimeDigitized"},
      {37121, "ComponentsConfiguration"}, {37122, "CompressedBitsPerPixel"},
      {37377, "ShutterSpeedValue"}, {37378, "ApertureValue"}, {37379, "BrightnessValue"},
      {37380, "ExposureBiasValue"}, {37381, "MaxApertureValue"}, {37382, "SubjectDistance"},
      {37383, "MeteringMode"}, {37384, "LightSource"}, {37385, "Flash"}, {37386, "FocalLength"},
      {37396, "SubjectArea"}, {37500, "MakerNote"}, {37510, "UserComment"},
      {37520, "SubSecTime"}, {37521, "SubSecTimeOriginal"}, {37522, "SubSecTimeDigitized"},
      {40960, "FlashpixVersion"}, {40961, "ColorSpace"}, {40962, "PixelXDimension"},
      {40963, "PixelYDimension"}, {41486, "FocalPlaneXResolution"},
      {41487, "FocalPlaneYResolution"}, {41488, "FocalPlaneResolutionUnit"},
      {41495, "SensingMethod"}, {41728, "FileSource"}, {41729, "SceneType"},
      {41985, "CustomRendered"}, {41986, "ExposureMode"}, {41987, "WhiteBalance"},
      {41988, "DigitalZoomRatio"}, {41989, "FocalLengthIn35mmFilm"},
      {41990, "SceneCaptureType"}, {41991, "GainControl"}, {41992, "Contrast"},
      {41993, "Saturation"}, {41994, "Sharpness"}, {41996, "SubjectDistanceRange"},
      {42016, "ImageUniqueID"}, {42032, "CameraOwnerName"}, {42033, "BodySerialNumber"},
      {42034, "LensSpecification"}, {42035, "LensMake"}, {42036, "LensModel"},
      {42037, "LensSerialNumber"}};
  auto it = names.find(tag);
  return it == names.end() ? "" : it->second;
}

std::string ExifText(const Bytes& block) {
  std::vector<ExifEntry> entries = ParseExif(block);
  std::vector<const ExifEntry*> shown;
  for (const auto& e : entries)
    if (e.ifd == 0 || e.ifd == 1) shown.push_back(&e);
  std::stable_sort(shown.begin(), shown.end(),
                   [](const ExifEntry* a, const ExifEntry* b) { return a->tag < b->tag; });
  std::string text;
  for (const ExifEntry* e : shown) {
    std::string name = ExifTagName(e->tag, e->ifd);
    if (name.empty()) name = "Tag " + std::to_string(e->tag);
    if (!text.empty()) text += '\r';
    text += "EXIF tag 1" + std::to_string(e->tag);
    text += '\r';
    text += name + ": " + FormatValue(*e);
  }
  return text;
}

}  // namespace tessela::hostapp
