// Shared plumbing of the pixel operations: parallel loops, per-thread scratch
// memory, destination preparation and the selection blend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tessela/hostapp/pixel_ops.h"
#include "tessela/hostapp/raster.h"

namespace tessela::hostapp::pixel_detail {

// Hue/saturation prepared for the row kernels: hue in sextants (0..6), saturation
// and lightness 0..1.
struct HueSatRows {
  bool colorize = false;
  float hueShift = 0;      // sextants, -3..3, added to the hue (not colorize)
  float saturation = 1;    // factor on the saturation (not colorize)
  float hue = 0, fixedSaturation = 0;  // colorize: every pixel's hue and saturation
  float lightness = 0;     // -1..1: toward black or white in proportion
  float maxValue = 255;
  int channels = 3;        // the first three are red, green and blue
};

// Runs fn(begin, end) over [0, count) split into contiguous ranges across the
// worker threads. grain is the smallest range worth handing to a thread.
void ParallelFor(int count, int grain, const std::function<void(int, int)>& fn);

// The threads ParallelFor spreads work over.
int WorkerCount();

// Per-thread scratch memory that survives between calls: fresh pages cost a fault
// each on first write, more than most filters cost per pixel. slot tells apart the
// buffers one operation needs at the same time. The memory is 64-byte aligned.
float* ScratchFloats(size_t count, int slot = 0);

// Gives dst the geometry of src unless it has it already (its pixels are then
// undefined). Throws std::invalid_argument for an empty source.
void MatchGeometry(const Raster& src, Raster& dst, const char* operation);

// Checks that a selection fits the image; throws std::invalid_argument otherwise.
void CheckScope(const Raster& image, const PixelScope& scope, const char* operation);

// dst = src + (dst - src) * selection / full scale, rows [y0, y1).
void BlendBySelectionRows(const Raster& src, Raster& dst, const Raster& selection, int y0, int y1);

// original + (changed - original) * k / full, rounded half away from zero: exact at
// both ends of the selection's scale.
inline int64_t BlendSample(int64_t original, int64_t changed, uint32_t k, uint32_t full) {
  if (k >= full) return changed;
  if (k == 0) return original;
  int64_t num = (changed - original) * static_cast<int64_t>(k);
  int64_t q = num >= 0 ? (num + full / 2) / full : -((-num + full / 2) / full);
  return original + q;
}

// Selection weight of pixel x of row y (full scale when there is no selection).
inline uint32_t SelectionAt(const Raster* selection, int x, int y) {
  if (selection == nullptr) return 1;
  return selection->depth() == 16 ? selection->row16(y)[x] : selection->row(y)[x];
}
inline uint32_t SelectionFull(const Raster* selection) {
  return selection == nullptr ? 1 : Raster::MaxValue(selection->depth());
}

// Number of colour channels (the last one is transparency when the scope says so).
inline int ColorChannels(const Raster& r, const PixelScope& scope) {
  return scope.transparency && r.channels() > 1 ? r.channels() - 1 : r.channels();
}

// Scale of 8-bit levels in a raster of depth: 1 or 32768 / 255.
inline double LevelScale(int depth) { return depth == 16 ? 32768.0 / 255.0 : 1.0; }

// Runs rowFn(const T* in, T* out, int width) on every row: rowFn writes whole
// pixels, copying the channels it leaves alone. With a selection each row is made
// aside and blended with the original, so src and dst may be the same raster.
template <typename T, typename F>
void MapRows(const Raster& src, Raster& dst, const PixelScope& scope, int colors, F rowFn) {
  const int ch = src.channels();
  const int w = src.width();
  const Raster* sel = scope.selection;
  const uint32_t full = SelectionFull(sel);
  ParallelFor(src.height(), 16, [&](int y0, int y1) {
    static_assert(sizeof(T) <= sizeof(float));
    T* aside = sel ? reinterpret_cast<T*>(ScratchFloats(static_cast<size_t>(w) * ch, 3)) : nullptr;
    for (int y = y0; y < y1; ++y) {
      const T* s = reinterpret_cast<const T*>(src.row(y));
      T* d = reinterpret_cast<T*>(dst.row(y));
      if (sel == nullptr) {
        rowFn(s, d, w);
        continue;
      }
      rowFn(s, aside, w);
      for (int x = 0; x < w; ++x) {
        const uint32_t k = SelectionAt(sel, x, y);
        const size_t at = static_cast<size_t>(x) * ch;
        for (int c = 0; c < colors; ++c) d[at + c] = static_cast<T>(BlendSample(s[at + c], aside[at + c], k, full));
        if (s != d)
          for (int c = colors; c < ch; ++c) d[at + c] = s[at + c];
      }
    }
  });
}

// Applies fn(const T* in, int32_t* out) to every pixel: fn writes the new values of
// the first `colors` channels (within the raster's scale); they are blended by the
// selection and stored, the remaining channels are kept. src and dst may be the
// same raster.
template <typename T, typename F>
void MapPixels(const Raster& src, Raster& dst, const PixelScope& scope, int colors, F fn) {
  const int ch = src.channels();
  MapRows<T>(src, dst, scope, colors, [&](const T* s, T* d, int width) {
    int32_t out[16];
    for (int x = 0; x < width; ++x, s += ch, d += ch) {
      fn(s, out);
      for (int c = 0; c < colors; ++c) d[c] = static_cast<T>(out[c]);
      if (s != d)
        for (int c = colors; c < ch; ++c) d[c] = s[c];
    }
  });
}

}  // namespace tessela::hostapp::pixel_detail
