/*
 * Reads, checks and rewrites the EXIF, XMP and IPTC blocks of image files with the exiv2 library,
 * whose exceptions end in CallExiv2 as a reason in words. On opening, the Checked functions hand a
 * block on unchanged or drop it with a warning. On saving, ExifForSaving fits EXIF data to the new
 * picture and reads its result back before trusting it. Other functions list the contents as text
 * or extract EXIF data from a TIFF file, a JPEG segment or a hex text. A block that cannot be used
 * comes back empty.
 */
#include "metadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>

#include "codecs.h"

namespace tessela::hostapp {

namespace {

// Pointer tags lead to other directories; they are layout, not data.
constexpr uint16_t kExifPointer = 34665, kGpsPointer = 34853, kInteropPointer = 40965;
constexpr uint16_t kMakerNote = 37500;

// Taken and released through LockXmp, the callback exiv2 uses to keep threads apart in its XMP
// code.
std::mutex g_xmpLock;
void LockXmp(void*, bool lock) {
  if (lock)
    g_xmpLock.lock();
  else
    g_xmpLock.unlock();
}

// The XMP parser has to be initialised once, before the first decoding and not beside one.
// call_once makes threads that arrive together wait until it is done; later calls cost next to
// nothing.
void SetUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // exiv2 reports every odd tag on stderr; what matters reaches the user as the
    // warning of the file it came from.
    Exiv2::LogMsg::setHandler(nullptr);
    Exiv2::XmpParser::initialize(LockXmp, nullptr);
    // Decoding a packet registers each namespace exiv2 did not know in a table of
    // its own that lives until the parser is terminated.
    std::atexit([] { Exiv2::XmpParser::terminate(); });
  });
}

// The one place exiv2 is called: whatever it throws becomes the reason returned,
// "" when the call succeeded.
template <class Call>
std::string CallExiv2(Call&& call) {
  SetUpExiv2();
  try {
    call();
    return {};
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, from which bad_alloc derives, to get a wording of its own.
    return "not enough memory to read it";
  } catch (const std::exception& e) {
    std::string why = e.what();
    // An empty reason would count as success, so an exception without text gets a fixed one.
    return why.empty() ? "it cannot be read" : why;
  } catch (...) {
    return "it cannot be read";
  }
}

// A size exiv2 may be handed: within its 32-bit lengths and our own bound.
std::string SizeProblem(size_t size) {
  if (size > kMaxMetadataBytes)
    return "it takes " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxMetadataBytes) +
           " accepted";
  return {};
}

// Line breaks and tabs become spaces first, so that the trimming at both ends removes them too and
// none is left inside a value, where ExifText uses a carriage return to separate lines. Text
// beyond 200 bytes is cut and marked with dots.
std::string Trimmed(std::string s) {
  for (auto& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  const size_t start = s.find_first_not_of(' ');
  s = start == std::string::npos ? "" : s.substr(start);
  if (s.size() > 200) s = s.substr(0, 200) + "...";
  return s;
}

// Six significant digits without trailing zeros: 2.8 stays "2.8".
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// A rational as a user reads it; exposure times as fractions of a second.
std::string RationalText(double n, double d, uint16_t tag) {
  // A zero denominator shows as "0" instead of dividing by it. An exposure of 10/1250 has d / n =
  // 125 and reads "1/125"; 3/10 gives 3.33, more than one percent away from a whole number, and
  // reads "0.3".
  if (d == 0) return "0";
  if (tag == 33434 && n > 0 && n < d && std::fabs(d / n - std::round(d / n)) < 0.01 * (d / n))
    return "1/" + Number(std::round(d / n));
  return Number(n / d);
}

// Chooses the text by the value's stored type. Long lists are cut after 16 numbers or 8 rationals
// and end in dots; data with no sensible text is given by its size, as in "(1200 bytes)".
std::string ValueText(const Exiv2::Exifdatum& datum) {
  const Exiv2::Value& v = datum.value();
  const long count = v.count();
  const uint16_t tag = datum.tag();
  auto bytesText = [&] { return "(" + std::to_string(v.size()) + " bytes)"; };
  switch (v.typeId()) {
    case Exiv2::asciiString: return Trimmed(v.toString());
    case Exiv2::unsignedByte:
    case Exiv2::signedByte:
    case Exiv2::undefined: {
      // Maker notes and very long byte values are shown by size alone, before a string is built
      // from them.
      if (tag == kMakerNote || count > 16 * 1024) return bytesText();
      std::string raw;
      for (long i = 0; i < count; ++i) raw += static_cast<char>(v.toLong(i));
      if ((tag == 36864 || tag == 40960) && count == 4) return raw;  // versions: "0230"
      if (tag == 37510 && count > 8) return Trimmed(raw.substr(8));    // user comment after its code
      // By now the bytes are neither a version nor a comment: up to 16 are listed as numbers, more
      // only counted.
      if (count > 16) return bytesText();
      std::string s;
      for (long i = 0; i < count; ++i) s += (i ? " " : "") + std::to_string(v.toLong(i));
      return s;
    }
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd: {
      std::string s;
      for (long i = 0; i < count && i < 16; ++i) s += (i ? " " : "") + std::to_string(v.toLong(i));
      if (count > 16) s += " ...";
      return s;
    }
    case Exiv2::unsignedRational: {
      // Read from the unsigned value itself: toRational gives signed 32-bit parts, which cannot
      // hold a numerator such as 3000000000.
      const auto* values = dynamic_cast<const Exiv2::URationalValue*>(&v);
      if (values == nullptr) return bytesText();
      std::string s;
      for (long i = 0; i < count && i < 8; ++i) {
        const Exiv2::URational r = values->value_[static_cast<size_t>(i)];
        s += (i ? " " : "") + RationalText(double(r.first), double(r.second), tag);
      }
      if (count > 8) s += " ...";
      return s;
    }
    case Exiv2::signedRational: {
      std::string s;
      for (long i = 0; i < count && i < 8; ++i) {
        const Exiv2::Rational r = v.toRational(i);
        s += (i ? " " : "") + RationalText(double(r.first), double(r.second), tag);
      }
      if (count > 8) s += " ...";
      return s;
    }
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble: {
      std::string s;
      for (long i = 0; i < count && i < 16; ++i) s += (i ? " " : "") + Number(v.toFloat(i));
      if (count > 16) s += " ...";
      return s;
    }
    default: return bytesText();
  }
}

bool PointerTag(uint16_t tag) { return tag == kExifPointer || tag == kGpsPointer || tag == kInteropPointer; }

// Decodes a block; the reason it cannot be read otherwise.
std::string DecodeExif(const uint8_t* data, size_t size, Exiv2::ExifData& exif, Exiv2::ByteOrder& order) {
  if (std::string why = SizeProblem(size); !why.empty()) return why;
  // Eight bytes are the TIFF header alone: byte order, magic number and the offset of the first
  // directory.
  if (size < 8) return "it is too short to hold a tag";
  return CallExiv2([&] { order = Exiv2::ExifParser::decode(exif, data, static_cast<uint32_t>(size)); });
}

// Gives 0 for a missing value or a zero denominator, which StatedResolution takes as no
// resolution. Unsigned parts are read directly to keep their full range.
double RationalValue(const Exiv2::Exifdatum& datum) {
  if (datum.count() < 1) return 0;
  if (const auto* u = dynamic_cast<const Exiv2::URationalValue*>(&datum.value()))
    return u->value_[0].second == 0 ? 0 : double(u->value_[0].first) / u->value_[0].second;
  const Exiv2::Rational r = datum.value().toRational(0);
  return r.second == 0 ? 0 : double(r.first) / r.second;
}

// Pixels per inch a directory's XResolution and ResolutionUnit state (0: none).
double StatedResolution(const Exiv2::ExifData& exif) {
  const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
  if (x == exif.end()) return 0;
  const double value = RationalValue(*x);
  const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
  // Unit 3 means pixels per centimetre, so 100 becomes 254 per inch. A missing unit or any other
  // one is taken as inches.
  const bool centimetres = unit != exif.end() && unit->count() > 0 && unit->value().toLong(0) == 3;
  return value > 0 ? (centimetres ? value * 2.54 : value) : 0;
}

// The shortest rational within a thousandth of v.
Exiv2::URational RationalFor(double v) {
  // Tries whole numbers first, then one to three decimals, and reduces the fraction. 299.72 misses
  // as 300 and as 2997/10, fits as 29972/100 and is returned as 7493/25. Values too large for the
  // numerator are capped at 4e9 by the last line.
  for (uint32_t den : {1u, 10u, 100u, 1000u}) {
    const double num = std::round(v * den);
    if (std::fabs(num / den - v) < 5e-4 && num >= 0 && num < 4e9) {
      const uint32_t n = static_cast<uint32_t>(num), g = std::gcd(n, den);
      return {n / (g ? g : 1), den / (g ? g : 1)};
    }
  }
  return {static_cast<uint32_t>(std::min(std::round(v), 4e9)), 1};
}

// Camera tags of a TIFF file's IFD0; its other tags describe the file's own layout.
bool CameraTagOfIfd0(uint16_t tag) {
  // ExifFromTiffFile drops every IFD0 tag that is not listed here, so a further tag to be carried
  // over has to be added.
  switch (tag) {
    case 270: case 271: case 272: case 274: case 305: case 306: case 315: case 33432: return true;
    default: return false;
  }
}

// Whether two decodings hold the same tags with the same values.
bool SameTags(const Exiv2::ExifData& a, const Exiv2::ExifData& b) {
  // Sorted, because encoding may store the tags in another order. Keys and values are compared as
  // text, and a tag that occurs twice must do so on both sides.
  auto listed = [](const Exiv2::ExifData& exif) {
    std::vector<std::pair<std::string, std::string>> tags;
    for (const Exiv2::Exifdatum& d : exif) tags.emplace_back(d.key(), d.value().toString());
    std::sort(tags.begin(), tags.end());
    return tags;
  };
  return listed(a) == listed(b);
}

std::string LeftOut(const std::string& what, const std::string& why) {
  return "the " + what + " is left out: " + why;
}

}  // namespace

// A non-empty problem means the block could not be read, and tags is then empty. Tags without a
// value and the pointers to other directories are not listed.
ExifReading ReadExif(const Bytes& block) {
  ExifReading out;
  Exiv2::ExifData exif;
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
  out.problem = DecodeExif(block.data(), block.size(), exif, order);
  if (!out.problem.empty()) return out;
  out.problem = CallExiv2([&] {
    for (const Exiv2::Exifdatum& d : exif) {
      if (PointerTag(d.tag()) || d.size() == 0 || d.count() == 0) continue;
      ExifTag t;
      t.group = d.groupName();
      t.tag = d.tag();
      t.name = d.tagName();
      // exiv2 names an unknown tag by its hexadecimal number; it is shown in decimal instead, so
      // 0xc350 becomes "Tag 50000".
      if (t.name.rfind("0x", 0) == 0) t.name = "Tag " + std::to_string(t.tag);
      t.value = ValueText(d);
      out.tags.push_back(std::move(t));
    }
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0) {
      const long o = orientation->value().toLong(0);
      // Only 1 to 8 are valid orientations; anything else is reported as 0.
      out.orientation = o >= 1 && o <= 8 ? static_cast<int>(o) : 0;
    }
    out.resolution = StatedResolution(exif);
  });
  // An exception halfway through would leave a partial list, which must not pass for the whole.
  if (!out.problem.empty()) out.tags.clear();
  return out;
}

// Lists the Image and Photo groups by ascending tag number; an unreadable block gives an empty
// text.
std::string ExifText(const Bytes& block) {
  const ExifReading reading = ReadExif(block);
  // Points into reading.tags, which stays unchanged until the text is finished.
  std::vector<const ExifTag*> shown;
  for (const ExifTag& t : reading.tags)
    if (t.group == "Image" || t.group == "Photo") shown.push_back(&t);
  std::stable_sort(shown.begin(), shown.end(), [](const ExifTag* a, const ExifTag* b) { return a->tag < b->tag; });
  std::string text;
  for (const ExifTag* t : shown) {
    if (!text.empty()) text += '\r';
    text += "EXIF tag 1" + std::to_string(t->tag) + '\r' + t->name + ": " + t->value;
  }
  return text;
}

// Returns the block byte for byte or not at all. An empty block means the file has none and causes
// no warning; one that decodes but holds no tag is dropped with one.
Bytes CheckedExif(const std::string& path, Bytes block) {
  if (block.empty()) return block;
  const ExifReading reading = ReadExif(block);
  std::string why = reading.problem.empty() ? "" : "it is damaged (" + reading.problem + ")";
  if (why.empty() && reading.tags.empty()) why = "it holds no readable tag";
  if (why.empty()) return block;
  OpenWarning(path, LeftOut("EXIF data", why));
  return {};
}

Bytes CheckedXmp(const std::string& path, Bytes packet) {
  if (packet.empty()) return packet;
  std::string why = SizeProblem(packet.size());
  if (why.empty()) {
    // The parser fails in two ways, by a non-zero status or by an exception, and the two get
    // different wordings below.
    int status = 0;
    why = CallExiv2([&] {
      Exiv2::XmpData xmp;
      status = Exiv2::XmpParser::decode(xmp, std::string(packet.begin(), packet.end()));
    });
    if (why.empty() && status != 0) why = "it is not a well-formed XMP packet";
    else if (!why.empty()) why = "it is damaged (" + why + ")";
  }
  if (why.empty()) return packet;
  OpenWarning(path, LeftOut("XMP data", why));
  return {};
}

Bytes CheckedIptc(const std::string& path, Bytes records) {
  if (records.empty()) return records;
  std::string why = SizeProblem(records.size());
  if (why.empty()) {
    int status = 0;
    // Counted inside the call and kept outside it, since the decoded data ends with the lambda.
    // Records that decode to nothing are treated as unusable.
    size_t datasets = 0;
    why = CallExiv2([&] {
      Exiv2::IptcData iptc;
      status = Exiv2::IptcParser::decode(iptc, records.data(), static_cast<uint32_t>(records.size()));
      datasets = iptc.size();
    });
    if (why.empty() && status != 0) why = "its records are damaged";
    else if (why.empty() && datasets == 0) why = "it holds no record";
    else if (!why.empty()) why = "it is damaged (" + why + ")";
  }
  if (why.empty()) return records;
  OpenWarning(path, LeftOut("IPTC data", why));
  return {};
}

// Drops the thumbnail and corrects resolution and dimensions, so the block describes the picture
// being saved. If nothing needs changing, the original bytes are returned. An unreadable block
// gives an empty result without a warning.
Bytes ExifForSaving(const Bytes& block, int width, int height, double resolution) {
  if (block.empty()) return {};
  Exiv2::ExifData exif;
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
  if (!DecodeExif(block.data(), block.size(), exif, order).empty()) return {};
  Bytes out = block;
  const std::string problem = CallExiv2([&] {
    bool change = false;
    for (auto it = exif.begin(); it != exif.end();) {
      if (it->groupName() == "Thumbnail") {
        // erase returns the next element, so the iterator must not be advanced again in this
        // branch.
        it = exif.erase(it);
        change = true;
      } else {
        ++it;
      }
    }
    // A difference of up to 0.05 percent counts as rounding and is left alone: at 300 pixels per
    // inch that is 0.15. A block that states no resolution gets none added.
    if (const double stated = StatedResolution(exif); stated > 0 && resolution > 0 &&
                                                      std::fabs(stated - resolution) > 5e-4 * resolution) {
      const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
      const bool centimetres = unit != exif.end() && unit->count() > 0 && unit->value().toLong(0) == 3;
      // The stored unit is kept, so the inch value is converted when the block counts in
      // centimetres: 254 is written as 100.
      const Exiv2::URational r = RationalFor(centimetres ? resolution / 2.54 : resolution);
      exif["Exif.Image.XResolution"] = r;
      exif["Exif.Image.YResolution"] = r;
      change = true;
    }
    for (const auto& [key, size] : {std::pair<const char*, int>{"Exif.Photo.PixelXDimension", width},
                                    std::pair<const char*, int>{"Exif.Photo.PixelYDimension", height},
                                    std::pair<const char*, int>{"Exif.Image.ImageWidth", width},
                                    std::pair<const char*, int>{"Exif.Image.ImageLength", height}}) {
      const auto it = exif.findKey(Exiv2::ExifKey(key));
      // Only dimension tags that exist and are wrong are touched; absent ones are not added.
      if (it == exif.end() || it->count() < 1 || it->value().toLong(0) == size) continue;
      // A 16-bit tag stays one while the size fits; 70000 has to be stored in 32 bits.
      if (it->typeId() == Exiv2::unsignedShort && size <= 65535)
        exif[key] = static_cast<uint16_t>(size);
      else
        exif[key] = static_cast<uint32_t>(size);
      change = true;
    }
    if (!change) return;
    Exiv2::Blob blob;
    // encode either updates out in place, leaving the tag layout as it was, or reports wmIntrusive
    // and puts a new block into blob. Only then may out be replaced, as blob is empty otherwise.
    if (Exiv2::ExifParser::encode(blob, out.data(), static_cast<uint32_t>(out.size()), order, exif) ==
        Exiv2::wmIntrusive)
      out.assign(blob.begin(), blob.end());
    // Writing in place trusts the block's own offsets: one that points into the
    // header or into a directory (which the reader tolerates) has the new value
    // written over other data. Unless the block reads back as exactly the tags
    // meant, it is laid out again from them.
    Exiv2::ExifData check;
    Exiv2::ByteOrder checkOrder = Exiv2::invalidByteOrder;
    if (!DecodeExif(out.data(), out.size(), check, checkOrder).empty() || !SameTags(check, exif)) {
      blob.clear();
      // Without the old bytes as a basis exiv2 builds a fresh block in the same byte order.
      Exiv2::ExifParser::encode(blob, order, exif);
      out.assign(blob.begin(), blob.end());
    }
  });
  // What cannot be written so that it reads back is not written.
  return problem.empty() && ReadExif(out).problem.empty() ? out : Bytes{};
}

// Collects the camera's tags into a block of their own, whose offsets no longer depend on the TIFF
// file. The result is little-endian whatever the file's order, and empty if decoding or encoding
// fails.
Bytes ExifFromTiffFile(const uint8_t* file, size_t size) {
  // The whole file is handed to exiv2, within its 32-bit lengths; the directories
  // are read in place, the pixels never touched.
  if (size < 8 || size > 0xFFFFFFFFu) return {};
  Exiv2::ExifData all, camera;
  Bytes out;
  const std::string problem = CallExiv2([&] {
    Exiv2::ExifParser::decode(all, file, static_cast<uint32_t>(size));
    bool cameraData = false;
    for (const Exiv2::Exifdatum& d : all) {
      const std::string group = d.groupName();
      if (PointerTag(d.tag()) || d.size() == 0) continue;
      if (group == "Image" && CameraTagOfIfd0(d.tag())) {
        camera.add(d);
      } else if (group == "Photo" || group == "GPSInfo") {
        camera.add(d);
        // Only the Photo and GPSInfo groups set this, so a file with nothing but IFD0 tags yields
        // no block.
        cameraData = true;
      }
    }
    // A TIFF file always has IFD0; without an Exif or GPS IFD there is no EXIF data.
    if (!cameraData) return;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, camera);
    out.assign(blob.begin(), blob.end());
  });
  return problem.empty() ? out : Bytes{};
}

// Maps each property key to its text. An unreadable packet gives an empty map without a warning,
// and an exception midway discards what was collected.
std::map<std::string, std::string> XmpProperties(const Bytes& packet) {
  std::map<std::string, std::string> out;
  if (packet.empty() || !SizeProblem(packet.size()).empty()) return out;
  const std::string problem = CallExiv2([&] {
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, std::string(packet.begin(), packet.end())) != 0) return;
    for (const Exiv2::Xmpdatum& d : xmp) out[d.key()] = d.toString();
  });
  if (!problem.empty()) out.clear();
  return out;
}

std::map<std::string, std::string> IptcDatasets(const Bytes& records) {
  std::map<std::string, std::string> out;
  if (records.empty() || !SizeProblem(records.size()).empty()) return out;
  const std::string problem = CallExiv2([&] {
    Exiv2::IptcData iptc;
    if (Exiv2::IptcParser::decode(iptc, records.data(), static_cast<uint32_t>(records.size())) != 0) return;
    for (const Exiv2::Iptcdatum& d : iptc) {
      // IPTC allows a dataset to repeat, so further values are appended: the keywords "sea" and
      // "sun" become "sea, sun".
      std::string& value = out[d.key()];
      value += (value.empty() ? "" : ", ") + d.toString();
    }
  });
  if (!problem.empty()) out.clear();
  return out;
}

// Accepts a block with or without the prefix and returns it from the TIFF header on, or nothing if
// no classic TIFF header follows. skip is 6 only when six bytes exist, so the subtraction below
// cannot wrap around.
Bytes ExifFromApp1(const Bytes& app1) {
  // One "Exif\0\0" prefix at most: a segment of nothing but prefixes is not data.
  const size_t skip = app1.size() >= 6 && std::memcmp(app1.data(), "Exif\0\0", 6) == 0 ? 6 : 0;
  const uint8_t* tiff = app1.data() + skip;
  if (app1.size() - skip >= 8 && (std::memcmp(tiff, "II*\0", 4) == 0 || std::memcmp(tiff, "MM\0*", 4) == 0))
    return Bytes(app1.begin() + static_cast<long>(skip), app1.end());
  return {};
}

// Decodes a profile written as text: a name, the byte count in decimal, then the bytes in hex. A
// name line followed by "3" and "49492a" gives the bytes 49 49 2a.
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
  // Stops adding digits once the limit is reached, so declared cannot overflow; a count above the
  // limit is refused below.
  while (i < length && text[i] >= '0' && text[i] <= '9' && declared < kMaxMetadataBytes) {
    declared = declared * 10 + uint64_t(text[i++] - '0');
    digits = true;
  }
  if (!digits || declared == 0 || declared > kMaxMetadataBytes) return {};
  Bytes out;
  // The text's own length bounds the reservation, so a false count cannot claim much memory.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(declared, length / 2 + 1)));
  // Holds the first digit of a pair, or -1 between pairs. 4 and then 9 make 4 << 4 | 9 = 0x49.
  // Characters that are no hex digits, such as line breaks, are skipped even inside a pair.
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
  // Too few bytes void the profile; text after the declared count is ignored, as the loop has
  // already ended.
  if (out.size() != declared) return {};
  return out;
}

}  // namespace tessela::hostapp
