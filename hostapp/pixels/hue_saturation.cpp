#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

struct Hsl {
  double h, s, l;  // hue in 0..6 (sextants), saturation and lightness 0..1
};

Hsl ToHsl(double r, double g, double b) {
  double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  Hsl out{0, 0, (hi + lo) / 2};
  double chroma = hi - lo;
  if (chroma <= 0) return out;
  out.s = chroma / (1 - std::fabs(2 * out.l - 1));
  if (hi == r)
    out.h = std::fmod((g - b) / chroma + 6, 6);
  else if (hi == g)
    out.h = (b - r) / chroma + 2;
  else
    out.h = (r - g) / chroma + 4;
  return out;
}

void FromHsl(const Hsl& c, double rgb[3]) {
  double chroma = (1 - std::fabs(2 * c.l - 1)) * c.s;
  double x = chroma * (1 - std::fabs(std::fmod(c.h, 2) - 1));
  double m = c.l - chroma / 2;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(c.h) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  rgb[0] = r + m;
  rgb[1] = g + m;
  rgb[2] = b + m;
}

// Lightness moves toward black (negative) or white (positive) in proportion.
double AdjustLightness(double l, double amount) {
  return amount < 0 ? l * (1 + amount) : l + (1 - l) * amount;
}

template <typename T>
void Run(const Raster& src, Raster& dst, const PixelScope& scope, int colors,
         const HueSaturationSpec& spec) {
  const double m = Raster::MaxValue(src.depth());
  const double light = spec.lightness / 100.0;
  const double sat = spec.saturation / 100.0;
  if (colors < 3) {
    MapPixels<T>(src, dst, scope, colors, [&](const T* in, int32_t* out) {
      for (int c = 0; c < colors; ++c)
        out[c] = static_cast<int32_t>(std::lround(AdjustLightness(in[c] / m, light) * m));
    });
    return;
  }
  MapPixels<T>(src, dst, scope, colors, [&](const T* in, int32_t* out) {
    Hsl c = ToHsl(in[0] / m, in[1] / m, in[2] / m);
    if (spec.colorize) {
      c.h = spec.hue / 60.0;
      c.s = std::clamp(spec.saturation / 100.0, 0.0, 1.0);
    } else {
      c.h = std::fmod(c.h + spec.hue / 60.0 + 12.0, 6.0);
      c.s = std::clamp(c.s * (1 + sat), 0.0, 1.0);
    }
    c.l = AdjustLightness(c.l, light);
    double rgb[3];
    FromHsl(c, rgb);
    for (int k = 0; k < 3; ++k) out[k] = static_cast<int32_t>(std::lround(std::clamp(rgb[k], 0.0, 1.0) * m));
    for (int k = 3; k < colors; ++k) out[k] = in[k];
  });
}

}  // namespace

void HueSaturation(const Raster& src, Raster& dst, const HueSaturationSpec& spec,
                   const PixelScope& scope) {
  if (spec.colorize ? !(spec.hue >= 0 && spec.hue <= 360 && spec.saturation >= 0 && spec.saturation <= 100)
                    : !(spec.hue >= -180 && spec.hue <= 180 && spec.saturation >= -100 &&
                        spec.saturation <= 100))
    throw std::invalid_argument("Hue/saturation: hue or saturation out of range");
  if (!(spec.lightness >= -100 && spec.lightness <= 100))
    throw std::invalid_argument("Hue/saturation: the lightness must be -100 to 100");
  CheckScope(src, scope, "Hue/saturation");
  MatchGeometry(src, dst, "Hue/saturation");
  const int colors = ColorChannels(src, scope);
  if (src.depth() == 8)
    Run<uint8_t>(src, dst, scope, colors, spec);
  else
    Run<uint16_t>(src, dst, scope, colors, spec);
}

}  // namespace tessela::hostapp
