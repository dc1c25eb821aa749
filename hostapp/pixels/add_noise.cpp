// Noise from a hash of the pixel's place and channel rather than a random stream:
// the same image gets the same noise whatever the threads, so actions replay to the
// same pixels.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

uint64_t Mix(uint64_t v) {
  v ^= v >> 30, v *= 0xbf58476d1ce4e5b9ull;
  v ^= v >> 27, v *= 0x94d049bb133111ebull;
  return v ^ (v >> 31);
}

// A number in (0, 1) for pixel (x, y), channel c and draw n.
double Uniform01(uint32_t seed, int x, int y, int c, int n) {
  const uint64_t key = (uint64_t(seed) << 32) ^ (uint64_t(uint32_t(y)) << 16) ^ uint64_t(uint32_t(x)) * 0x9E3779B97F4A7C15ull;
  const uint64_t h = Mix(key ^ Mix(uint64_t(c) * 4 + n + 1));
  return (double(h >> 11) + 0.5) / 9007199254740992.0;
}

}  // namespace

double NoiseSample(const NoiseSpec& spec, int x, int y, int channel) {
  const int c = spec.monochromatic ? 0 : channel;
  const double u = Uniform01(spec.seed, x, y, c, 0);
  if (!spec.gaussian) return 2 * u - 1;
  // Box-Muller: a normal deviate from two uniform ones.
  return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * Uniform01(spec.seed, x, y, c, 1)) / 2;
}

void AddNoise(const Raster& src, Raster& dst, const NoiseSpec& spec, const PixelScope& scope) {
  if (!(spec.amount > 0 && spec.amount <= 400))
    throw std::invalid_argument("Add noise: the amount must lie above 0 and up to 400 percent");
  CheckScope(src, scope, "Add noise");
  if (&src != &dst) MatchGeometry(src, dst, "Add noise");
  const int colors = ColorChannels(src, scope), ch = src.channels();
  const double maxValue = Raster::MaxValue(src.depth());
  const double scale = spec.amount / 100 * maxValue;
  const uint32_t full = SelectionFull(scope.selection);
  auto rows = [&](auto zero) {
    using T = decltype(zero);
    ParallelFor(src.height(), 16, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        // src and dst may be one raster: each sample is read before it is written.
        const T* s = reinterpret_cast<const T*>(src.row(y));
        T* d = reinterpret_cast<T*>(dst.row(y));
        for (int x = 0; x < src.width(); ++x, s += ch, d += ch) {
          const uint32_t k = SelectionAt(scope.selection, x, y);
          for (int c = 0; c < ch; ++c) {
            const int64_t original = s[c];
            if (c >= colors) {
              d[c] = static_cast<T>(original);
              continue;
            }
            const double noisy = std::clamp(std::round(original + scale * NoiseSample(spec, x, y, c)), 0.0, maxValue);
            d[c] = static_cast<T>(BlendSample(original, static_cast<int64_t>(noisy), k, full));
          }
        }
      }
    });
  };
  if (src.depth() == 16)
    rows(uint16_t{});
  else
    rows(uint8_t{});
}

}  // namespace tessela::hostapp
