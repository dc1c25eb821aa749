#include <gtest/gtest.h>

#include "reference.h"
#include "../../hostapp/pixels/recursive_gaussian.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::test {
namespace {

using hostapp::GaussianBlur;
using hostapp::InstructionSet;
using hostapp::LimitInstructionSet;
using hostapp::PixelScope;

struct BlurCase {
  int width, height, channels, depth;
  double sigma;
};

class GaussianBlurMatchesConvolution : public ::testing::TestWithParam<BlurCase> {};

// The recursive filter against a direct convolution with the sampled Gaussian:
// within two roundings to whole levels (the two passes meet in the raster) plus
// a tenth of an 8-bit level for the approximation, at either depth.
// Every instruction-set variant the processor can run is checked.
TEST_P(GaussianBlurMatchesConvolution, WithinTolerance) {
  const BlurCase p = GetParam();
  Raster src = RandomRaster(p.width, p.height, p.channels, p.depth, 7);
  Plane expected = ConvolveSeparable(ToPlane(src), SampledGaussian(p.sigma));
  const double tolerance = 0.6 * Max(p.depth) / 255.0 + 0.5;
  for (InstructionSet set : AvailableInstructionSets()) {
    LimitInstructionSet(set);
    Raster dst;
    GaussianBlur(src, dst, p.sigma);
    EXPECT_LE(MaxDifference(dst, expected), tolerance)
        << p.width << "x" << p.height << "x" << p.channels << " depth " << p.depth << " sigma "
        << p.sigma << " instruction set " << static_cast<int>(set);
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GaussianBlurMatchesConvolution,
    ::testing::Values(BlurCase{37, 23, 3, 8, 0.3}, BlurCase{37, 23, 3, 8, 1.0},
                      BlurCase{37, 23, 3, 8, 2.5}, BlurCase{70, 41, 3, 8, 5.0},
                      BlurCase{70, 41, 1, 8, 12.0}, BlurCase{50, 35, 3, 8, 60.0},
                      BlurCase{37, 23, 3, 16, 1.0}, BlurCase{70, 41, 3, 16, 5.0},
                      BlurCase{33, 19, 1, 16, 0.6}, BlurCase{17, 70, 2, 8, 3.0},
                      BlurCase{1, 9, 3, 8, 2.0}, BlurCase{9, 1, 3, 16, 2.0},
                      BlurCase{301, 3, 4, 8, 250.0}, BlurCase{23, 300, 3, 8, 5.0},
                      BlurCase{19, 260, 1, 8, 40.0}));

// 8-bit results round once: the passes meet at higher precision, so each sample lies
// within half a level of the exact blur, plus the approximation's tenth of a level;
// rounded the same way as the exact blur almost everywhere (a rounding between the
// passes put 17 % of the samples one level off at radius 0.5).
TEST(GaussianBlur, EightBitResultsRoundOnlyOnce) {
  for (double sigma : {0.5, 1.0, 2.5, 6.0})
    for (int channels : {1, 3, 4}) {
      Raster src = RandomRaster(61, 43, channels, 8, 31);
      Plane expected = ConvolveSeparable(ToPlane(src), SampledGaussian(sigma));
      for (InstructionSet set : AvailableInstructionSets()) {
        LimitInstructionSet(set);
        Raster dst;
        GaussianBlur(src, dst, sigma);
        EXPECT_LE(MaxDifference(dst, expected), 0.6) << "sigma " << sigma << " set " << static_cast<int>(set);
        size_t off = 0;
        for (int y = 0; y < 43; ++y)
          for (int x = 0; x < 61; ++x)
            for (int c = 0; c < channels; ++c)
              off += dst.at(x, y, c) != std::lround(std::clamp(expected.at(x, y, c), 0.0, 255.0));
        EXPECT_LE(off, static_cast<size_t>(61 * 43 * channels) / 50) << "sigma " << sigma << " set " << static_cast<int>(set);
      }
    }
  LimitInstructionSet(InstructionSet::Avx512);
}

// 8-bit images are blurred a band of rows at a time, the forward run started again
// at each band from a kept state: any band height gives the whole image's result to
// the last bit, with and without transparency, on every instruction set.
TEST(GaussianBlur, EightBitBandsGiveTheWholeImageResult) {
  struct Case {
    int width, height, channels;
    bool weighted;
    double sigma;
  };
  const Case cases[] = {{29, 150, 3, false, 0.7}, {29, 150, 3, false, 6.0}, {17, 97, 4, true, 3.0},
                        {21, 64, 2, true, 60.0},  {40, 33, 1, false, 2.0},  {9, 1, 3, false, 2.0}};
  for (const Case& k : cases) {
    Raster src = RandomRaster(k.width, k.height, k.channels, 8, 17);
    for (InstructionSet set : AvailableInstructionSets()) {
      LimitInstructionSet(set);
      Raster whole(k.width, k.height, k.channels, 8);
      hostapp::pixel_detail::RecursiveGaussian(src, whole, k.sigma, k.weighted, k.height);
      for (int rows : {1, 7, 32, k.height - 1}) {
        if (rows < 1) continue;
        Raster banded(k.width, k.height, k.channels, 8);
        hostapp::pixel_detail::RecursiveGaussian(src, banded, k.sigma, k.weighted, rows);
        EXPECT_EQ(MaxDifference(banded, ToPlane(whole)), 0)
            << k.width << "x" << k.height << "x" << k.channels << " sigma " << k.sigma << " bands of " << rows
            << " instruction set " << static_cast<int>(set);
      }
    }
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

TEST(GaussianBlur, KeepsAFlatImageAndItsEdgesExactly) {
  for (int depth : {8, 16}) {
    Raster src(40, 30, 3, depth);
    src.Fill(depth == 8 ? 200 : 25000);
    for (double sigma : {0.1, 3.0, 250.0}) {
      Raster dst;
      GaussianBlur(src, dst, sigma);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(dst.at(x, y, 1), src.at(x, y, 1)) << sigma << " " << x << "," << y;
    }
  }
}

TEST(GaussianBlur, TinyRadiusLeavesPixelsAlone) {
  Raster src = RandomRaster(20, 20, 3, 8, 3);
  Raster dst;
  GaussianBlur(src, dst, 0.1);
  EXPECT_EQ(MaxDifference(dst, ToPlane(src)), 0);
}

TEST(GaussianBlur, SelectionBlendsWithTheOriginal) {
  for (int depth : {8, 16}) {
    Raster src = RandomRaster(48, 32, 3, depth, 11);
    Raster sel = SoftSelection(48, 32, 8);
    Raster dst;
    PixelScope scope;
    scope.selection = &sel;
    GaussianBlur(src, dst, 2.0, scope);
    Plane expected = ClampAndSelect(ConvolveSeparable(ToPlane(src), SampledGaussian(2.0)), src, &sel);
    EXPECT_LE(MaxDifference(dst, expected), 0.6 * Max(depth) / 255.0 + 1.0) << depth;
    // Outside the selection nothing moves at all.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 48; ++x) ASSERT_EQ(dst.at(x, y, 0), src.at(x, y, 0));
  }
}

// Colours are weighted by their opacity: a transparent pixel's colour never shows,
// and transparency spreads like any other channel.
TEST(GaussianBlur, TransparencyWeightsColors) {
  for (int depth : {8, 16}) {
    const double m = Max(depth);
    Raster src = RandomRaster(40, 28, 4, depth, 5);
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 40; ++x) {
        double a = x < 12 ? 0.0 : (x < 20 ? 0.5 : 1.0);
        src.set(x, y, 3, static_cast<uint32_t>(std::lround(a * m)));
        if (a == 0) src.set(x, y, 0, static_cast<uint32_t>(m));  // junk colour where unseen
      }
    Raster dst;
    PixelScope scope;
    scope.transparency = true;
    GaussianBlur(src, dst, 3.0, scope);

    Plane pre = ToPlane(src);
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < 3; ++c) pre.at(x, y, c) *= pre.at(x, y, 3) / m;
    Plane blurred = ConvolveSeparable(pre, SampledGaussian(3.0));
    // Compare what shows: colour times opacity, and the opacity itself.
    double worst = 0;
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 40; ++x) {
        double a = dst.at(x, y, 3);
        worst = std::max(worst, std::abs(a - blurred.at(x, y, 3)));
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(dst.at(x, y, c) * a / m - blurred.at(x, y, c)));
      }
    EXPECT_LE(worst, 1.5 * m / 255.0 + 1.0) << depth;
    // Far inside the transparent part, nothing but transparency.
    EXPECT_EQ(dst.at(0, 10, 3), 0u);
  }
}

TEST(GaussianBlur, InPlaceGivesTheSameResult) {
  Raster src = RandomRaster(33, 21, 3, 8, 9);
  Raster expected;
  GaussianBlur(src, expected, 4.0);
  GaussianBlur(src, src, 4.0);
  EXPECT_EQ(MaxDifference(src, ToPlane(expected)), 0);
}

TEST(GaussianBlur, RejectsBadArguments) {
  Raster src = RandomRaster(8, 8, 3, 8, 1);
  Raster dst;
  EXPECT_THROW(GaussianBlur(src, dst, 0.0), std::invalid_argument);
  EXPECT_THROW(GaussianBlur(src, dst, std::nan("")), std::invalid_argument);
  Raster wrong(4, 4, 1, 8);
  PixelScope scope;
  scope.selection = &wrong;
  EXPECT_THROW(GaussianBlur(src, dst, 1.0, scope), std::invalid_argument);
}

}  // namespace
}  // namespace tessela::test
