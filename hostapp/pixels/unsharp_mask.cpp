#include <cmath>
#include <stdexcept>

#include "isa.h"
#include "pixel_internal.h"
#include "recursive_gaussian.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

namespace pixel_detail {
TS_ISA_DECLARE(void, SharpenRun,
               (const uint8_t* src, uint8_t* blurred, size_t n, float amount, float threshold))
TS_ISA_DECLARE(void, SharpenRun,
               (const uint16_t* src, uint16_t* blurred, size_t n, float amount, float threshold))
}

using namespace pixel_detail;

namespace {

// dst holds the blur on entry and the sharpened image on return. Every sample is
// sharpened as one run; channels that are not sharpened are copied back after.
template <typename T>
void Sharpen(const Raster& src, Raster& dst, int colors, float amount, float threshold, int y0,
             int y1) {
  const int ch = src.channels();
  const size_t n = static_cast<size_t>(src.width()) * ch;
  for (int y = y0; y < y1; ++y) {
    const T* s = reinterpret_cast<const T*>(src.row(y));
    T* d = reinterpret_cast<T*>(dst.row(y));
    TS_ISA_CALL(SharpenRun, s, d, n, amount, threshold);
    if (colors < ch)
      for (size_t i = 0; i < n; i += ch)
        for (int c = colors; c < ch; ++c) d[i + c] = s[i + c];
  }
}

}  // namespace

void UnsharpMask(const Raster& src, Raster& dst, double amountPercent, double radius,
                 double thresholdLevels, const PixelScope& scope) {
  if (!(radius > 0) || !std::isfinite(radius))
    throw std::invalid_argument("Unsharp mask: the radius must be a positive number");
  if (!(amountPercent >= 0) || !std::isfinite(amountPercent))
    throw std::invalid_argument("Unsharp mask: the amount must be a positive percentage");
  if (!(thresholdLevels >= 0) || !std::isfinite(thresholdLevels))
    throw std::invalid_argument("Unsharp mask: the threshold must be a positive number of levels");
  CheckScope(src, scope, "Unsharp mask");
  if (&src == &dst) {
    Raster original = src.Clone();
    UnsharpMask(original, dst, amountPercent, radius, thresholdLevels, scope);
    return;
  }
  const int colors = ColorChannels(src, scope);
  const bool weighted = colors < src.channels() && (src.channels() == 2 || src.channels() == 4);
  RecursiveGaussian(src, dst, radius, weighted);
  const float amount = static_cast<float>(amountPercent / 100.0);
  // A difference of exactly the threshold is sharpened.
  const float threshold = static_cast<float>(thresholdLevels * LevelScale(src.depth()));
  ParallelFor(src.height(), 16, [&](int y0, int y1) {
    if (src.depth() == 8)
      Sharpen<uint8_t>(src, dst, colors, amount, threshold, y0, y1);
    else
      Sharpen<uint16_t>(src, dst, colors, amount, threshold, y0, y1);
    if (scope.selection != nullptr) BlendBySelectionRows(src, dst, *scope.selection, y0, y1);
  });
}

}  // namespace tessela::hostapp
