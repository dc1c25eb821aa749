// A TIFF file as cameras and other programs write it, with its EXIF data in an
// Exif IFD of the file itself rather than in image resources.
#include <gtest/gtest.h>

#include "../../hostapp/files/metadata.h"
#include "image_fixtures.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

using testing::TempDir;

// Little-endian TIFF: 2 x 1 grey pixels, Make in IFD0, an Exif IFD with the
// exposure time and ISO.
std::string CameraTiff() {
  std::string b;
  auto u16 = [&](uint16_t v) { b += char(v & 0xFF), b += char(v >> 8); };
  auto u32 = [&](uint32_t v) {
    for (int s = 0; s < 32; s += 8) b += char((v >> s) & 0xFF);
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { u16(tag), u16(type), u32(count), u32(value); };
  b += "II";
  u16(42);
  u32(8);
  // IFD0 at 8: 11 entries -> 2 + 132 + 4 = 138 bytes; data from 146.
  u16(11);
  entry(256, 3, 1, 2);        // width
  entry(257, 3, 1, 1);        // height
  entry(258, 3, 1, 8);        // bits per sample
  entry(259, 3, 1, 1);        // no compression
  entry(262, 3, 1, 1);        // black is zero
  entry(271, 2, 6, 146);      // Make "Canon\0" at 146
  entry(273, 4, 1, 152);      // strip at 152
  entry(277, 3, 1, 1);        // samples per pixel
  entry(278, 3, 1, 1);        // rows per strip
  entry(279, 4, 1, 2);        // strip bytes
  entry(34665, 4, 1, 154);    // Exif IFD at 154
  u32(0);
  b += std::string("Canon\0", 6);  // 146..151
  b += char(10), b += char(200);   // 152..153: the pixels
  // Exif IFD at 154: 2 entries -> 2 + 24 + 4 = 30 bytes; data from 184.
  u16(2);
  entry(33434, 5, 1, 184);    // ExposureTime at 184
  entry(34855, 3, 1, 400);    // ISO 400
  u32(0);
  u32(1), u32(250);           // 1/250
  return b;
}

TEST(TiffExif, CameraTagsOfTheFilesOwnDirectoriesAreRead) {
  TempDir dir;
  const std::string path = dir.File("camera.tif");
  testing::WriteBytes(path, CameraTiff());
  ImageContent c = ReadImageFile(path);
  ASSERT_EQ(c.state.width, 2);
  EXPECT_EQ(c.state.layers[0].pixels->at(1, 0, 0), 200u);
  ASSERT_TRUE(c.exif);
  const std::string text = ExifText(*c.exif);
  EXPECT_NE(text.find("EXIF tag 1271\rMake: Canon"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIF tag 133434\rExposureTime: 1/250"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIF tag 134855\rISOSpeedRatings: 400"), std::string::npos) << text;
  // The file's own layout tags (width, strips...) are not camera data.
  EXPECT_EQ(text.find("EXIF tag 1273"), std::string::npos) << text;

  // Written by the host and read again: the same camera data.
  const std::string again = dir.File("again.tif");
  WriteImageFile(again, c.state, c.exif, {});
  ImageContent back = ReadImageFile(again);
  ASSERT_TRUE(back.exif);
  EXPECT_EQ(ExifText(*back.exif), text);
}

TEST(TiffExif, DamagedExifIsSkippedNotFatal) {
  // Offsets pointing past the end, a loop back to IFD0, absurd counts.
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0,
                            3, 0,
                            0x0F, 0x01, 2, 0, 0xFF, 0xFF, 0, 0, 0x00, 0x10, 0, 0,   // Make: huge count far away
                            0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0,               // Exif IFD pointing at IFD0
                            0x9A, 0x82, 5, 0, 1, 0, 0, 0, 0xF0, 0xFF, 0, 0,         // ExposureTime out of range
                            0, 0, 0, 0};
  EXPECT_TRUE(ReadExif(b).tags.empty());
  EXPECT_EQ(ExifText(b), "");
  for (size_t cut = 0; cut < b.size(); ++cut) {
    std::vector<uint8_t> part(b.begin(), b.begin() + static_cast<long>(cut));
    EXPECT_NO_THROW(ExifText(part));
  }
}

}  // namespace
}  // namespace tessela::hostapp
