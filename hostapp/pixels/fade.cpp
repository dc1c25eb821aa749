#include <cmath>
#include <stdexcept>

#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

template <typename T>
void FadeRows(const Raster& before, const Raster& filtered, Raster& out, double opacity,
              BlendFunction blend, int colours, const Raster* sel, int y0, int y1) {
  const int ch = before.channels();
  const int w = before.width();
  const double m = Raster::MaxValue(before.depth());
  const uint32_t full = SelectionFull(sel);
  // Normal mode at a fixed opacity is a rounded integer blend, the same one the
  // selection uses, so 0 % and 100 % give back either state exactly.
  const uint32_t opacityScale = 1u << 16;
  const uint32_t k = static_cast<uint32_t>(std::lround(opacity * opacityScale));
  for (int y = y0; y < y1; ++y) {
    const T* b = reinterpret_cast<const T*>(before.row(y));
    const T* f = reinterpret_cast<const T*>(filtered.row(y));
    T* o = reinterpret_cast<T*>(out.row(y));
    for (int x = 0; x < w; ++x, b += ch, f += ch, o += ch) {
      uint32_t s = SelectionAt(sel, x, y);
      for (int c = 0; c < ch; ++c) {
        int64_t target;
        if (blend != nullptr && c < colours) {
          double v = blend(b[c] / m, f[c] / m);
          v = v < 0 ? 0 : (v > 1 ? 1 : v);
          target = std::llround(v * m);
        } else {
          target = f[c];
        }
        int64_t v = BlendSample(b[c], target, k, opacityScale);
        o[c] = static_cast<T>(BlendSample(b[c], v, s, full));
      }
    }
  }
}

}  // namespace

void Fade(const Raster& before, const Raster& filtered, Raster& out, double opacity,
          BlendFunction blend, const PixelScope& scope) {
  if (!(opacity >= 0 && opacity <= 1)) throw std::invalid_argument("Fade: the opacity must be 0 to 100 %");
  if (before.width() != filtered.width() || before.height() != filtered.height() ||
      before.channels() != filtered.channels() || before.depth() != filtered.depth())
    throw std::invalid_argument("Fade: the image changed size or mode since the last filter");
  CheckScope(before, scope, "Fade");
  if (&out != &before && &out != &filtered) MatchGeometry(before, out, "Fade");
  const int colours = ColourChannels(before, scope);
  ParallelFor(before.height(), 32, [&](int y0, int y1) {
    if (before.depth() == 8)
      FadeRows<uint8_t>(before, filtered, out, opacity, blend, colours, scope.selection, y0, y1);
    else
      FadeRows<uint16_t>(before, filtered, out, opacity, blend, colours, scope.selection, y0, y1);
  });
}

}  // namespace tessela::hostapp
