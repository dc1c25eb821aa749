#include <cmath>
#include <stdexcept>

#include "pixel_internal.h"
#include "recursive_gaussian.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

template <typename T>
void Sharpen(const Raster& src, Raster& dst, int colours, float amount, float threshold, int y0,
             int y1) {
  const int ch = src.channels();
  const int w = src.width();
  const float maxValue = static_cast<float>(Raster::MaxValue(src.depth()));
  for (int y = y0; y < y1; ++y) {
    const T* s = reinterpret_cast<const T*>(src.row(y));
    T* d = reinterpret_cast<T*>(dst.row(y));
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < colours; ++c) {
        float detail = float(s[c]) - float(d[c]);
        float v = std::fabs(detail) >= threshold ? float(s[c]) + amount * detail : float(s[c]);
        v = v < 0 ? 0 : (v > maxValue ? maxValue : v);
        d[c] = static_cast<T>(v + 0.5f);
      }
      for (int c = colours; c < ch; ++c) d[c] = s[c];
      s += ch;
      d += ch;
    }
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
  const int colours = ColourChannels(src, scope);
  const bool weighted = colours < src.channels() && (src.channels() == 2 || src.channels() == 4);
  RecursiveGaussian(src, dst, radius, weighted);
  const float amount = static_cast<float>(amountPercent / 100.0);
  // A difference of exactly the threshold is sharpened.
  const float threshold = static_cast<float>(thresholdLevels * LevelScale(src.depth()));
  ParallelFor(src.height(), 16, [&](int y0, int y1) {
    if (src.depth() == 8)
      Sharpen<uint8_t>(src, dst, colours, amount, threshold, y0, y1);
    else
      Sharpen<uint16_t>(src, dst, colours, amount, threshold, y0, y1);
    if (scope.selection != nullptr) BlendBySelectionRows(src, dst, *scope.selection, y0, y1);
  });
}

}  // namespace tessela::hostapp
