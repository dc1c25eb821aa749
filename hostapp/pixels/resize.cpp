#include <opencv2/imgproc.hpp>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "isa.h"
#include "opencv_view.h"
#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace pixel_detail {
TS_ISA_DECLARE(void, AddWeightedRun, (const uint8_t* src, float weight, float* acc, size_t n))
TS_ISA_DECLARE(void, AddWeightedRun, (const uint16_t* src, float weight, float* acc, size_t n))
}

namespace {

constexpr int kMaxChannels = 8;
// Room after a row of sums for the widest vector the row kernels write whole.
constexpr size_t kColumnSlack = 16;

int CvInterpolation(Resampling method, bool shrinking) {
  switch (method) {
    case Resampling::Nearest: return cv::INTER_NEAREST;
    case Resampling::Bilinear: return shrinking ? cv::INTER_AREA : cv::INTER_LINEAR;
    case Resampling::Bicubic: return cv::INTER_CUBIC;
    case Resampling::Area: return cv::INTER_AREA;
  }
  return cv::INTER_LINEAR;
}

// Catmull-Rom (a = -0.5): the cubic vips and Pillow reduce with.
double Cubic(double x) {
  x = std::abs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

// For every target position along one axis, the source positions it draws on
// (the border repeated beyond the edges) and their weights, which sum to 1.
struct Taps {
  int count = 0;               // per target position
  std::vector<int> index;      // count per target position
  std::vector<float> weight;   // count per target position
};

// The cubic stretched by the scale factor on a reducing axis, so that each target
// pixel gathers every source pixel it covers; unstretched on an enlarging one.
Taps CubicTaps(int in, int out) {
  const double scale = static_cast<double>(in) / out;
  const double widen = std::max(scale, 1.0);
  const double reach = 2 * widen;
  Taps t;
  t.count = static_cast<int>(std::ceil(2 * reach)) + 1;
  t.index.resize(static_cast<size_t>(out) * t.count);
  t.weight.resize(t.index.size());
  std::vector<double> w(t.count);
  for (int o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * scale - 0.5;
    const int first = static_cast<int>(std::floor(centre - reach)) + 1;
    double sum = 0;
    for (int k = 0; k < t.count; ++k) sum += w[k] = Cubic((first + k - centre) / widen);
    for (int k = 0; k < t.count; ++k) {
      const size_t at = static_cast<size_t>(o) * t.count + k;
      t.index[at] = std::clamp(first + k, 0, in - 1);
      t.weight[at] = static_cast<float>(w[k] / sum);
    }
  }
  return t;
}

// Adds weight * source row y to column (one sample per source sample); with
// transparency the colours enter weighted by their opacity.
template <typename T>
void AddRow(const T* s, int width, int channels, bool transparency, float weight, float maxValue,
            float* column) {
  const size_t n = static_cast<size_t>(width) * channels;
  if (!transparency) {
    TS_ISA_CALL(AddWeightedRun, s, weight, column, n);
    return;
  }
  const int colors = channels - 1;
  const float perLevel = weight / maxValue;
  for (int x = 0; x < width; ++x, s += channels, column += channels) {
    const float a = s[colors];
    const float wa = perLevel * a;
    for (int c = 0; c < colors; ++c) column[c] += wa * s[c];
    column[colors] += weight * a;
  }
}

// One target pixel from the filtered sums: colours back from premultiplied when
// there is transparency, rounded and clipped to the scale.
template <typename T>
void StorePixel(float* sums, int channels, bool transparency, float maxValue, T* d) {
  if (transparency) {
    const int colors = channels - 1;
    const float a = std::clamp(sums[colors], 0.0f, maxValue);
    const float unweigh = a > 1e-6f * maxValue ? maxValue / a : 0.0f;
    for (int c = 0; c < colors; ++c) sums[c] *= unweigh;
    sums[colors] = a;
  }
  for (int c = 0; c < channels; ++c) d[c] = static_cast<T>(std::clamp(sums[c], 0.0f, maxValue) + 0.5f);
}

// The horizontal taps over one row of sums: CH channels (or `channels` when fewer).
template <typename T, int CH>
void ReduceRow(const float* column, const Taps& tx, int width, bool transparency, float maxValue, T* d,
               int channels = CH) {
  for (int x = 0; x < width; ++x, d += channels) {
    float sums[kMaxChannels] = {};
    const int* index = &tx.index[static_cast<size_t>(x) * tx.count];
    const float* weight = &tx.weight[static_cast<size_t>(x) * tx.count];
    for (int k = 0; k < tx.count; ++k) {
      const float* p = column + static_cast<size_t>(index[k]) * channels;
      for (int c = 0; c < CH && c < channels; ++c) sums[c] += weight[k] * p[c];
    }
    StorePixel(sums, channels, transparency, maxValue, d);
  }
}

// The same for three or four channels, a pixel's samples in one vector of four:
// each lane adds its taps in the order the loop above does, so the sums are the
// same to the last bit. With three channels the fourth lane reads the next
// pixel's first sample (the slack after the row at the end) and is dropped.
template <typename T, int CH>
void ReducePixels(const float* column, const Taps& tx, int width, bool transparency, float maxValue, T* d) {
  static_assert(CH == 3 || CH == 4);
  for (int x = 0; x < width; ++x, d += CH) {
    const int* index = &tx.index[static_cast<size_t>(x) * tx.count];
    const float* weight = &tx.weight[static_cast<size_t>(x) * tx.count];
    __m128 acc = _mm_setzero_ps();
    for (int k = 0; k < tx.count; ++k)
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(weight[k]), _mm_loadu_ps(column + static_cast<size_t>(index[k]) * CH)));
    float sums[kMaxChannels];
    _mm_storeu_ps(sums, acc);
    StorePixel(sums, CH, transparency, maxValue, d);
  }
}

// Separable: per target row, the vertical taps gather a full-width row of sums,
// which the horizontal taps reduce to the target row.
template <typename T>
void ResampleCubic(const Raster& src, Raster& dst, bool transparency) {
  const int ch = src.channels(), sw = src.width(), dw = dst.width();
  const Taps tx = CubicTaps(src.width(), dw), ty = CubicTaps(src.height(), dst.height());
  const float maxValue = static_cast<float>(Raster::MaxValue(src.depth()));
  ParallelFor(dst.height(), 8, [&](int y0, int y1) {
    float* column = ScratchFloats(static_cast<size_t>(sw) * ch + kColumnSlack);
    std::fill(column + static_cast<size_t>(sw) * ch, column + static_cast<size_t>(sw) * ch + kColumnSlack, 0.0f);
    for (int y = y0; y < y1; ++y) {
      std::fill(column, column + static_cast<size_t>(sw) * ch, 0.0f);
      for (int k = 0; k < ty.count; ++k) {
        const size_t at = static_cast<size_t>(y) * ty.count + k;
        if (ty.weight[at] == 0.0f) continue;
        AddRow(reinterpret_cast<const T*>(src.row(ty.index[at])), sw, ch, transparency, ty.weight[at],
               maxValue, column);
      }
      T* d = reinterpret_cast<T*>(dst.row(y));
      switch (ch) {
        case 1: ReduceRow<T, 1>(column, tx, dw, transparency, maxValue, d); break;
        case 2: ReduceRow<T, 2>(column, tx, dw, transparency, maxValue, d); break;
        case 3: ReducePixels<T, 3>(column, tx, dw, transparency, maxValue, d); break;
        case 4: ReducePixels<T, 4>(column, tx, dw, transparency, maxValue, d); break;
        default: ReduceRow<T, kMaxChannels>(column, tx, dw, transparency, maxValue, d, ch); break;
      }
    }
  });
}

// OpenCV's resampling of colours weighted by their opacity, in floats of 0..1.
void ResizePremultiplied(const Raster& src, Raster& dst, int interpolation) {
  const int ch = src.channels(), colors = ch - 1;
  const double maxValue = Raster::MaxValue(src.depth());
  cv::Mat in;
  CvView(src).convertTo(in, CV_MAKETYPE(CV_32F, ch), 1.0 / maxValue);
  ParallelFor(in.rows, 32, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      float* p = in.ptr<float>(y);
      for (int x = 0; x < in.cols; ++x, p += ch)
        for (int c = 0; c < colors; ++c) p[c] *= p[colors];
    }
  });
  cv::Mat out;
  cv::resize(in, out, cv::Size(dst.width(), dst.height()), 0, 0, interpolation);
  ParallelFor(out.rows, 32, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      float* p = out.ptr<float>(y);
      for (int x = 0; x < out.cols; ++x, p += ch) {
        const float a = std::clamp(p[colors], 0.0f, 1.0f);
        for (int c = 0; c < colors; ++c) p[c] = a > 1e-6f ? std::clamp(p[c] / a, 0.0f, 1.0f) : 0.0f;
        p[colors] = a;
      }
    }
  });
  cv::Mat target = CvView(dst);
  out.convertTo(target, target.type(), maxValue);
  if (target.data != dst.data()) throw std::logic_error("Resize: the target was reallocated");
}

}  // namespace

void Resize(const Raster& src, Raster& dst, Resampling method, bool transparency) {
  if (src.empty() || dst.empty()) throw std::invalid_argument("Resize: an image is empty");
  if (dst.channels() != src.channels() || dst.depth() != src.depth())
    throw std::invalid_argument("Resize: the target must have the source's channels and depth");
  if (&src == &dst) throw std::invalid_argument("Resize: source and target must differ");
  if (transparency && src.channels() < 2)
    throw std::invalid_argument("Resize: an image with transparency needs a colour channel besides it");
  const bool shrinking = dst.width() < src.width() || dst.height() < src.height();
  if (method == Resampling::Bicubic && shrinking) {
    if (src.depth() == 16)
      ResampleCubic<uint16_t>(src, dst, transparency);
    else
      ResampleCubic<uint8_t>(src, dst, transparency);
    return;
  }
  const int interpolation = CvInterpolation(method, shrinking);
  if (transparency && method != Resampling::Nearest) {
    ResizePremultiplied(src, dst, interpolation);
    return;
  }
  cv::Mat out = CvView(dst);
  cv::resize(CvView(src), out, out.size(), 0, 0, interpolation);
  if (out.data != dst.data()) throw std::logic_error("Resize: the target was reallocated");
  // Cubic overshoot may pass the top of the 16-bit scale.
  if (src.depth() == 16 && interpolation == cv::INTER_CUBIC)
    cv::min(out, cv::Scalar::all(Raster::MaxValue(16)), out);
}

}  // namespace tessela::hostapp
