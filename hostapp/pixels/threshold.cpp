#include <cmath>
#include <stdexcept>

#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

template <typename T>
void Run(const Raster& src, Raster& dst, const PixelScope& scope, int colors, double level) {
  const double m = Raster::MaxValue(src.depth());
  const double cut = level / 255.0 * m;
  MapPixels<T>(src, dst, scope, colors, [&](const T* in, int32_t* out) {
    const double luminance = colors >= 3 ? 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2] : in[0];
    const int32_t v = luminance >= cut ? static_cast<int32_t>(m) : 0;
    for (int c = 0; c < colors; ++c) out[c] = v;
  });
}

}  // namespace

void Threshold(const Raster& src, Raster& dst, double level, const PixelScope& scope) {
  if (!(level >= 1 && level <= 255)) throw std::invalid_argument("Threshold: the level must be 1 to 255");
  CheckScope(src, scope, "Threshold");
  MatchGeometry(src, dst, "Threshold");
  const int colors = ColorChannels(src, scope);
  if (src.depth() == 8)
    Run<uint8_t>(src, dst, scope, colors, level);
  else
    Run<uint16_t>(src, dst, scope, colors, level);
}

}  // namespace tessela::hostapp
