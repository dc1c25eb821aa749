// Real photographs from the installed sample packages: their metadata is found
// where other programs put it, and survives being saved by the host.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../hostapp/files/metadata.h"
#include "image_fixtures.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

using testing::TempDir;

const char* kFlower = "/usr/share/libjxl-testdata/jxl/flower/flower.png";
const char* kKeong = "/usr/share/libjxl-testdata/external/wesaturate/500px/cvo9xd_keong_macan_srgb8.png";
const char* kRoom = "/usr/share/libjxl-testdata/jxl/hdr_room.png";

#define REQUIRE_FILE(path) \
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed (scripts/install-deps.sh)"

TEST(SamplePhotos, FlowerCarriesExifInARawProfileAndAnSRGBProfile) {
  REQUIRE_FILE(kFlower);
  ImageContent c = ReadImageFile(kFlower);
  EXPECT_EQ(c.state.width, 2268);
  EXPECT_EQ(c.state.height, 1512);
  EXPECT_EQ(c.state.mode, ColorMode::RGB);
  EXPECT_EQ(c.state.depth, 8);
  EXPECT_DOUBLE_EQ(c.state.resolution, 300);
  EXPECT_NE(c.state.profile.name.find("sRGB"), std::string::npos) << c.state.profile.name;
  ASSERT_TRUE(c.exif);
  const std::string text = ExifText(*c.exif);
  EXPECT_NE(text.find("EXIF tag 1271\rMake: Google"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("EXIF tag 133434\rExposureTime: 1/90"), std::string::npos) << text;
}

TEST(SamplePhotos, EXifChunkIsRead) {
  REQUIRE_FILE(kKeong);
  ImageContent c = ReadImageFile(kKeong);
  ASSERT_TRUE(c.exif);
  const std::string text = ExifText(*c.exif);
  EXPECT_NE(text.find("NIKON"), std::string::npos) << text.substr(0, 400);
}

TEST(SamplePhotos, SixteenBitPhotoOpensAtSixteenBits) {
  REQUIRE_FILE(kRoom);
  ImageContent c = ReadImageFile(kRoom);
  EXPECT_EQ(c.state.depth, 16);
  EXPECT_EQ(c.state.width, 676);
  uint32_t brightest = 0;
  const Raster& r = *c.state.layers[0].pixels;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) brightest = std::max(brightest, r.at(x, y, 0));
  EXPECT_LE(brightest, 32768u);
  EXPECT_GT(brightest, 255u);  // not squeezed into 8 bits
}

// Metadata read from one format is written into the others and read back.
TEST(SamplePhotos, FlowerMetadataSurvivesEveryFormat) {
  REQUIRE_FILE(kFlower);
  ImageContent c = ReadImageFile(kFlower);
  // The photograph was reduced after it was taken: its EXIF data still gives the
  // camera's dimensions, which a saved file puts right; the rest stays as it was.
  std::string exifText = ExifText(*c.exif);
  for (const auto& [stale, actual] : {std::pair<std::string, std::string>{"PixelXDimension: 4080", "PixelXDimension: 2268"},
                                      std::pair<std::string, std::string>{"PixelYDimension: 3072", "PixelYDimension: 1512"}}) {
    const size_t at = exifText.find(stale);
    ASSERT_NE(at, std::string::npos) << exifText;
    exifText.replace(at, stale.size(), actual);
  }
  TempDir dir;
  for (const char* name : {"f.jpg", "f.tif", "f.png", "f.psd"}) {
    const std::string path = dir.File(name);
    WriteImageFile(path, c.state, c.exif, {});
    ImageContent back = ReadImageFile(path);
    EXPECT_DOUBLE_EQ(back.state.resolution, 300) << name;
    ASSERT_FALSE(back.state.profile.empty()) << name;
    EXPECT_EQ(*back.state.profile.bytes, *c.state.profile.bytes) << name;
    ASSERT_TRUE(back.exif) << name;
    EXPECT_EQ(ExifText(*back.exif), exifText) << name;
  }
}

}  // namespace
}  // namespace tessela::hostapp
