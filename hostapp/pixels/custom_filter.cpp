#include "custom_filter.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "isa.h"
#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

namespace pixel_detail {
TS_ISA_DECLARE(void, CustomRows,
               (const Raster& src, Raster& dst, const CustomTaps& taps, int y0, int y1))
}

using namespace pixel_detail;

void CustomFilter(const Raster& src, Raster& dst, const CustomKernel& kernel,
                  const PixelScope& scope) {
  if (kernel.scale < 1 || kernel.scale > 9999)
    throw std::invalid_argument("Custom filter: the scale must be 1 to 9999");
  if (kernel.offset < -9999 || kernel.offset > 9999)
    throw std::invalid_argument("Custom filter: the offset must be -9999 to 9999");
  for (int32_t w : kernel.weights)
    if (w < -999 || w > 999)
      throw std::invalid_argument("Custom filter: the weights must be -999 to 999");
  CheckScope(src, scope, "Custom filter");
  if (&src == &dst) {
    Raster original = src.Clone();
    CustomFilter(original, dst, kernel, scope);
    return;
  }
  MatchGeometry(src, dst, "Custom filter");
  CustomTaps taps;
  for (int i = 0; i < 25; ++i) {
    if (kernel.weights[i] == 0) continue;
    taps.weight[taps.count] = kernel.weights[i];
    taps.dy[taps.count] = i / 5 - 2;
    taps.dx[taps.count] = i % 5 - 2;
    ++taps.count;
  }
  taps.scale = kernel.scale;
  taps.offset = static_cast<int32_t>(std::lround(kernel.offset * LevelScale(src.depth())));
  taps.colors = ColorChannels(src, scope);
  ParallelFor(src.height(), 8, [&](int y0, int y1) {
    TS_ISA_CALL(CustomRows, src, dst, taps, y0, y1);
    if (scope.selection != nullptr) BlendBySelectionRows(src, dst, *scope.selection, y0, y1);
  });
}

}  // namespace tessela::hostapp
