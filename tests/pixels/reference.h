// Independent, slow reference computations for the pixel operation tests: plain
// double-precision loops written from the operations' definitions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/pixel_ops.h"
#include "tessela/hostapp/raster.h"

namespace tessela::test {

using hostapp::Raster;

// An image as doubles, channel-interleaved, in the raster's own scale.
struct Plane {
  int width = 0, height = 0, channels = 0;
  std::vector<double> v;
  double& at(int x, int y, int c) { return v[(static_cast<size_t>(y) * width + x) * channels + c]; }
  double at(int x, int y, int c) const {
    return v[(static_cast<size_t>(y) * width + x) * channels + c];
  }
  // With the border repeated outside.
  double clamped(int x, int y, int c) const {
    return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), c);
  }
};

inline Plane ToPlane(const Raster& r) {
  Plane p{r.width(), r.height(), r.channels(), {}};
  p.v.resize(static_cast<size_t>(r.width()) * r.height() * r.channels());
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x)
      for (int c = 0; c < r.channels(); ++c) p.at(x, y, c) = r.at(x, y, c);
  return p;
}

// The instruction-set variants this processor runs, narrowest first.
inline std::vector<hostapp::InstructionSet> AvailableInstructionSets() {
  using hostapp::InstructionSet;
  hostapp::LimitInstructionSet(InstructionSet::Avx512);
  std::vector<InstructionSet> sets;
  for (InstructionSet s : {InstructionSet::Baseline, InstructionSet::Avx2, InstructionSet::Avx512})
    if (static_cast<int>(s) <= static_cast<int>(hostapp::ActiveInstructionSet())) sets.push_back(s);
  return sets;
}

inline double Max(int depth) { return Raster::MaxValue(depth); }

// Random pixels with some structure (smooth ramps plus noise plus hard edges), so
// that blurs and sharpening have something to work on.
inline Raster RandomRaster(int w, int h, int channels, int depth, unsigned seed) {
  Raster r(w, h, channels, depth);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.25, 0.25);
  const double m = Max(depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        double base = 0.5 + 0.3 * std::sin(0.3 * x + 0.7 * c) * std::cos(0.2 * y - c);
        if ((x / 7 + y / 5 + c) % 3 == 0) base = 1.0 - base;
        double v = std::clamp(base + noise(rng), 0.0, 1.0);
        r.set(x, y, c, static_cast<uint32_t>(std::lround(v * m)));
      }
  return r;
}

// A selection with a hard inside, a hard outside and a soft band in between.
inline Raster SoftSelection(int w, int h, int depth) {
  Raster s(w, h, 1, depth);
  const double m = Max(depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double t = std::clamp((x - w * 0.3) / (w * 0.3), 0.0, 1.0);
      if (y < h / 4) t = 0;
      s.set(x, y, 0, static_cast<uint32_t>(std::lround(t * m)));
    }
  return s;
}

inline std::vector<double> SampledGaussian(double sigma) {
  int reach = static_cast<int>(std::ceil(sigma * 8)) + 1;
  std::vector<double> k(2 * reach + 1);
  double sum = 0;
  for (int i = -reach; i <= reach; ++i) sum += k[i + reach] = std::exp(-0.5 * i * i / (sigma * sigma));
  for (double& w : k) w /= sum;
  return k;
}

// Separable convolution with the border repeated, one channel at a time.
inline Plane ConvolveSeparable(const Plane& in, const std::vector<double>& k) {
  const int reach = static_cast<int>(k.size() / 2);
  Plane tmp = in, out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < in.channels; ++c) {
        double s = 0;
        for (int i = -reach; i <= reach; ++i) s += k[i + reach] * in.clamped(x + i, y, c);
        tmp.at(x, y, c) = s;
      }
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < in.channels; ++c) {
        double s = 0;
        for (int i = -reach; i <= reach; ++i) s += k[i + reach] * tmp.clamped(x, y + i, c);
        out.at(x, y, c) = s;
      }
  return out;
}

// Largest |raster - expected| over the given channels (all when empty).
inline double MaxDifference(const Raster& r, const Plane& expected, std::vector<int> channels = {}) {
  if (channels.empty())
    for (int c = 0; c < r.channels(); ++c) channels.push_back(c);
  double worst = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x)
      for (int c : channels) worst = std::max(worst, std::abs(r.at(x, y, c) - expected.at(x, y, c)));
  return worst;
}

// expected clamped to the raster's range and blended with the original by the
// selection's weight.
inline Plane ClampAndSelect(const Plane& filtered, const Raster& original, const Raster* selection) {
  Plane out = filtered;
  const double m = Max(original.depth());
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < out.channels; ++c) {
        double v = std::clamp(out.at(x, y, c), 0.0, m);
        if (selection) {
          double w = selection->at(x, y, 0) / Max(selection->depth());
          v = original.at(x, y, c) + (v - original.at(x, y, c)) * w;
        }
        out.at(x, y, c) = v;
      }
  return out;
}

// The Catmull-Rom cubic (a = -0.5).
inline double CatmullRom(double x) {
  x = std::abs(x);
  if (x < 1) return 1 - 2.5 * x * x + 1.5 * x * x * x;
  if (x < 2) return 2 - 4 * x + 2.5 * x * x - 0.5 * x * x * x;
  return 0;
}

// Reduction to w x h with the cubic stretched by the scale factor on each reducing
// axis (not on an enlarging one), border repeated: each target pixel the normalised
// two-dimensional weighted sum of the source pixels around its centre. With
// transparency the colours are weighted by their opacity; unrounded, unclipped
// colours, transparency clipped to the scale.
inline Plane CubicReduction(const Plane& in, int w, int h, double maxValue, bool transparency) {
  struct Tap {
    int at;
    double weight;
  };
  auto taps = [](int size, int target, int o) {
    const double scale = static_cast<double>(size) / target, widen = std::max(scale, 1.0);
    const double centre = (o + 0.5) * scale - 0.5;
    std::vector<Tap> t;
    double sum = 0;
    for (int i = static_cast<int>(centre - 3 * widen); i <= static_cast<int>(centre + 3 * widen) + 1; ++i) {
      const double k = CatmullRom((i - centre) / widen);
      if (k == 0) continue;
      t.push_back({std::clamp(i, 0, size - 1), k});
      sum += k;
    }
    for (Tap& tap : t) tap.weight /= sum;
    return t;
  };
  const int colours = transparency ? in.channels - 1 : in.channels;
  Plane out{w, h, in.channels, std::vector<double>(static_cast<size_t>(w) * h * in.channels)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::vector<double> sums(in.channels, 0.0);
      for (const Tap& ty : taps(in.height, h, y))
        for (const Tap& tx : taps(in.width, w, x)) {
          const double k = ty.weight * tx.weight;
          const double opacity = transparency ? in.at(tx.at, ty.at, colours) / maxValue : 1.0;
          for (int c = 0; c < colours; ++c) sums[c] += k * opacity * in.at(tx.at, ty.at, c);
          if (transparency) sums[colours] += k * in.at(tx.at, ty.at, colours);
        }
      if (transparency) {
        const double a = std::clamp(sums[colours], 0.0, maxValue);
        for (int c = 0; c < colours; ++c) sums[c] = a > 0 ? sums[c] * maxValue / a : 0.0;
        sums[colours] = a;
      }
      for (int c = 0; c < in.channels; ++c) out.at(x, y, c) = sums[c];
    }
  return out;
}

// Luma with the weights 0.299, 0.587, 0.114 in 15-bit fixed point, rounded halves up.
inline uint32_t Luma(uint32_t r, uint32_t g, uint32_t b) { return (9798 * r + 19235 * g + 3735 * b + 16384) >> 15; }

// Hue/saturation through HSL in doubles, sextant by sextant: unrounded colours
// (transparency and any further channels as they were).
inline Plane HueSaturationReference(const Plane& in, const hostapp::HueSaturationSpec& spec, double maxValue,
                                    int colours) {
  Plane out = in;
  const double light = spec.lightness / 100;
  auto lighten = [&](double l) { return light < 0 ? l * (1 + light) : l + (1 - l) * light; };
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      if (colours < 3) {
        for (int c = 0; c < colours; ++c) out.at(x, y, c) = lighten(in.at(x, y, c) / maxValue) * maxValue;
        continue;
      }
      const double r = in.at(x, y, 0) / maxValue, g = in.at(x, y, 1) / maxValue, b = in.at(x, y, 2) / maxValue;
      const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), chroma = hi - lo;
      double l = (hi + lo) / 2, s = 0, degrees = 0;
      if (chroma > 0) {
        s = chroma / (1 - std::abs(2 * l - 1));
        if (hi == r)
          degrees = 60 * (g - b) / chroma;
        else if (hi == g)
          degrees = 60 * ((b - r) / chroma + 2);
        else
          degrees = 60 * ((r - g) / chroma + 4);
        if (degrees < 0) degrees += 360;
      }
      if (spec.colorize) {
        degrees = spec.hue;
        s = spec.saturation / 100;
      } else {
        degrees = std::fmod(degrees + spec.hue + 360, 360);
        s = std::clamp(s * (1 + spec.saturation / 100), 0.0, 1.0);
      }
      l = lighten(l);
      const double c2 = (1 - std::abs(2 * l - 1)) * s, sextant = std::fmod(degrees / 60, 6);
      const double second = c2 * (1 - std::abs(std::fmod(sextant, 2) - 1)), m = l - c2 / 2;
      double rgb[3] = {0, 0, 0};
      switch (static_cast<int>(sextant)) {
        case 0: rgb[0] = c2, rgb[1] = second; break;
        case 1: rgb[0] = second, rgb[1] = c2; break;
        case 2: rgb[1] = c2, rgb[2] = second; break;
        case 3: rgb[1] = second, rgb[2] = c2; break;
        case 4: rgb[0] = second, rgb[2] = c2; break;
        default: rgb[0] = c2, rgb[2] = second; break;
      }
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = (rgb[c] + m) * maxValue;
    }
  return out;
}

// --- Blend modes and compositing, in doubles on the 0..1 scale ----------------------

// B(b, s) of one channel of a mode that works channel by channel.
inline double BlendModeChannel(hostapp::BlendMode mode, double b, double s) {
  using M = hostapp::BlendMode;
  auto burn = [](double b, double s) { return b >= 1 ? 1.0 : (s <= 0 ? 0.0 : 1 - std::min(1.0, (1 - b) / s)); };
  auto dodge = [](double b, double s) { return b <= 0 ? 0.0 : (s >= 1 ? 1.0 : std::min(1.0, b / (1 - s))); };
  auto hard = [](double b, double s) { return s <= 0.5 ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s); };
  switch (mode) {
    case M::Darken: return std::min(b, s);
    case M::Multiply: return b * s;
    case M::ColorBurn: return burn(b, s);
    case M::LinearBurn: return std::max(0.0, b + s - 1);
    case M::Lighten: return std::max(b, s);
    case M::Screen: return 1 - (1 - b) * (1 - s);
    case M::ColorDodge: return dodge(b, s);
    case M::LinearDodge: return std::min(1.0, b + s);
    case M::Overlay: return hard(s, b);
    case M::SoftLight:
      return s <= 0.5 ? 2 * b * s + b * b * (1 - 2 * s) : 2 * b * (1 - s) + std::sqrt(b) * (2 * s - 1);
    case M::HardLight: return hard(b, s);
    case M::VividLight: return s <= 0.5 ? burn(b, 2 * s) : dodge(b, 2 * s - 1);
    case M::LinearLight: return std::clamp(b + 2 * s - 1, 0.0, 1.0);
    case M::PinLight: return s <= 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
    case M::HardMix: return b + s >= 1 ? 1.0 : 0.0;
    case M::Difference: return std::abs(b - s);
    case M::Exclusion: return b + s - 2 * b * s;
    case M::Subtract: return std::max(0.0, b - s);
    case M::Divide: return s <= 0 ? (b <= 0 ? 0.0 : 1.0) : std::min(1.0, b / s);
    default: return s;
  }
}

// The non-separable modes' luminosity, clipping and saturation (textbook forms).
inline double BlendLum(const double* c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
inline void BlendClip(double* c) {
  const double l = BlendLum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  if (n < 0 && l - n > 1e-9)
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * l / (l - n);
  if (x > 1 && x - l > 1e-9)
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
  for (int i = 0; i < 3; ++i) c[i] = std::clamp(c[i], 0.0, 1.0);
}
inline void BlendSetLum(double* c, double l) {
  const double d = l - BlendLum(c);
  for (int i = 0; i < 3; ++i) c[i] += d;
  BlendClip(c);
}
inline double BlendSat(const double* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
inline void BlendSetSat(double* c, double s) {
  int hi = 0, lo = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[hi]) hi = i;
    if (c[i] < c[lo]) lo = i;
  }
  if (c[hi] <= c[lo]) {
    c[0] = c[1] = c[2] = 0;
    return;
  }
  const int mid = 3 - hi - lo;
  c[mid] = (c[mid] - c[lo]) * s / (c[hi] - c[lo]);
  c[hi] = s;
  c[lo] = 0;
}

// B(b, s) of a whole pixel of cc colours (0..1), written into m.
inline void BlendModePixel(hostapp::BlendMode mode, const double* b, const double* s, double* m, int cc) {
  using M = hostapp::BlendMode;
  if (mode == M::DarkerColor || mode == M::LighterColor) {
    double sb = 0, ss = 0;
    for (int c = 0; c < cc; ++c) sb += b[c], ss += s[c];
    // Sums of levels that tie must tie here too, whatever the scale's rounding.
    const double margin = 1e-9;
    const bool source = mode == M::DarkerColor ? ss < sb - margin : ss > sb + margin;
    for (int c = 0; c < cc; ++c) m[c] = source ? s[c] : b[c];
    return;
  }
  if (mode == M::Hue || mode == M::Saturation || mode == M::Color || mode == M::Luminosity) {
    if (cc != 3) {
      for (int c = 0; c < cc; ++c) m[c] = mode == M::Luminosity ? s[c] : b[c];
      return;
    }
    const double* start = mode == M::Hue || mode == M::Color ? s : b;
    for (int c = 0; c < 3; ++c) m[c] = start[c];
    if (mode == M::Hue) BlendSetSat(m, BlendSat(b));
    if (mode == M::Saturation) BlendSetSat(m, BlendSat(s));
    BlendSetLum(m, BlendLum(mode == M::Luminosity ? s : b));
    return;
  }
  for (int c = 0; c < cc; ++c) m[c] = BlendModeChannel(mode, b[c], s[c]);
}

// One source pixel (colours s, weight w: its transparency x opacity x mask) laid
// over a backdrop pixel (colours b, transparency ab), all 0..1: the colours and
// the transparency of the result, unrounded.
inline void BlendOver(hostapp::BlendMode mode, const double* b, double ab, const double* s, double w, int cc,
                      double* out, double& aOut) {
  for (int c = 0; c < cc; ++c) out[c] = b[c];
  aOut = ab;
  if (w <= 0) return;
  double m[4];
  BlendModePixel(mode, b, s, m, cc);
  aOut = w + ab * (1 - w);
  for (int c = 0; c < cc; ++c) {
    // Where the backdrop is partly transparent the source shows partly as it is.
    const double source = (1 - ab) * s[c] + ab * m[c];
    out[c] = std::clamp((w * source + (1 - w) * ab * b[c]) / aOut, 0.0, 1.0);
  }
}

}  // namespace tessela::test
