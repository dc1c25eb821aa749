// Compositing of a source onto a backdrop in every blend mode: the rows layer
// compositing works on, and whole rasters for fades, fills and apply image.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "blend_rows.h"
#include "pixel_internal.h"

namespace tessela::hostapp {

namespace {

using pixel_detail::BlendRunInputs;

// Dissolve shows a pixel of the source whole or not at all: weight 1 where the
// weight beats the pixel's stable pseudo-random threshold, so that the pattern is
// the same every time the layer is composited.
void Dissolve(float* w, int n, int x0, int y) {
  using namespace pixel_detail;
  TS_ISA_CALL(DissolveRun, w, n, x0, y);
}

// Scratch slots: 0 for the span's own buffers, 1 for whole rasters' rows.
struct SpanScratch {
  float *weight, *mixed;
  SpanScratch(int n, int cc) {
    const size_t samples = static_cast<size_t>(n) * cc;
    weight = pixel_detail::ScratchFloats(n + samples + 64, 0);
    mixed = weight + n;
  }
};

void BlendFloats(BlendMode mode, const float* b, const float* s, float* out, size_t n, const BlendRunInputs& in,
                 float full) {
  using namespace pixel_detail;
  TS_ISA_CALL(BlendRun, mode, b, s, out, n, in, full);
}

}  // namespace

void CompositeSpan(BlendMode mode, float full, float* dc, float* da, const float* sc, const float* sa, int n,
                   int cc, int x0, int y) {
  using namespace pixel_detail;
  if (n <= 0) return;
  SpanScratch room(n, cc);
  std::memcpy(room.weight, sa, sizeof(float) * n);
  if (mode == BlendMode::Dissolve) Dissolve(room.weight, n, x0, y);
  BlendRunInputs in;
  in.weight = room.weight;
  in.spread = cc;
  // Over an opaque backdrop the blend is the shorter form it reduces to exactly,
  // and the backdrop stays opaque.
  const bool opaque = OpaqueSpan(da, n);
  if (!opaque) in.below = da;  // da changes only after the colours
  if (MixesWholePixels(mode)) {
    TS_ISA_CALL(MixPixels, mode, dc, sc, room.mixed, n, cc, full);
    in.mixed = room.mixed;
  }
  BlendFloats(mode, dc, sc, dc, static_cast<size_t>(n) * cc, in, full);
  if (!opaque) TS_ISA_CALL(CoverRun, room.weight, da, n);
}

void AdjustSpan(BlendMode mode, float full, float* dc, const float* da, const float* sc, const float* weight,
                int n, int cc, int x0, int y) {
  using namespace pixel_detail;
  if (n <= 0) return;
  SpanScratch room(n, cc);
  for (int i = 0; i < n; ++i) room.weight[i] = da[i] > 0.f ? weight[i] : 0.f;
  if (mode == BlendMode::Dissolve) Dissolve(room.weight, n, x0, y);
  BlendRunInputs in;
  in.weight = room.weight;
  in.spread = cc;
  if (MixesWholePixels(mode)) {
    TS_ISA_CALL(MixPixels, mode, dc, sc, room.mixed, n, cc, full);
    in.mixed = room.mixed;
  }
  BlendFloats(mode, dc, sc, dc, static_cast<size_t>(n) * cc, in, full);
}

// One range per thread: each range sets up buffers of its own.
void ParallelRanges(int count, const std::function<void(int, int)>& fn) {
  const int threads = pixel_detail::WorkerCount();
  pixel_detail::ParallelFor(count, (count + threads - 1) / threads, fn);
}

bool OpaqueSpan(const float* alpha, int n) {
  using namespace pixel_detail;
  bool opaque = true;
  TS_ISA_CALL(OpaqueRun, alpha, n, opaque);
  return opaque;
}

void WeighRow(float* w, int n, float opacity, const Raster* mask, int y) {
  if (mask == nullptr) {
    using namespace pixel_detail;
    TS_ISA_CALL(ScaleRun, w, n, opacity);
    return;
  }
  const int step = mask->channels();
  const float full = static_cast<float>(Raster::MaxValue(mask->depth()));
  if (step == 1) {
    using namespace pixel_detail;
    if (mask->depth() == 16)
      TS_ISA_CALL(WeighByMask, w, n, opacity, mask->row16(y), full);
    else
      TS_ISA_CALL(WeighByMask, w, n, opacity, mask->row(y), full);
    return;
  }
  if (mask->depth() == 16) {
    const uint16_t* m = mask->row16(y);
    for (int x = 0; x < n; ++x) w[x] = w[x] * opacity * (m[static_cast<size_t>(x) * step] / full);
  } else {
    const uint8_t* m = mask->row(y);
    for (int x = 0; x < n; ++x) w[x] = w[x] * opacity * (m[static_cast<size_t>(x) * step] / full);
  }
}

namespace {

template <typename T>
void ToFloats(const T* p, int n, int ch, int cc, float full, float* color, float* alpha) {
  using namespace pixel_detail;
  if (ch == cc) {
    TS_ISA_CALL(SamplesToFloats, p, color, static_cast<size_t>(n) * cc);
    if (alpha) std::fill(alpha, alpha + n, 1.f);
    return;
  }
  TS_ISA_CALL(SplitRow, p, n, ch, cc, full, color, alpha);
}

// The nearest level inside 0..full, as the vector kernels round.
template <typename T>
T Level(float v, float full) {
  v += 0.5f;
  v = v > 0.f ? v : 0.f;
  v = v < full ? v : full;
  return static_cast<T>(v);
}

template <typename T>
void FromFloats(T* p, int n, int ch, int cc, float full, const float* color, const float* alpha) {
  if (ch == cc) {
    using namespace pixel_detail;
    TS_ISA_CALL(FloatsToSamples, color, p, static_cast<size_t>(n) * cc, full);
    return;
  }
  for (int x = 0; x < n; ++x, p += ch) {
    for (int c = 0; c < cc; ++c) p[c] = Level<T>(color[static_cast<size_t>(x) * cc + c], full);
    if (ch > cc) p[cc] = alpha ? Level<T>(alpha[x] * full, full) : static_cast<T>(full);
  }
}

}  // namespace

void RowToFloat(const Raster& r, int y, int cc, float* color, float* alpha) {
  const float full = static_cast<float>(Raster::MaxValue(r.depth()));
  if (r.depth() == 16)
    ToFloats(r.row16(y), r.width(), r.channels(), cc, full, color, alpha);
  else
    ToFloats(r.row(y), r.width(), r.channels(), cc, full, color, alpha);
}

void FloatToRow(Raster& r, int y, int cc, const float* color, const float* alpha) {
  const float full = static_cast<float>(Raster::MaxValue(r.depth()));
  if (r.depth() == 16)
    FromFloats(r.row16(y), r.width(), r.channels(), cc, full, color, alpha);
  else
    FromFloats(r.row(y), r.width(), r.channels(), cc, full, color, alpha);
}

namespace {

// Rows of rasters without transparency: blended straight from the samples.
template <typename T>
void BlendOpaqueRows(const Raster& base, const Raster& top, int cc, BlendMode mode, float opacity,
                     const Raster* mask, Raster& out, int y0, int y1) {
  using namespace pixel_detail;
  const int w = base.width();
  const size_t samples = static_cast<size_t>(w) * cc;
  const float full = static_cast<float>(Raster::MaxValue(base.depth()));
  const bool perPixel = mask != nullptr || mode == BlendMode::Dissolve;
  const bool wholePixels = MixesWholePixels(mode);
  float* weight = perPixel ? ScratchFloats(w + 64, 1) : nullptr;
  for (int y = y0; y < y1; ++y) {
    BlendRunInputs in;
    in.opacity = opacity;
    in.spread = cc;
    if (perPixel) {
      std::fill(weight, weight + w, 1.f);
      WeighRow(weight, w, opacity, mask, y);
      if (mode == BlendMode::Dissolve) Dissolve(weight, w, 0, y);
      in.weight = weight;
    }
    const T* b = reinterpret_cast<const T*>(base.row(y));
    const T* s = reinterpret_cast<const T*>(top.row(y));
    T* o = reinterpret_cast<T*>(out.row(y));
    if (wholePixels)
      TS_ISA_CALL(BlendPixels, mode, b, s, o, w, cc, perPixel ? weight : nullptr, opacity, full);
    else
      TS_ISA_CALL(BlendRun, mode, b, s, o, samples, in, full);
  }
}

// Any other rows: through floats, as layer compositing does.
void BlendRowsThroughFloats(const Raster& base, const Raster& top, int cc, BlendMode mode, float opacity,
                            const Raster* mask, Raster& out, int y0, int y1) {
  const int w = base.width();
  const size_t samples = static_cast<size_t>(w) * cc;
  float* bc = pixel_detail::ScratchFloats(2 * samples + 2 * static_cast<size_t>(w) + 64, 1);
  float* sc = bc + samples;
  float* ba = sc + samples;
  float* sa = ba + w;
  const float full = static_cast<float>(Raster::MaxValue(base.depth()));
  const bool baseAlpha = base.channels() > cc;
  for (int y = y0; y < y1; ++y) {
    RowToFloat(base, y, cc, bc, ba);
    RowToFloat(top, y, cc, sc, sa);
    WeighRow(sa, w, opacity, mask, y);
    CompositeSpan(mode, full, bc, ba, sc, sa, w, cc, 0, y);
    FloatToRow(out, y, cc, bc, baseAlpha ? ba : nullptr);
  }
}

}  // namespace

void BlendRaster(const Raster& base, const Raster& top, int cc, BlendMode mode, double opacity,
                 const Raster* mask, Raster& out) {
  const int w = base.width(), h = base.height();
  auto sameSize = [&](const Raster& r) { return r.width() == w && r.height() == h; };
  if (!sameSize(top) || !sameSize(out) || top.depth() != base.depth() || out.depth() != base.depth() ||
      base.channels() < cc || top.channels() < cc || out.channels() != base.channels() ||
      (mask && !sameSize(*mask)) || cc < 1 || cc > 4)
    throw std::invalid_argument("BlendRaster: rasters of different size, depth or channels");
  const float op = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
  // Whole pixels are mixed from samples for grey and RGB; other colour counts go
  // through floats.
  const bool opaque = base.channels() == cc && top.channels() == cc &&
                      (!pixel_detail::MixesWholePixels(mode) || cc == 1 || cc == 3);
  pixel_detail::ParallelFor(h, 16, [&](int y0, int y1) {
    if (!opaque)
      BlendRowsThroughFloats(base, top, cc, mode, op, mask, out, y0, y1);
    else if (base.depth() == 16)
      BlendOpaqueRows<uint16_t>(base, top, cc, mode, op, mask, out, y0, y1);
    else
      BlendOpaqueRows<uint8_t>(base, top, cc, mode, op, mask, out, y0, y1);
  });
}

}  // namespace tessela::hostapp
