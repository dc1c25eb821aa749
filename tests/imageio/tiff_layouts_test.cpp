// TIFF layouts other programs write: grey with white as zero, colours premultiplied
// by their transparency, samples beyond the colours that are not transparency, and
// plain rows read straight into the raster. Written with libtiff itself, read back
// through the host's reader and compared sample by sample with what the layout
// means.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../../hostapp/files/codecs.h"
#include "image_fixtures.h"

namespace tessela::hostapp {
namespace {

using testing::TempDir;

struct Layout {
  const char* name;
  uint16_t photometric;
  int spp;
  uint16_t extra;  // EXTRASAMPLE_* of the sample after the colours; none when spp is the colours'
  int bps;
  int channels;    // what the host should make of it
};

// A file sample that reaches both ends of the scale and varies along the row,
// the row and the channel; transparency (the last sample) includes 0 and full.
uint32_t FileSample(int x, int y, int c, int bps, bool alpha) {
  const uint32_t full = bps == 16 ? 65535 : 255;
  if (alpha) return x % 5 == 0 ? 0 : (x % 5 == 1 ? full : (full * (x * 7 + y * 3) / 61) % (full + 1));
  return (full * static_cast<uint32_t>(x * 13 + y * 29 + c * 71) / 97) % (full + 1);
}

std::string WriteTiff(const TempDir& dir, const Layout& l, int w, int h) {
  const std::string path = dir.File(std::string(l.name) + ".tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bps);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
  const int colors = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  if (l.spp > colors) {
    uint16_t extra = l.extra;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  const int bytes = l.bps / 8;
  std::vector<uint8_t> row(static_cast<size_t>(w) * l.spp * bytes);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < l.spp; ++c) {
        uint32_t v = FileSample(x, y, c, l.bps, c == colors && l.extra != EXTRASAMPLE_UNSPECIFIED);
        if (l.extra == EXTRASAMPLE_ASSOCALPHA && c < colors) {
          // Premultiplied: a colour never exceeds its transparency.
          const uint32_t a = FileSample(x, y, colors, l.bps, true);
          v = v * a / (bytes == 2 ? 65535 : 255);
        }
        const size_t i = (static_cast<size_t>(x) * l.spp + c);
        if (bytes == 2)
          reinterpret_cast<uint16_t*>(row.data())[i] = static_cast<uint16_t>(v);
        else
          row[i] = static_cast<uint8_t>(v);
      }
    EXPECT_GE(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 0);
  }
  TIFFClose(tif);
  return path;
}

// What a layer should hold for file sample c of pixel (x, y), in the host's scale.
uint32_t Expected(const Layout& l, int x, int y, int c) {
  const bool wide = l.bps == 16;
  const uint32_t full = wide ? 32768 : 255;
  auto host = [&](uint32_t file) { return wide ? SampleFromFile16(static_cast<uint16_t>(file)) : file; };
  const int colors = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  const bool alpha = l.extra == EXTRASAMPLE_ASSOCALPHA || l.extra == EXTRASAMPLE_UNASSALPHA;
  uint32_t v = FileSample(x, y, c, l.bps, alpha && c == colors);
  if (l.extra == EXTRASAMPLE_ASSOCALPHA && c < colors) {
    const uint32_t fileAlpha = FileSample(x, y, colors, l.bps, true);
    v = v * fileAlpha / (wide ? 65535 : 255);
    // The straight colour is the premultiplied one over the transparency, to the
    // nearest level; nothing shows where the pixel is fully transparent.
    const double a = host(fileAlpha), premultiplied = host(v);
    return a == 0 ? 0 : static_cast<uint32_t>(std::min<long>(full, std::lround(premultiplied * full / a)));
  }
  v = host(v);
  if (l.photometric == PHOTOMETRIC_MINISWHITE && c == 0) v = full - v;
  return v;
}

TEST(TiffLayouts, EachLayoutReadsAsItsMeaning) {
  const Layout layouts[] = {
      {"rgb8", PHOTOMETRIC_RGB, 3, 0, 8, 3},
      {"rgb16", PHOTOMETRIC_RGB, 3, 0, 16, 3},
      {"white-is-zero8", PHOTOMETRIC_MINISWHITE, 1, 0, 8, 1},
      {"white-is-zero16", PHOTOMETRIC_MINISWHITE, 1, 0, 16, 1},
      {"white-is-zero-alpha8", PHOTOMETRIC_MINISWHITE, 2, EXTRASAMPLE_UNASSALPHA, 8, 2},
      {"premultiplied8", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, 8, 4},
      {"premultiplied16", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_ASSOCALPHA, 16, 4},
      {"straight-alpha8", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNASSALPHA, 8, 4},
      {"extra-sample8", PHOTOMETRIC_RGB, 4, EXTRASAMPLE_UNSPECIFIED, 8, 3},
      {"extra-sample16", PHOTOMETRIC_MINISBLACK, 2, EXTRASAMPLE_UNSPECIFIED, 16, 1},
  };
  TempDir dir;
  const int w = 23, h = 7;
  for (const Layout& l : layouts) {
    const std::string path = WriteTiff(dir, l, w, h);
    ImageContent content = ReadImageFile(path);
    ASSERT_EQ(content.state.layers.size(), 1u) << l.name;
    const Raster& r = *content.state.layers.front().pixels;
    ASSERT_EQ(r.channels(), l.channels) << l.name;
    ASSERT_EQ(r.depth(), l.bps) << l.name;
    ASSERT_EQ(r.width(), w);
    ASSERT_EQ(r.height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < l.channels; ++c)
          ASSERT_EQ(r.at(x, y, c), Expected(l, x, y, c)) << l.name << " at " << x << "," << y << " channel " << c;
  }
}

}  // namespace
}  // namespace tessela::hostapp
