// EXIF, XMP and IPTC blocks as files carry them, read and checked through exiv2.
//
// Every block comes from an outside file: its size is checked before exiv2 sees
// it, and exiv2's failures come back as reasons in words, never as exceptions.
// Blocks travel byte for byte from the file read to the file written; only EXIF
// data that would contradict the written image is rewritten (see ExifForSaving).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/image_file.h"  // XmpProperties, IptcDatasets

namespace tessela::hostapp {

// The largest block of any kind handed to exiv2; the metadata of real photographs
// is a few hundred kilobytes at most.
inline constexpr size_t kMaxMetadataBytes = size_t(16) << 20;

// One EXIF tag as the document's "EXIF" property shows it.
struct ExifTag {
  std::string group;  // "Image" (IFD0), "Photo" (the Exif IFD), "GPSInfo", "Thumbnail", ...
  uint16_t tag = 0;
  std::string name;   // "Make", "ExposureTime"; "Tag <number>" when unknown
  std::string value;  // "Canon", "1/125", "2.8"
};

struct ExifReading {
  std::vector<ExifTag> tags;  // in the block's order; pointer tags and empty values left out
  int orientation = 0;        // 1..8, 0 when absent or out of range
  double resolution = 0;      // pixels per inch from XResolution, 0 when absent
  std::string problem;        // why the block cannot be read, "" when it can
};

// The tags of a TIFF-structured block (what follows "Exif\0\0" in a JPEG).
ExifReading ReadExif(const Bytes& block);

// The document's "EXIF" property: one piece per tag of IFD0 and the Exif IFD in
// tag order, each "EXIF tag 1<number>" followed by a piece "<Name>: <value>",
// pieces separated by carriage returns. "" when the block holds none.
std::string ExifText(const Bytes& block);

// The block as read from the file `path`, or nothing, with a warning naming the
// file, when it is too large, damaged or holds no tag. A damaged block never
// fails the image.
Bytes CheckedExif(const std::string& path, Bytes block);
Bytes CheckedXmp(const std::string& path, Bytes packet);
Bytes CheckedIptc(const std::string& path, Bytes records);

// The block to write beside an image of width x height pixels at `resolution`
// pixels per inch: a thumbnail of the picture before editing goes, and the
// resolution and pixel dimensions it states, where it states them, become the
// image's. Unchanged (byte for byte) when nothing has to change; empty when exiv2
// cannot read it.
Bytes ExifForSaving(const Bytes& block, int width, int height, double resolution);

// The camera data of a TIFF file's own directories (the picture and camera tags of
// IFD0, its Exif and GPS IFDs) as a block; empty when the file has no Exif or GPS
// IFD or cannot be read. `file` is the whole file.
Bytes ExifFromTiffFile(const uint8_t* file, size_t size);

// The block inside a JPEG APP1 segment or a raw profile ("Exif\0\0" + TIFF data,
// or the TIFF data alone); empty when it is neither.
Bytes ExifFromApp1(const Bytes& app1);
// The bytes of a PNG text chunk in the "Raw profile type ..." form (a name line, a
// length line, then hexadecimal digits).
Bytes DecodeRawProfile(const char* text, size_t length);

// JPEG's markers for XMP (APP1) and IPTC (APP13, inside Photoshop image resources).
inline constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // followed by a NUL
inline constexpr char kPhotoshopSignature[] = "Photoshop 3.0";          // followed by a NUL

}  // namespace tessela::hostapp
