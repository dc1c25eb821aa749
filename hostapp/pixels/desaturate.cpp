#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

template <typename T>
void Run(const Raster& src, Raster& dst, const PixelScope& scope, int colors) {
  MapPixels<T>(src, dst, scope, colors, [colors](const T* in, int32_t* out) {
    int32_t lo = in[0], hi = in[0];
    for (int c = 1; c < colors; ++c) {
      lo = in[c] < lo ? in[c] : lo;
      hi = in[c] > hi ? in[c] : hi;
    }
    int32_t grey = (lo + hi + 1) / 2;
    for (int c = 0; c < colors; ++c) out[c] = grey;
  });
}

}  // namespace

void Desaturate(const Raster& src, Raster& dst, const PixelScope& scope) {
  CheckScope(src, scope, "Desaturate");
  MatchGeometry(src, dst, "Desaturate");
  const int colors = ColorChannels(src, scope);
  if (src.depth() == 8)
    Run<uint8_t>(src, dst, scope, colors);
  else
    Run<uint16_t>(src, dst, scope, colors);
}

}  // namespace tessela::hostapp
