#include <cmath>
#include <stdexcept>

#include "pixel_internal.h"
#include "recursive_gaussian.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

template <typename T>
void Combine(const Raster& src, Raster& dst, int colors, int y0, int y1) {
  const int ch = src.channels();
  const int w = src.width();
  const int32_t maxValue = static_cast<int32_t>(Raster::MaxValue(src.depth()));
  const int32_t mid = src.depth() == 16 ? 16384 : 128;
  for (int y = y0; y < y1; ++y) {
    const T* s = reinterpret_cast<const T*>(src.row(y));
    T* d = reinterpret_cast<T*>(dst.row(y));
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < colors; ++c) {
        int32_t v = int32_t(s[c]) - int32_t(d[c]) + mid;
        d[c] = static_cast<T>(v < 0 ? 0 : (v > maxValue ? maxValue : v));
      }
      for (int c = colors; c < ch; ++c) d[c] = s[c];
      s += ch;
      d += ch;
    }
  }
}

}  // namespace

void HighPass(const Raster& src, Raster& dst, double radius, const PixelScope& scope) {
  if (!(radius > 0) || !std::isfinite(radius))
    throw std::invalid_argument("High pass: the radius must be a positive number");
  CheckScope(src, scope, "High pass");
  if (&src == &dst) {
    Raster original = src.Clone();
    HighPass(original, dst, radius, scope);
    return;
  }
  const int colors = ColorChannels(src, scope);
  // Colours next to transparent pixels are compared with their visible
  // neighbourhood only.
  const bool weighted = colors < src.channels() && (src.channels() == 2 || src.channels() == 4);
  RecursiveGaussian(src, dst, radius, weighted);
  ParallelFor(src.height(), 16, [&](int y0, int y1) {
    if (src.depth() == 8)
      Combine<uint8_t>(src, dst, colors, y0, y1);
    else
      Combine<uint16_t>(src, dst, colors, y0, y1);
    if (scope.selection != nullptr) BlendBySelectionRows(src, dst, *scope.selection, y0, y1);
  });
}

}  // namespace tessela::hostapp
