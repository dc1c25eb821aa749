#include <mutex>
#include <stdexcept>

#include "pixel_internal.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using namespace pixel_detail;

namespace {

template <typename T>
void CountRows(const Raster& src, int channel, const Raster* sel, int y0, int y1, uint32_t* counts,
               size_t bins) {
  const int ch = src.channels();
  const int w = src.width();
  const uint32_t half = sel ? (Raster::MaxValue(sel->depth()) + 1) / 2 : 0;
  // Four interleaved count arrays keep runs of equal values from waiting on each other.
  uint32_t* part[4] = {counts, counts + bins, counts + 2 * bins, counts + 3 * bins};
  for (int y = y0; y < y1; ++y) {
    const T* s = reinterpret_cast<const T*>(src.row(y)) + channel;
    int x = 0;
    if (sel == nullptr) {
      for (; x + 4 <= w; x += 4) {
        for (int k = 0; k < 4; ++k) {
          size_t v = s[static_cast<size_t>(x + k) * ch];
          ++part[k][v < bins ? v : bins - 1];
        }
      }
    }
    for (; x < w; ++x) {
      if (sel != nullptr && SelectionAt(sel, x, y) < half) continue;
      size_t v = s[static_cast<size_t>(x) * ch];
      ++part[0][v < bins ? v : bins - 1];
    }
  }
}

}  // namespace

std::vector<uint32_t> Histogram(const Raster& src, int channel, const Raster* selection) {
  if (channel < 0 || channel >= src.channels()) throw std::invalid_argument("Histogram: no such channel");
  PixelScope scope;
  scope.selection = selection;
  CheckScope(src, scope, "Histogram");
  const size_t bins = static_cast<size_t>(Raster::MaxValue(src.depth())) + 1;
  std::vector<uint32_t> total(bins, 0);
  std::mutex mutex;
  ParallelFor(src.height(), 64, [&](int y0, int y1) {
    std::vector<uint32_t> counts(4 * bins, 0);
    if (src.depth() == 8)
      CountRows<uint8_t>(src, channel, selection, y0, y1, counts.data(), bins);
    else
      CountRows<uint16_t>(src, channel, selection, y0, y1, counts.data(), bins);
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < bins; ++i)
      total[i] += counts[i] + counts[bins + i] + counts[2 * bins + i] + counts[3 * bins + i];
  });
  return total;
}

}  // namespace tessela::hostapp
