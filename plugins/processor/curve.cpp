#include "curve.h"

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

// The segment [i-1, i] that holds x: the first i >= 1 with x < xs[i]. 0 when x
// lies left of the first point, n when no segment holds it.
size_t Segment(std::span<const double> xs, double x) {
  if (x < xs[0]) return 0;
  for (size_t i = 1; i < xs.size(); ++i)
    if (x < xs[i]) return i;
  return xs.size();
}

template <typename Y>
double Interpolate(std::span<const double> xs, std::span<const Y> ys, size_t i, double x) {
  const double y0 = static_cast<double>(ys[i - 1]);
  const double y1 = static_cast<double>(ys[i]);
  return y0 + (y1 - y0) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
}

}  // namespace

double LinearAt(std::span<const double> xs, std::span<const double> ys, double x) {
  const size_t n = xs.size() < ys.size() ? xs.size() : ys.size();
  if (n == 0) return 0.0;
  xs = xs.first(n);
  const size_t i = Segment(xs, x);
  if (i == 0) return ys[0];
  if (i == n) return ys[n - 1];
  return Interpolate(xs, ys, i, x);
}

int32_t RoundedAt(std::span<const double> xs, std::span<const int32_t> ys, double x) {
  const size_t n = xs.size() < ys.size() ? xs.size() : ys.size();
  if (n == 0) return 0;
  xs = xs.first(n);
  const size_t i = Segment(xs, x);
  if (i == 0) return ys[0];
  if (i == n) return ys[n - 1];
  const double value = std::trunc(Interpolate(xs, ys, i, x) + 0.5);
  // Between two 32-bit values the result stays in range; the clamp only guards
  // against a non-finite domain value.
  if (!(value >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(value <= std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

size_t NearestIndex(std::span<const double> xs, double x) {
  size_t best = 0;
  double bestDistance = std::fabs(x - xs[0]);
  for (size_t i = 1; i < xs.size(); ++i) {
    const double distance = std::fabs(x - xs[i]);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace Corvane
