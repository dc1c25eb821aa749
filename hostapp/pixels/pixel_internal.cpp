#include "pixel_internal.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessela::hostapp::pixel_detail {

void ParallelFor(int count, int grain, const std::function<void(int, int)>& fn) {
  if (count <= 0) return;
  grain = std::max(grain, 1);
  int threads = std::max(1, cv::getNumThreads());
  int chunks = std::min(threads * 4, (count + grain - 1) / grain);
  if (chunks <= 1) {
    fn(0, count);
    return;
  }
  cv::parallel_for_(cv::Range(0, chunks), [&](const cv::Range& r) {
    for (int c = r.start; c < r.end; ++c) {
      int b = static_cast<int>(static_cast<int64_t>(count) * c / chunks);
      int e = static_cast<int>(static_cast<int64_t>(count) * (c + 1) / chunks);
      if (b < e) fn(b, e);
    }
  });
}

int WorkerCount() { return std::max(1, cv::getNumThreads()); }

float* ScratchFloats(size_t count, int slot) {
  struct Slot {
    float* data = nullptr;
    size_t size = 0;
    ~Slot() { std::free(data); }
  };
  thread_local Slot slots[4];
  Slot& s = slots[slot & 3];
  if (s.size < count) {
    std::free(s.data);
    s.data = nullptr;
    s.size = 0;
    size_t bytes = (count * sizeof(float) + 63) & ~size_t(63);
    s.data = static_cast<float*>(std::aligned_alloc(64, bytes));
    if (s.data == nullptr) throw std::bad_alloc();
    s.size = count;
  }
  return s.data;
}

void MatchGeometry(const Raster& src, Raster& dst, const char* operation) {
  if (src.empty()) throw std::invalid_argument(std::string(operation) + ": the image is empty");
  if (&src == &dst) return;
  if (dst.width() != src.width() || dst.height() != src.height() ||
      dst.channels() != src.channels() || dst.depth() != src.depth())
    dst = Raster(src.width(), src.height(), src.channels(), src.depth());
}

void CheckScope(const Raster& image, const PixelScope& scope, const char* operation) {
  if (scope.selection == nullptr) return;
  const Raster& s = *scope.selection;
  if (s.width() != image.width() || s.height() != image.height() || s.channels() != 1)
    throw std::invalid_argument(std::string(operation) +
                                ": the selection does not match the image's size");
}

namespace {

template <typename T, typename M>
void BlendRows(const Raster& src, Raster& dst, const Raster& sel, int y0, int y1) {
  const int ch = src.channels();
  const int w = src.width();
  const uint32_t full = Raster::MaxValue(sel.depth());
  for (int y = y0; y < y1; ++y) {
    const T* s = reinterpret_cast<const T*>(src.row(y));
    T* d = reinterpret_cast<T*>(dst.row(y));
    const M* m = reinterpret_cast<const M*>(sel.row(y));
    for (int x = 0; x < w; ++x) {
      uint32_t k = m[x];
      if (k >= full) continue;
      T* dp = d + static_cast<size_t>(x) * ch;
      const T* sp = s + static_cast<size_t>(x) * ch;
      if (k == 0) {
        for (int c = 0; c < ch; ++c) dp[c] = sp[c];
        continue;
      }
      for (int c = 0; c < ch; ++c) dp[c] = static_cast<T>(BlendSample(sp[c], dp[c], k, full));
    }
  }
}

}  // namespace

void BlendBySelectionRows(const Raster& src, Raster& dst, const Raster& selection, int y0, int y1) {
  if (src.depth() == 8) {
    if (selection.depth() == 8)
      BlendRows<uint8_t, uint8_t>(src, dst, selection, y0, y1);
    else
      BlendRows<uint8_t, uint16_t>(src, dst, selection, y0, y1);
  } else {
    if (selection.depth() == 8)
      BlendRows<uint16_t, uint8_t>(src, dst, selection, y0, y1);
    else
      BlendRows<uint16_t, uint16_t>(src, dst, selection, y0, y1);
  }
}

}  // namespace tessela::hostapp::pixel_detail

namespace tessela::hostapp {

void SetPixelThreads(int threads) { cv::setNumThreads(std::max(1, threads)); }

void BlendBySelection(const Raster& src, Raster& dst, const Raster& selection) {
  using namespace pixel_detail;
  ParallelFor(src.height(), 16,
              [&](int y0, int y1) { BlendBySelectionRows(src, dst, selection, y0, y1); });
}

}  // namespace tessela::hostapp
