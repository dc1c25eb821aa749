// Resize, grayscale, histogram and depth conversion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "reference.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::test {
namespace {

using hostapp::Resampling;

TEST(Resize, HalvingAveragesEachBlockOfFour) {
  for (Resampling method : {Resampling::Area, Resampling::Bilinear})
    for (int depth : {8, 16}) {
      Raster src = RandomRaster(40, 26, 3, depth, 3);
      Raster dst(20, 13, 3, depth);
      hostapp::Resize(src, dst, method);
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 20; ++x)
          for (int c = 0; c < 3; ++c) {
            double mean = (double(src.at(2 * x, 2 * y, c)) + src.at(2 * x + 1, 2 * y, c) +
                           src.at(2 * x, 2 * y + 1, c) + src.at(2 * x + 1, 2 * y + 1, c)) / 4;
            ASSERT_LE(std::abs(dst.at(x, y, c) - mean), 1.0) << int(method) << " " << depth;
          }
    }
}

// Bicubic reductions by whole, fractional and one-sided factors, with the border
// in reach, against the widened cubic computed in two dimensions at once; grey and
// colour (each reduced by its own row kernel), with and without transparency.
TEST(Resize, BicubicReductionIsTheCubicWidenedByTheScale) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  };
  const Case cases[] = {{40, 26, 20, 13}, {37, 23, 10, 7}, {64, 9, 9, 9}, {16, 45, 21, 11}, {33, 31, 1, 2}};
  for (const Case& k : cases)
    for (int depth : {8, 16})
      for (int colours : {1, 3})
        for (bool alpha : {false, true}) {
          Raster src = RandomRaster(k.srcW, k.srcH, colours + (alpha ? 1 : 0), depth, 11);
          Raster dst(k.dstW, k.dstH, src.channels(), depth);
          hostapp::Resize(src, dst, Resampling::Bicubic, alpha);
          Plane expected = CubicReduction(ToPlane(src), k.dstW, k.dstH, Max(depth), alpha);
          for (double& v : expected.v) v = std::clamp(v, 0.0, Max(depth));
          EXPECT_LE(MaxDifference(dst, expected), 0.5 + 3e-6 * Max(depth))
              << k.srcW << "x" << k.srcH << " -> " << k.dstW << "x" << k.dstH << " depth " << depth
              << " colours " << colours << " transparency " << alpha;
        }
}

// Stripes finer than the target's pixels are averaged to grey instead of landing as
// a coarser pattern; transparent pixels lend their colour to nothing.
TEST(Resize, BicubicReductionDoesNotAliasNorBleedTransparentColour) {
  for (int depth : {8, 16}) {
    Raster stripes(160, 8, 1, depth);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 160; ++x) stripes.set(x, y, 0, x % 2 ? Raster::MaxValue(depth) : 0);
    Raster small(25, 8, 1, depth);
    hostapp::Resize(stripes, small, Resampling::Bicubic);
    for (int x = 2; x < 23; ++x)  // the outer two columns weigh the repeated border pixel more
      EXPECT_NEAR(small.at(x, 4, 0), Max(depth) / 2, Max(depth) * 0.02) << "column " << x << " depth " << depth;

    Raster layer(30, 6, 4, depth);
    layer.Fill(0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 30; ++x) {
        const bool opaque = x < 15;
        layer.set(x, y, opaque ? 0 : 1, Raster::MaxValue(depth));  // opaque red, transparent green
        layer.set(x, y, 3, opaque ? Raster::MaxValue(depth) : 0);
      }
    Raster reduced(7, 3, 4, depth);
    hostapp::Resize(layer, reduced, Resampling::Bicubic, true);
    for (int x = 0; x < 7; ++x) {
      if (reduced.at(x, 1, 3) == 0) continue;
      EXPECT_EQ(reduced.at(x, 1, 1), 0u) << "column " << x << " depth " << depth;
      EXPECT_EQ(reduced.at(x, 1, 0), Raster::MaxValue(depth)) << "column " << x << " depth " << depth;
    }
  }
}

TEST(Resize, EnlargingKeepsTheRangeAndNearestCopies) {
  Raster src(4, 4, 1, 16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.set(x, y, 0, (x + y) % 2 ? 32768 : 0);  // cubic overshoots here
  Raster big(13, 11, 1, 16);
  hostapp::Resize(src, big, Resampling::Bicubic);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_LE(big.at(x, y, 0), 32768u);
  Raster twice(8, 8, 1, 16);
  hostapp::Resize(src, twice, Resampling::Nearest);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(twice.at(x, y, 0), src.at(x / 2, y / 2, 0));
}

// Every instruction set's kernel, with widths that leave partial vectors, and the
// brightest pixels, where a sum in too narrow a type would wrap.
TEST(ToGrayscale, IsTheRoundedLumaAndCarriesTransparency) {
  for (hostapp::InstructionSet set : AvailableInstructionSets()) {
    hostapp::LimitInstructionSet(set);
    for (int width : {1, 17, 67})
      for (int depth : {8, 16})
        for (bool alpha : {false, true}) {
          Raster src = RandomRaster(width, 9, alpha ? 4 : 3, depth, 6);
          for (int c = 0; c < src.channels(); ++c) src.set(width - 1, 8, c, Raster::MaxValue(depth));
          Raster dst;
          hostapp::ToGrayscale(src, dst, alpha);
          ASSERT_EQ(dst.channels(), alpha ? 2 : 1);
          for (int y = 0; y < 9; ++y)
            for (int x = 0; x < width; ++x) {
              ASSERT_EQ(dst.at(x, y, 0), Luma(src.at(x, y, 0), src.at(x, y, 1), src.at(x, y, 2)))
                  << "depth " << depth << " set " << int(set) << " at " << x << "," << y;
              if (alpha) {
                ASSERT_EQ(dst.at(x, y, 1), src.at(x, y, 3));
              }
            }
          Raster back;
          hostapp::FromGrayscale(dst, back, alpha);
          ASSERT_EQ(back.channels(), alpha ? 4 : 3);
          for (int y = 0; y < 9; ++y)
            for (int x = 0; x < width; ++x)
              for (int c = 0; c < back.channels(); ++c)
                ASSERT_EQ(back.at(x, y, c), dst.at(x, y, c < 3 ? 0 : 1)) << "depth " << depth;
        }
  }
  hostapp::LimitInstructionSet(hostapp::InstructionSet::Avx512);
}

TEST(Histogram, CountsEverySampleOrOnlyTheSelectedHalf) {
  for (int depth : {8, 16}) {
    Raster src = RandomRaster(67, 29, 3, depth, 8);
    Raster sel = SoftSelection(67, 29, 16);
    for (const Raster* s : {static_cast<const Raster*>(nullptr), static_cast<const Raster*>(&sel)}) {
      std::vector<uint32_t> counts = hostapp::Histogram(src, 1, s);
      std::vector<uint32_t> expected(static_cast<size_t>(Max(depth)) + 1, 0);
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 67; ++x)
          if (!s || s->at(x, y, 0) >= 16384) ++expected[src.at(x, y, 1)];
      EXPECT_EQ(counts, expected) << depth;
    }
  }
}

// Built before main, so before the host's buffer pool, and destroyed after it: the
// raster kept here is released during static destruction and must still find the
// pool alive (the sanitizer pass reports a use after free otherwise).
std::vector<Raster> rastersKeptUntilExit;

TEST(Raster, ReleasedAfterStaticDestructionStarted) {
  rastersKeptUntilExit.emplace_back(1024, 512, 3, 8);  // large enough to go back to the pool
  rastersKeptUntilExit.back().Fill(7);
  EXPECT_EQ(rastersKeptUntilExit.back().at(1023, 511, 2), 7u);
  Raster spare(1024, 512, 3, 8);  // leaves a block in the pool until exit
}

// Resident memory of this process in bytes.
size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A zeroed raster is zero whether its block is new or a used one from the pool,
// small or large; a large new one costs no resident memory until it is written.
TEST(Raster, ZeroedIsZeroAndFreeUntilWritten) {
  for (int width : {300, 3000}) {
    { Raster used(width, 1000, 4, 8); used.Fill(0xAB); }  // back to the pool dirty
    Raster again = Raster::Zeroed(width, 1000, 4, 8);
    for (int y = 0; y < 1000; y += 7)
      for (int x = 0; x < width; x += 5) ASSERT_EQ(again.at(x, y, x % 4), 0u) << width << " " << x << "," << y;
  }
  const double before = static_cast<double>(ResidentBytes());
  Raster big = Raster::Zeroed(4001, 3000, 4, 16);  // 96 MB, a size nothing before used
  EXPECT_LT(ResidentBytes() - before, 16e6);
  EXPECT_EQ(big.at(4000, 2999, 3), 0u);
  big.Fill(1);
  EXPECT_GT(ResidentBytes() - before, 80e6);
}

// A channel added in place: every pixel keeps its samples and gains the value, at
// each depth and channel count, in a block from the pool (small) and a block mapped
// from the system (large); the large one grows by its new bytes, not by a copy.
TEST(Raster, AppendChannelKeepsEveryPixel) {
  for (auto [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{2001, 1500}})
    for (int depth : {8, 16})
      for (int channels : {1, 2, 3, 4}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(depth) +
                     " bits, " + std::to_string(channels) + " channels");
        const uint32_t maxv = Raster::MaxValue(depth);
        auto sample = [&](int x, int y, int c) { return static_cast<uint32_t>((x * 7 + y * 131 + c * 41) % maxv); };
        Raster r(width, height, channels, depth);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) r.set(x, y, c, sample(x, y, c));
        r.AppendChannel(maxv);
        ASSERT_EQ(r.channels(), channels + 1);
        ASSERT_EQ(r.rowBytes(), static_cast<size_t>(width) * (channels + 1) * (depth / 8));
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) ASSERT_EQ(r.at(x, y, c), sample(x, y, c)) << x << "," << y;
            ASSERT_EQ(r.at(x, y, channels), maxv) << x << "," << y;
          }
      }
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own bookkeeping would count here
  Raster rgb(4000, 3000, 3, 8);  // 36 MB, written
  rgb.Fill(9);
  const double before = static_cast<double>(ResidentBytes());
  rgb.AppendChannel(255);
  const double grown = static_cast<double>(ResidentBytes()) - before;
  EXPECT_LT(grown, 20e6) << "a copy would add 48 MB; the new channel is 12 MB";
  EXPECT_EQ(rgb.at(3999, 2999, 0), 9u);
  EXPECT_EQ(rgb.at(3999, 2999, 3), 255u);
#endif
}

// A large raster no kept block fits is made of the pages the pool keeps before
// fresh ones: written, it costs little more than the part the kept pages did not
// cover. Such a raster spans several mappings; growing it in place keeps every pixel.
TEST(Raster, NewMemoryTakesKeptPagesFirst) {
  { Raster kept(3000, 2000, 4, 8); kept.Fill(5); }  // 24 MB, written, back to the pool
  const double before = static_cast<double>(ResidentBytes());
  Raster r(5000, 3000, 4, 8);  // 60 MB: larger than anything kept, so mapped
  auto sample = [](int x, int y, int c) { return static_cast<uint32_t>((x * 3 + y * 17 + c * 5) % 251); };
  for (int y = 0; y < r.height(); ++y) {
    uint8_t* row = r.row(y);
    for (int x = 0; x < r.width(); ++x)
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = static_cast<uint8_t>(sample(x, y, c));
  }
#if !defined(__SANITIZE_ADDRESS__)
  const double grown = static_cast<double>(ResidentBytes()) - before;
  EXPECT_LT(grown, 40e6) << "fresh pages for all of it would add 60 MB; 24 MB were kept";
#else
  (void)before;
#endif
  { Raster kept(2500, 2000, 4, 8); kept.Fill(7); }  // 20 MB more to grow into
  r.AppendChannel(200);
  ASSERT_EQ(r.channels(), 5);
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      for (int c = 0; c < 4; ++c) ASSERT_EQ(r.at(x, y, c), sample(x, y, c)) << x << "," << y;
      ASSERT_EQ(r.at(x, y, 4), 200u) << x << "," << y;
    }
}

TEST(ConvertDepth, RoundTripsAndRounds) {
  Raster src(256, 1, 1, 8);
  for (int x = 0; x < 256; ++x) src.set(x, 0, 0, x);
  Raster wide, back;
  hostapp::ConvertDepth(src, wide, 16);
  hostapp::ConvertDepth(wide, back, 8);
  for (int x = 0; x < 256; ++x) {
    ASSERT_EQ(wide.at(x, 0, 0), std::lround(x * 32768.0 / 255.0));
    ASSERT_EQ(back.at(x, 0, 0), static_cast<uint32_t>(x));
  }
  Raster odd(1, 1, 1, 16);
  odd.set(0, 0, 0, 16384 + 64);  // 127.75 levels
  hostapp::ConvertDepth(odd, back, 8);
  EXPECT_EQ(back.at(0, 0, 0), 128u);
}

// Every 16-bit value narrows to the nearest level, halves up, and every level widens
// to the nearest 16-bit value, in each instruction set's kernel; 3 channels of an
// odd width leave a partial vector at each row's end.
TEST(ConvertDepth, ConvertsEveryValueExactly) {
  const int width = 4099, height = 3;
  Raster src(width, height, 3, 16);
  for (int i = 0; i < width * height * 3; ++i) {
    const int v = i % 32769;
    src.set((i / 3) % width, i / (3 * width), i % 3, static_cast<uint32_t>(v));
  }
  for (hostapp::InstructionSet set : AvailableInstructionSets()) {
    hostapp::LimitInstructionSet(set);
    Raster narrow, wide;
    hostapp::ConvertDepth(src, narrow, 8);
    hostapp::ConvertDepth(narrow, wide, 16);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const uint32_t v = src.at(x, y, c);
          ASSERT_EQ(narrow.at(x, y, c), (v * 255 + 16384) / 32768) << "value " << v << " set " << int(set);
          const uint32_t level = narrow.at(x, y, c);
          ASSERT_EQ(wide.at(x, y, c), (level * 32768 + 127) / 255) << "level " << level << " set " << int(set);
        }
  }
  hostapp::LimitInstructionSet(hostapp::InstructionSet::Avx512);
}

}  // namespace
}  // namespace tessela::test
