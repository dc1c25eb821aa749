// Add noise against its definition: each colour sample moved by the noise of its
// place and channel, clipped, and weighed by the selection; transparency kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "reference.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::test {
namespace {

using hostapp::NoiseSpec;
using hostapp::PixelScope;

// original + (changed - original) * k / full, rounded half away from zero.
int64_t Weighed(int64_t original, int64_t changed, int64_t k, int64_t full) {
  const int64_t num = (changed - original) * k;
  return original + (num >= 0 ? (num + full / 2) / full : -((-num + full / 2) / full));
}

TEST(AddNoise, MovesEachColourSampleByTheNoiseOfItsPlace) {
  const struct {
    const char* what;
    NoiseSpec spec;
    int channels;
    bool transparency, selection;
  } cases[] = {
      {"uniform, RGB with transparency, selected", {25, false, false, 7}, 4, true, true},
      {"gaussian monochromatic, RGB", {60, true, true, 11}, 3, false, false},
      {"uniform, grey with transparency", {300, false, false, 3}, 2, true, false},
      {"gaussian, grey, selected", {10, true, false, 5}, 1, false, true},
  };
  for (int depth : {8, 16})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(depth) + " bits");
      const Raster src = RandomRaster(37, 23, c.channels, depth, 17);
      const Raster selection = SoftSelection(37, 23, depth);
      PixelScope scope;
      scope.transparency = c.transparency;
      scope.selection = c.selection ? &selection : nullptr;
      Raster dst;
      hostapp::AddNoise(src, dst, c.spec, scope);
      const int colors = c.transparency ? c.channels - 1 : c.channels;
      const double full = Max(depth);
      for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
          for (int ch = 0; ch < c.channels; ++ch) {
            const int64_t original = src.at(x, y, ch);
            int64_t want = original;
            if (ch < colors) {
              const double moved = original + c.spec.amount / 100 * full * hostapp::NoiseSample(c.spec, x, y, ch);
              const int64_t noisy = static_cast<int64_t>(std::clamp(std::round(moved), 0.0, full));
              want = c.selection ? Weighed(original, noisy, selection.at(x, y, 0), static_cast<int64_t>(full)) : noisy;
            }
            ASSERT_EQ(dst.at(x, y, ch), static_cast<uint32_t>(want)) << x << "," << y << " channel " << ch;
          }
      // In place the same.
      Raster inPlace = src.Clone();
      hostapp::AddNoise(inPlace, inPlace, c.spec, scope);
      EXPECT_TRUE(std::equal(dst.data(), dst.data() + dst.rowBytes() * dst.height(), inPlace.data()));
    }
}

}  // namespace
}  // namespace tessela::test
