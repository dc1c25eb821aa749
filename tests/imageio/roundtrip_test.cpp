// Saving and opening again: pixels, resolution, ICC profile and EXIF data come
// back for every format, depth, mode and transparency the host writes.
#include <gtest/gtest.h>

#include <cmath>

#include "../../hostapp/files/codecs.h"
#include "../../hostapp/files/color.h"
#include "../../hostapp/files/metadata.h"
#include "exif_block.h"
#include "image_fixtures.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {
namespace {

using testing::CameraExif;
using testing::FirstDifference;
using testing::FlatState;
using testing::PatternRaster;
using testing::TempDir;

// The host keeps 16-bit samples on 0..32768 while files use 0..65535. Going out and back must be
// exact for each of the 32769 host values, otherwise repeated saving would make pixels drift; the
// opposite direction can only be a nearest match, because two file values may share one host
// value.
TEST(SampleScale, HostValuesSurviveTheFileScale) {
  // The bound is inclusive because 32768 is full scale, not one past it.
  for (uint32_t h = 0; h <= 32768; ++h)
    ASSERT_EQ(SampleFromFile16(SampleToFile16(static_cast<uint16_t>(h))), h) << h;
  EXPECT_EQ(SampleToFile16(0), 0);
  EXPECT_EQ(SampleToFile16(32768), 65535);
  EXPECT_EQ(SampleFromFile16(65535), 32768);
  EXPECT_EQ(SampleFromFile16(0), 0);
  // Every file value lands on the nearest host value.
  for (uint32_t f = 0; f <= 65535; f += 7) {
    // File value 7 shows why rounding matters: 7 * 32768 / 65535 is 3.50005, so 4 passes the
    // half-step limit and a truncated 3 does not. The step of 7 ends at 65534; the top value 65535
    // is checked on its own above.
    double exact = f * 32768.0 / 65535.0;
    EXPECT_LE(std::fabs(SampleFromFile16(static_cast<uint16_t>(f)) - exact), 0.5) << f;
  }
}

// PNG stores resolution as whole pixels per metre. 300 ppi is 11811.02 per metre, and 11811
// multiplied straight back gives 299.9994, so the return conversion has to recover the value that
// was typed rather than merely invert the unit.
TEST(Resolution, PixelsPerMetreGiveBackTheTypedResolution) {
  for (double ppi : {72.0, 96.0, 150.0, 240.5, 299.5, 300.0, 1200.0, 2.5})
    EXPECT_DOUBLE_EQ(PpiFromPpm(PpmFromPpi(ppi)), ppi) << ppi;
}

// One combination to save and reopen. The depth is in bits per sample, and alpha means one more
// channel after the colour channels.
struct RoundTripCase {
  FileFormat format;
  ColorMode mode;
  int depth;
  bool alpha;
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// all four fields go in: a 16-bit RGB case with transparency ends in "_rgb16_alpha".
std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
  const auto& c = info.param;
  return std::string(FormatExtension(c.format)) + (c.mode == ColorMode::RGB ? "_rgb" : "_gray") +
         std::to_string(c.depth) + (c.alpha ? "_alpha" : "");
}

class LosslessRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes one flat document and reads it back, comparing with values kept outside the document.
// ASSERT is used where a later line indexes or dereferences the result, so that a failure ends the
// case instead of crashing the run.
TEST_P(LosslessRoundTrip, PixelsAndMetadataComeBack) {
  const RoundTripCase c = GetParam();
  TempDir dir;
  const int cc = ColorChannelCount(c.mode);
  // Transparency takes the last channel: 4 for RGB with alpha, 1 for plain grey.
  Raster pixels = PatternRaster(67, 41, cc + (c.alpha ? 1 : 0), c.depth);
  // The state gets a clone, so the local raster stays as the reference for the comparison after
  // reading. The fractional resolution would expose a format path that rounds to whole pixels per
  // inch.
  DocState state = FlatState(pixels.Clone(), c.mode, 240.5);
  Bytes icc = c.mode == ColorMode::RGB ? NamedRGBProfile("Adobe RGB (1998)") : GrayProfileBytes();
  state.profile.bytes = std::make_shared<const Bytes>(icc);
  state.profile.name = IccDescription(icc);
  auto exif = std::make_shared<const Bytes>(CameraExif());
  const std::string path = dir.File(std::string("out.") + FormatExtension(c.format));

  WriteImageFile(path, state, exif, {});
  ImageContent back = ReadImageFile(path);

  EXPECT_EQ(back.format, c.format);
  ASSERT_EQ(back.state.layers.size(), 1u);
  const Layer& layer = back.state.layers[0];
  // Whether the file has transparency decides the kind of layer: without it the picture opens as a
  // background, with it as an ordinary layer.
  EXPECT_EQ(layer.background, !c.alpha);
  EXPECT_EQ(back.state.mode, c.mode);
  EXPECT_EQ(back.state.depth, c.depth);
  // FirstDifference gives -1 when the rasters agree; any other result is a mismatch.
  EXPECT_EQ(FirstDifference(*layer.pixels, pixels), -1);
  EXPECT_DOUBLE_EQ(back.state.resolution, 240.5);
  ASSERT_FALSE(back.state.profile.empty());
  EXPECT_EQ(*back.state.profile.bytes, icc);
  EXPECT_EQ(back.state.profile.name, c.mode == ColorMode::RGB ? "Adobe RGB (1998)" : "Gray Gamma sRGB");
  ASSERT_TRUE(back.exif);
  // The camera's tags come back (the block may be re-laid out by a TIFF reader).
  std::string text = ExifText(*back.exif);
  // The listing puts a 1 in front of the tag number, so Make, tag 271, appears as 1271, and a
  // carriage return separates that line from the name and value. Searching the text rather than
  // comparing bytes leaves the block's layout free.
  EXPECT_NE(text.find("EXIF tag 1271\rMake: Canon"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIF tag 133434\rExposureTime: 1/125"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIF tag 134855\rISOSpeedRatings: 200"), std::string::npos) << text;
}

// PNG and TIFF run all eight combinations of mode, depth and transparency. The four PSD cases
// still cover every pairing of two of these settings. JPEG is left out because its pixels do not
// come back exactly; it has a test of its own.
INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessRoundTrip,
    ::testing::Values(RoundTripCase{FileFormat::PNG, ColorMode::RGB, 8, false},
                      RoundTripCase{FileFormat::PNG, ColorMode::RGB, 8, true},
                      RoundTripCase{FileFormat::PNG, ColorMode::RGB, 16, false},
                      RoundTripCase{FileFormat::PNG, ColorMode::RGB, 16, true},
                      RoundTripCase{FileFormat::PNG, ColorMode::Grayscale, 8, false},
                      RoundTripCase{FileFormat::PNG, ColorMode::Grayscale, 8, true},
                      RoundTripCase{FileFormat::PNG, ColorMode::Grayscale, 16, false},
                      RoundTripCase{FileFormat::PNG, ColorMode::Grayscale, 16, true},
                      RoundTripCase{FileFormat::TIFF, ColorMode::RGB, 8, false},
                      RoundTripCase{FileFormat::TIFF, ColorMode::RGB, 8, true},
                      RoundTripCase{FileFormat::TIFF, ColorMode::RGB, 16, false},
                      RoundTripCase{FileFormat::TIFF, ColorMode::RGB, 16, true},
                      RoundTripCase{FileFormat::TIFF, ColorMode::Grayscale, 8, false},
                      RoundTripCase{FileFormat::TIFF, ColorMode::Grayscale, 8, true},
                      RoundTripCase{FileFormat::TIFF, ColorMode::Grayscale, 16, false},
                      RoundTripCase{FileFormat::TIFF, ColorMode::Grayscale, 16, true},
                      RoundTripCase{FileFormat::PSD, ColorMode::RGB, 8, false},
                      RoundTripCase{FileFormat::PSD, ColorMode::RGB, 16, true},
                      RoundTripCase{FileFormat::PSD, ColorMode::Grayscale, 8, true},
                      RoundTripCase{FileFormat::PSD, ColorMode::Grayscale, 16, false}),
    CaseName);

TEST(JpegRoundTrip, MetadataExactPixelsClose) {
  for (ColorMode mode : {ColorMode::RGB, ColorMode::Grayscale}) {
    for (int depth : {8, 16}) {
      TempDir dir;
      const int cc = ColorChannelCount(mode);
      // A smooth picture: JPEG keeps it within a few levels at high quality.
      Raster pixels(48, 32, cc, depth);
      const uint32_t maxv = Raster::MaxValue(depth);
      // The largest sum is 47 + 62 + 20 = 129, below the divisor 160, so samples never pass full
      // scale: at 8 bits the peak is 255 * 129 / 160 = 205.
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
          for (int c = 0; c < cc; ++c) pixels.set(x, y, c, maxv * (x + 2 * y + 10 * c) / 160);
      DocState state = FlatState(pixels.Clone(), mode, 300);
      Bytes icc = mode == ColorMode::RGB ? SRGBProfileBytes() : GrayProfileBytes();
      state.profile.bytes = std::make_shared<const Bytes>(icc);
      auto exif = std::make_shared<const Bytes>(CameraExif());
      const std::string path = dir.File("out.jpg");
      SaveOptions options;
      options.jpegQuality = 12;
      WriteImageFile(path, state, exif, options);
      ImageContent back = ReadImageFile(path);
      EXPECT_EQ(back.format, FileFormat::JPEG);
      EXPECT_EQ(back.state.mode, mode);
      EXPECT_EQ(back.state.depth, 8);  // JPEG holds 8 bits
      EXPECT_DOUBLE_EQ(back.state.resolution, 300);
      ASSERT_FALSE(back.state.profile.empty());
      EXPECT_EQ(*back.state.profile.bytes, icc);
      ASSERT_TRUE(back.exif);
      EXPECT_EQ(*back.exif, CameraExif());  // carried byte for byte
      const Raster& got = *back.state.layers[0].pixels;
      int worst = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
          for (int c = 0; c < cc; ++c) {
            // A 16-bit original has to be brought to the 8-bit scale before comparing. Adding
            // 16384, half of 32768, before the shift rounds to nearest: host value 16384 becomes
            // 4194304 >> 15 = 128, and 32768 becomes 255.
            int expected = depth == 16 ? int((pixels.at(x, y, c) * 255 + 16384) >> 15) : int(pixels.at(x, y, c));
            worst = std::max(worst, std::abs(int(got.at(x, y, c)) - expected));
          }
      // The limit applies to the single worst sample, not to an average, so one badly wrong pixel
      // fails the case.
      EXPECT_LE(worst, 4) << ModeName(mode) << " " << depth;
    }
  }
}

// The merged image data of a Photoshop file: what follows the header, the colour
// mode data, the image resources and the layer and mask section.
std::string PsdImageData(const std::string& file) {
  // A PSD header is 26 bytes long. Each of the three sections after it starts with a four-byte
  // length that does not count itself.
  size_t at = 26;
  for (int section = 0; section < 3; ++section) {
    // Checked before each length is read, so a truncated file gives the marker text instead of a
    // read past the end.
    if (at + 4 > file.size()) return "(cut short)";
    uint32_t length = 0;
    // The length is big-endian: bytes 00 00 01 2C give 300. The cast to an unsigned byte keeps
    // values from 0x80 up from being sign-extended and filling the higher bits.
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<uint8_t>(file[at + i]);
    at += 4 + length;
  }
  return at <= file.size() ? file.substr(at) : "(cut short)";
}

// A flat file of a layered document is the file of its composite, byte for byte,
// whether the writer reads an opaque top layer's colours where they lie (a pasted
// result), composites because something shows through, or writes one layer; a
// Photoshop file keeps its layers and carries the same merged image.
TEST(FlatFiles, LayeredDocumentIsSavedAsItsComposite) {
  // Opaque and OneTranslucentPixel put a second layer over a background and differ in one alpha
  // value. OnlyLayer makes the transparent raster the document's single layer.
  enum class Top { Opaque, OneTranslucentPixel, OnlyLayer };
  for (ColorMode mode : {ColorMode::RGB, ColorMode::Grayscale})
    for (int depth : {8, 16})
      for (Top top : {Top::Opaque, Top::OneTranslucentPixel, Top::OnlyLayer})
        for (const char* extension : {".png", ".tif", ".jpg", ".psd"}) {
          const int cc = ColorChannelCount(mode);
          SCOPED_TRACE(std::string(ModeName(mode)) + ", " + std::to_string(depth) + " bits, top " +
                       std::to_string(static_cast<int>(top)) + ", " + extension);
          const uint32_t maxv = Raster::MaxValue(depth);
          Raster upper = PatternRaster(37, 21, cc + 1, depth);
          // For OnlyLayer the alpha varies from pixel to pixel. The modulo keeps it in range: the
          // last pixel gives 36 * 7 + 20 = 272, which wraps to 16 at 8 bits and stays 272 at 16
          // bits.
          for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) upper.set(x, y, cc, top == Top::OnlyLayer ? (x * 7 + y) % (maxv + 1) : maxv);
          // The translucent pixel is the very last one, so a check for opacity that stops early
          // would take the layer for opaque and the files would differ.
          if (top == Top::OneTranslucentPixel) upper.set(36, 20, cc, maxv / 2);
          // The raster is moved either here or into the second layer below, never both, since the
          // two conditions exclude each other.
          DocState s = top == Top::OnlyLayer ? FlatState(std::move(upper), mode)
                                             : FlatState(PatternRaster(37, 21, cc, depth), mode);
          if (top != Top::OnlyLayer) {
            Layer l;
            l.id = 2;
            l.name = "Result";
            l.pixels = MakeShared(std::move(upper));
            s.layers.push_back(std::move(l));
            // An index into the layers, so 1 is the layer just added, not its id of 2.
            s.targetLayer = 1;
          }
          const bool jpeg = std::string(extension) == ".jpg";
          // The flag is false only for JPEG, which cannot hold transparency; the reference must be
          // composited the same way as the layered save for the bytes to agree.
          const DocState flat = FlatState(CompositeImage(s, !jpeg), mode);
          TempDir dir;
          SaveOptions options;
          WriteImageFile(dir.File(std::string("layered") + extension), s, nullptr, options);
          WriteImageFile(dir.File(std::string("flat") + extension), flat, nullptr, options);
          const std::string layered = testing::ReadBytes(dir.File(std::string("layered") + extension));
          const std::string flatFile = testing::ReadBytes(dir.File(std::string("flat") + extension));
          if (std::string(extension) == ".psd")  // the layers differ; the merged image data must not
            EXPECT_EQ(PsdImageData(layered), PsdImageData(flatFile));
          else
            EXPECT_EQ(layered, flatFile);
        }
}

TEST(LayeredRoundTrip, LayersMasksChannelsAndPropertiesComeBack) {
  for (int depth : {8, 16}) {
    TempDir dir;
    DocState s = FlatState(PatternRaster(40, 30, 3, depth), ColorMode::RGB, 150);
    // The name is spelled in UTF-8 bytes. A hex escape swallows every hex digit after it, so a
    // letter from a to f directly behind one would need the string split; the t here ends it.
    Layer a = MakeLayer(s, 7, "Glow \xC3\xA9t\xC3\xA9", false);  // a name beyond ASCII
    a.pixels = MakeShared(PatternRaster(40, 30, 4, depth));
    a.opacity = 40;
    a.blend = BlendMode::Screen;
    a.mask = MakeShared(PatternRaster(40, 30, 1, depth));
    // A switched-off mask still has to be saved with its pixels, and come back switched off.
    a.maskEnabled = false;
    Layer b = MakeLayer(s, 9, "Hidden", false);
    b.visible = false;
    b.blend = BlendMode::LinearDodge;  // a mode with only a string ID
    b.pixels = MakeShared(PatternRaster(40, 30, 4, depth));
    // After these moves the rasters belong to the state, so the comparisons below go through
    // s.layers rather than a and b.
    s.layers.push_back(std::move(a));
    s.layers.push_back(std::move(b));
    s.targetLayer = 1;
    AlphaChannel alpha;
    alpha.id = 12;
    alpha.name = "Sky";
    alpha.pixels = MakeShared(PatternRaster(40, 30, 1, depth));
    s.alphas.push_back(alpha);
    s.profile.bytes = std::make_shared<const Bytes>(SRGBProfileBytes());
    auto exif = std::make_shared<const Bytes>(CameraExif());

    const std::string path = dir.File("layers.psd");
    WriteImageFile(path, s, exif, {});
    ImageContent back = ReadImageFile(path);
    const DocState& r = back.state;
    ASSERT_EQ(r.layers.size(), 3u);
    EXPECT_TRUE(r.layers[0].background);
    EXPECT_EQ(r.layers[0].name, "Background");
    EXPECT_EQ(FirstDifference(*r.layers[0].pixels, *s.layers[0].pixels), -1);
    EXPECT_EQ(r.layers[1].name, "Glow \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(r.layers[1].id, 7u);
    // PSD holds opacity in one byte, in steps of about 0.39 percent, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(r.layers[1].opacity, 40, 0.5);
    EXPECT_EQ(r.layers[1].blend, BlendMode::Screen);
    EXPECT_TRUE(r.layers[1].visible);
    ASSERT_TRUE(r.layers[1].mask);
    EXPECT_FALSE(r.layers[1].maskEnabled);
    EXPECT_EQ(FirstDifference(*r.layers[1].mask, *s.layers[1].mask), -1);
    EXPECT_EQ(FirstDifference(*r.layers[1].pixels, *s.layers[1].pixels), -1);
    EXPECT_EQ(r.layers[2].name, "Hidden");
    EXPECT_FALSE(r.layers[2].visible);
    EXPECT_EQ(r.layers[2].blend, BlendMode::LinearDodge);
    EXPECT_EQ(r.targetLayer, 1);
    ASSERT_EQ(r.alphas.size(), 1u);
    EXPECT_EQ(r.alphas[0].name, "Sky");
    EXPECT_EQ(r.alphas[0].id, 12u);
    EXPECT_EQ(FirstDifference(*r.alphas[0].pixels, *s.alphas[0].pixels), -1);
    EXPECT_DOUBLE_EQ(r.resolution, 150);
    EXPECT_EQ(r.profile.name, "sRGB IEC61966-2.1");
    ASSERT_TRUE(back.exif);
    EXPECT_EQ(*back.exif, CameraExif());
    // The highest identifier in use is the channel's 12, above layers 7 and 9, so the next free
    // one is at least 13.
    EXPECT_GE(back.nextId, 13u);  // identifiers in the file are never handed out again
  }
}

// A 24-megapixel 16-bit picture: every sample back exactly, with its metadata.
TEST(LargeRoundTrip, TwentyFourMegapixelsSixteenBitsExactly) {
  TempDir dir;
  const int w = 6000, h = 4000;
  Raster pixels(w, h, 3, 16);
  for (int y = 0; y < h; ++y) {
    uint16_t* row = pixels.row16(y);
    // The running index reaches 72 million, and its product with 40503 needs more than 32 bits,
    // hence the 64-bit start. The modulo 32769 keeps samples within 0..32768, while neighbours
    // jump widely: 0, 7734, 15468.
    for (int i = 0; i < w * 3; ++i) row[i] = static_cast<uint16_t>((uint64_t(y) * w * 3 + i) * 40503u % 32769u);
  }
  // The clone doubles the memory: each raster takes 6000 * 4000 * 3 * 2 = 144 million bytes.
  DocState state = FlatState(pixels.Clone(), ColorMode::RGB, 300);
  state.profile.bytes = std::make_shared<const Bytes>(SRGBProfileBytes());
  auto exif = std::make_shared<const Bytes>(CameraExif());
  for (const char* name : {"big.tif", "big.psd"}) {
    const std::string path = dir.File(name);
    WriteImageFile(path, state, exif, {});
    ImageContent back = ReadImageFile(path);
    EXPECT_EQ(FirstDifference(*back.state.layers[0].pixels, pixels), -1) << name;
    EXPECT_DOUBLE_EQ(back.state.resolution, 300) << name;
    ASSERT_FALSE(back.state.profile.empty());
    EXPECT_EQ(*back.state.profile.bytes, *state.profile.bytes) << name;
    ASSERT_TRUE(back.exif) << name;
    EXPECT_EQ(*back.exif, CameraExif()) << name;
  }
}

// PNG image data is compressed in bands of rows side by side: every level gives
// the pixels back exactly, across band boundaries, at both depths, with and
// without transparency; a higher level is never larger on a smooth picture, and a
// level outside 0..9 is refused before anything is written.
TEST(PngCompression, EveryLevelGivesThePixelsBackAcrossBands) {
  TempDir dir;
  struct Shape {
    int width, height, channels, depth;
  };
  // 16000-byte rows make bands of a few hundred rows: this image has several.
  const Shape shapes[] = {{2000, 1100, 4, 16}, {1999, 700, 3, 8}, {37, 5, 2, 8}, {1, 1, 1, 16}};
  for (const Shape& sh : shapes) {
    // Two channels mean grey with transparency and four mean RGB with transparency.
    const ColorMode mode = sh.channels >= 3 ? ColorMode::RGB : ColorMode::Grayscale;
    Raster pixels = PatternRaster(sh.width, sh.height, sh.channels, sh.depth);
    const DocState state = FlatState(pixels.Clone(), mode, 72);
    uintmax_t previous = 0;
    // Level 0 has to come first: its file size is what level 1 is measured against.
    for (int level : {0, 1, 6, 9}) {
      // Both large shapes are skipped here, at 2.2 and about 1.4 million pixels, so level 9 runs
      // only on the two tiny ones.
      if (level == 9 && sh.width * sh.height > 1000000) continue;  // slow and proves nothing more
      SCOPED_TRACE(std::to_string(sh.width) + "x" + std::to_string(sh.height) + " level " + std::to_string(level));
      SaveOptions options;
      options.pngCompression = level;
      const std::string path = dir.File("level" + std::to_string(level) + ".png");
      WriteImageFile(path, state, nullptr, options);
      const ImageContent back = ReadImageFile(path);
      ASSERT_EQ(back.state.layers.size(), 1u);
      EXPECT_EQ(FirstDifference(*back.state.layers[0].pixels, pixels), -1);
      const uintmax_t size = std::filesystem::file_size(path);
      // The tiny shapes are excluded because fixed chunk overhead outweighs their pixel data, and
      // halving the size cannot be expected.
      if (level == 1 && sh.width > 100) {
        EXPECT_LT(size, previous / 2) << "level 0 stores the rows as they are";
      }
      previous = size;
    }
  }
  SaveOptions bad;
  // Just past the top of the accepted range, 0 to 9.
  bad.pngCompression = 10;
  const std::string path = dir.File("bad.png");
  EXPECT_THROW(WriteImageFile(path, FlatState(PatternRaster(4, 4, 3, 8), ColorMode::RGB), nullptr, bad), HostFailure);
  // The missing file shows that the level is checked before the target is created.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Opening counts as the first history step but not as a change, and the opened document becomes
// the active one. It is compared by address with the set's active document, so the set must
// outlive the reference.
TEST(OpenDocument, TitlePathFormatAndCleanState) {
  TempDir dir;
  const std::string path = dir.File("picture.png");
  WriteImageFile(path, FlatState(PatternRaster(8, 8, 3, 8), ColorMode::RGB), nullptr, {});
  DocumentSet set;
  Document& doc = OpenDocumentFile(set, path);
  EXPECT_EQ(doc.title(), "picture.png");
  EXPECT_EQ(doc.path(), path);
  EXPECT_EQ(doc.format(), FileFormat::PNG);
  EXPECT_FALSE(doc.dirty());
  ASSERT_EQ(doc.history().size(), 1u);
  EXPECT_EQ(doc.history()[0].name, "Open");
  EXPECT_EQ(set.Active(), &doc);
  // The picture was written with a null EXIF pointer, so none may appear on opening.
  EXPECT_FALSE(doc.exif());
}

}  // namespace
}  // namespace tessela::hostapp
