// Evaluation of a setting's curve at a domain value. Points are taken in stored
// order; curves are written with ascending x, and a curve that is not is evaluated
// as stored rather than sorted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Corvane {

// Piecewise linear: the first y left of the first point, the last y right of the
// last segment that starts at or before x. 0 without points.
double LinearAt(std::span<const double> xs, std::span<const double> ys, double x);

// The same segments, each value rounded half up and truncated toward zero.
int32_t RoundedAt(std::span<const double> xs, std::span<const int32_t> ys, double x);

// Index of the point nearest to x; ties keep the earlier point. Needs one point.
size_t NearestIndex(std::span<const double> xs, double x);

}  // namespace Corvane
