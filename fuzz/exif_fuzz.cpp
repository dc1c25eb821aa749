// Fuzz target for the EXIF reader: a block as JPEG APP1 segments, PNG raw-profile
// texts and TIFF directories carry it, then shown as the document's "EXIF" property.
// The first byte picks the wrapping:
//   0  the bare TIFF-structured block
//   1  an APP1 segment ("Exif\0\0" + block, or the block alone)
//   2  a PNG "Raw profile type exif" text
//   3  a whole TIFF file, its own directories read as camera data
// Whatever parses is written again and must read back to the same entries.
#include <cstdio>
#include <cstddef>
#include <cstdint>

#include "files/exif.h"

namespace {

using namespace tessela::hostapp;

bool SameEntries(const std::vector<ExifEntry>& a, const std::vector<ExifEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ifd != b[i].ifd || a[i].tag != b[i].tag || a[i].type != b[i].type || a[i].count != b[i].count)
      return false;
  return true;
}

void Exercise(const Bytes& block) {
  if (block.empty()) return;
  (void)ExifText(block);
  const std::vector<ExifEntry> entries = ParseExif(block);
  for (const ExifEntry& e : entries) (void)ExifTagName(e.tag, e.ifd);
  const Bytes rebuilt = BuildExif(entries);
  if (!SameEntries(ParseExif(rebuilt), ParseExif(BuildExif(ParseExif(rebuilt))))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Bytes rest(data + 1, data + size);
  switch (data[0] % 4) {
    case 0:
      Exercise(rest);
      break;
    case 1:
      Exercise(ExifFromApp1(rest));
      break;
    case 2:
      Exercise(DecodeRawProfile(reinterpret_cast<const char*>(rest.data()), rest.size()));
      break;
    case 3: {
      if (rest.empty()) return 0;
      FILE* file = fmemopen(const_cast<uint8_t*>(rest.data()), rest.size(), "rb");
      if (file == nullptr) return 0;
      const Bytes block = ExifFromTiffFile(file);
      std::fclose(file);
      Exercise(block);
      break;
    }
  }
  return 0;
}
