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

// Runs fn(begin, end) over [0, count) split into contiguous ranges across the
// worker threads. grain is the smallest range worth handing to a thread.
void ParallelFor(int count, int grain, const std::function<void(int, int)>& fn);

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
// The same over the whole raster, in parallel.
void BlendBySelection(const Raster& src, Raster& dst, const Raster& selection);

// Number of colour channels (the last one is transparency when the scope says so).
inline int ColourChannels(const Raster& r, const PixelScope& scope) {
  return scope.transparency && r.channels() > 1 ? r.channels() - 1 : r.channels();
}

// Scale of 8-bit levels in a raster of depth: 1 or 32768 / 255.
inline double LevelScale(int depth) { return depth == 16 ? 32768.0 / 255.0 : 1.0; }

}  // namespace tessela::hostapp::pixel_detail
