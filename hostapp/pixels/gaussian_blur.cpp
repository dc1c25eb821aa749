#include <cmath>
#include <stdexcept>

#include "pixel_internal.h"
#include "recursive_gaussian.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

void GaussianBlur(const Raster& src, Raster& dst, double radius, const PixelScope& scope) {
  if (!(radius > 0) || !std::isfinite(radius))
    throw std::invalid_argument("Gaussian blur: the radius must be a positive number");
  CheckScope(src, scope, "Gaussian blur");
  if (&src == &dst) {
    Raster original = src.Clone();
    GaussianBlur(original, dst, radius, scope);
    return;
  }
  const bool weighted = scope.transparency && (src.channels() == 2 || src.channels() == 4);
  RecursiveGaussian(src, dst, radius, weighted);
  if (scope.selection != nullptr) BlendBySelection(src, dst, *scope.selection);
}

}  // namespace tessela::hostapp
