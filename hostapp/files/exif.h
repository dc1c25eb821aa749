// EXIF data: a TIFF-structured block (byte order mark, IFD0 with camera tags and
// a pointer to the Exif IFD). Every read is bounds-checked: the block comes from
// outside files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tessela/hostapp/document.h"

namespace tessela::hostapp {

struct ExifEntry {
  int ifd = 0;       // 0: IFD0, 1: Exif IFD, 2: GPS IFD
  uint16_t tag = 0;
  uint16_t type = 0;  // TIFF field type (2 ASCII, 3 SHORT, 5 RATIONAL, ...)
  uint32_t count = 0;
  Bytes value;        // count values in the block's byte order
  bool bigEndian = false;
};

// Random access to the bytes of a block or a file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool Read(uint64_t offset, void* out, size_t n) = 0;
};

// The entries of IFD0, the Exif IFD and the GPS IFD; pointer tags are followed,
// not listed. Damaged parts are skipped.
std::vector<ExifEntry> ParseExif(ByteSource& source);
std::vector<ExifEntry> ParseExif(const Bytes& block);

// A block holding the given entries (little-endian), with the pointer tags made.
Bytes BuildExif(const std::vector<ExifEntry>& entries);

// The EXIF block of a TIFF file's own directories: the camera tags of IFD0 and
// its Exif and GPS IFDs. Empty when the file has none.
Bytes ExifFromTiffFile(FILE* file);

// The block inside a JPEG APP1 segment or a raw profile ("Exif\0\0" + TIFF data,
// or the TIFF data alone); empty when it is neither.
Bytes ExifFromApp1(const Bytes& app1);
// The bytes of a PNG text chunk in the "Raw profile type ..." form (a name line, a
// length line, then hexadecimal digits).
Bytes DecodeRawProfile(const char* text, size_t length);

// The document's "EXIF" property: one piece per tag in tag order, each
// "EXIF tag 1<number>" followed by a piece "<Name>: <value>", pieces separated by
// carriage returns.
std::string ExifText(const Bytes& block);

// A tag's name ("Make", "ExposureTime"), or "" when unknown.
const char* ExifTagName(uint16_t tag, int ifd);

}  // namespace tessela::hostapp
