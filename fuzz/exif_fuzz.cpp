// Fuzz target for the metadata readers: an EXIF block as JPEG APP1 segments, PNG
// raw-profile texts and TIFF directories carry it, an XMP packet, IPTC records.
// The first byte picks the input:
//   0  the bare TIFF-structured block
//   1  an APP1 segment ("Exif\0\0" + block, or the block alone)
//   2  a PNG "Raw profile type exif" text
//   3  a whole TIFF file, its own directories read as camera data
//   4  an XMP packet
//   5  IPTC records
// EXIF that is read is made ready for saving; what would be written must read back
// and need no further change.
#include <cstddef>
#include <cstdint>

#include "files/metadata.h"

namespace {

using namespace tessela::hostapp;

void Exercise(const Bytes& block) {
  if (block.empty()) return;
  (void)ExifText(block);
  const ExifReading reading = ReadExif(block);
  if (!reading.problem.empty()) return;
  const Bytes saved = ExifForSaving(block, 640, 480, 300);
  if (saved.empty()) return;
  if (!ReadExif(saved).problem.empty()) __builtin_trap();
  if (ExifForSaving(saved, 640, 480, 300) != saved) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Bytes rest(data + 1, data + size);
  switch (data[0] % 6) {
    case 0: Exercise(rest); break;
    case 1: Exercise(ExifFromApp1(rest)); break;
    case 2: Exercise(DecodeRawProfile(reinterpret_cast<const char*>(rest.data()), rest.size())); break;
    case 3: Exercise(ExifFromTiffFile(rest.data(), rest.size())); break;
    case 4: (void)XmpProperties(rest); break;
    case 5: (void)IptcDatasets(rest); break;
  }
  return 0;
}
