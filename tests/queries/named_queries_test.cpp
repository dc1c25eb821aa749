// The named queries of the application, and the rules the document queries apply.
#include <cstring>
#include <string>

#include "host_fixture.h"
#include "tessela/queries/host_queries.h"

namespace tessela::queries {
namespace {

using tessela::hostapp::testing::FourCC;
using tessela::hostapp::testing::PluginEntryTest;

TEST(ModeName, NamesOfEveryMode) {
  const struct {
    TypeID code;
    const char* name;
  } cases[] = {{FourCC("Btmp"), "Bitmap"},       {FourCC("Dtn "), "Duotone"}, {FourCC("ECMY"), "CMYK"},
               {FourCC("Gryc"), "Grayscale"},    {FourCC("Indl"), "Indexed"}, {FourCC("LbCl"), "Lab"},
               {FourCC("Mlth"), "Multichannel"}, {FourCC("RGBC"), "RGB"},     {FourCC("Zzzz"), "Unknown"}};
  for (const auto& c : cases) EXPECT_STREQ(ModeName(c.code), c.name) << c.name;
}

TEST(CameraData, PiecesNamingExposureTagsMeanCameraData) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"EXIF tag 1271\rMake: Canon\rEXIF tag 1272\rModel: X\rEXIF tag 133434\rExposureTime: 1/60", true},
      {"EXIF tag 1271\rMake: Canon\rEXIF tag 140000\rEXIF tag 133434", false},  // 40000 ends the scan
      {"EXIF tag 134867", true},
      {"EXIF tag 1271\rEXIF tag 1272", false},
      {"ExposureTime: 1/60 EXIF tag 133434", false},  // a piece must start with the pattern
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TextHasCameraData(c.text), c.expected) << c.text;
}

class ApplicationQueryTest : public PluginEntryTest {};

TEST_F(ApplicationQueryTest, VersionAndName) {
  EXPECT_EQ(HostMajorVersion(), 13);
  char name[64] = {};
  EXPECT_EQ(HostName(name, sizeof name), 0);
  EXPECT_STREQ(name, "Tessela Host");
  char small[4] = "pre";
  EXPECT_EQ(HostName(small, sizeof small), kErrParm);
  EXPECT_STREQ(small, "pre");
}

TEST_F(ApplicationQueryTest, RulerUnitsByTheirStringIDs) {
  const struct {
    TypeID code;
    int32_t expected;
  } cases[] = {{FourCC("RrPx"), 1}, {FourCC("RrIn"), 2}, {FourCC("RrPr"), 3}, {FourCC("RrCm"), 4},
               {FourCC("RrMm"), 5}, {FourCC("RrPt"), 6}, {FourCC("RrPi"), 7}, {FourCC("Zzzz"), 0}};
  for (const auto& c : cases) {
    host_.settings().rulerUnits = c.code;
    EXPECT_EQ(RulerUnits(), c.expected) << c.expected;
  }
}

TEST_F(ApplicationQueryTest, EdgeWidthIsTheRunCacheOrNothing) {
  EXPECT_EQ(EdgeWidth(), 0);  // no cache, and no document for the processor to measure
  tessela::frame::DescriptorOwner cache = tessela::frame::MakeDescriptor();
  tessela::frame::Descriptors().PutFloat(cache.get(), FourCC("EdgW"), 3.25);
  ASSERT_EQ(tessela::frame::Registry().Register(kProcessorCacheKey, cache.get(), 0), 0);
  EXPECT_DOUBLE_EQ(EdgeWidth(), 3.25);
}

}  // namespace
}  // namespace tessela::queries
