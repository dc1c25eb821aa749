// Compositing of rows: what layer compositing, fades, fills and apply image share.
//
// Colours are floats in the raster's own scale (0..full: 255 or 32768), not
// rounded between layers; transparency and weights are floats 0..1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "isa.h"
#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/raster.h"

namespace tessela::hostapp {

// n pixels of source colour sc (cc floats each) with weights sa (0..1: the
// source's transparency x opacity x mask) composited onto the backdrop dc/da in
// place. x0, y place the span for dissolve's pattern.
void CompositeSpan(BlendMode mode, float full, float* dc, float* da, const float* sc, const float* sa, int n,
                   int cc, int x0, int y);

// An adjustment's result sc blended onto the backdrop dc in place by mode and
// weight (0..1); the backdrop's transparency da is kept, and where nothing lies
// below (da 0) nothing changes.
void AdjustSpan(BlendMode mode, float full, float* dc, const float* da, const float* sc, const float* weight,
                int n, int cc, int x0, int y);

// w[x] (the source's own transparency, 0..1) x opacity (0..1) x the mask's sample
// of pixel x in row y (0..1; none when mask is null), for n pixels.
void WeighRow(float* w, int n, float opacity, const Raster* mask, int y);

// Row y of a raster as floats: cc colours per pixel in the raster's scale, and its
// transparency 0..1 (1 where the raster has none) when alpha is not null.
void RowToFloat(const Raster& r, int y, int cc, float* color, float* alpha);
// The reverse, rounded to the nearest level; alpha is written only when the raster
// has a transparency channel (null alpha writes opaque).
void FloatToRow(Raster& r, int y, int cc, const float* color, const float* alpha);

// Whether none of the n transparencies is below 1.
bool OpaqueSpan(const float* alpha, int n);

// Runs fn(begin, end) over [0, count) split into one range per thread of the pixel
// operations.
void ParallelRanges(int count, const std::function<void(int, int)>& fn);

namespace pixel_detail {

// What a run of samples is blended with, beside the backdrop and source samples.
struct BlendRunInputs {
  const float* weight = nullptr;  // per pixel, 0..1; null: `opacity` everywhere
  float opacity = 1;
  const float* below = nullptr;   // the backdrop's transparency per pixel; null: opaque
  const float* mixed = nullptr;   // the mode's result per sample (modes of whole pixels)
  int spread = 1;                 // the samples of a pixel, which share its weight and transparency
};

// out = the source laid over the backdrop b in mode (separable modes; with
// `mixed` any), n samples in the scale 0..full; out may be b. Samples of a raster
// are rounded to the nearest level.
TS_ISA_DECLARE(void, BlendRun,
               (BlendMode mode, const float* b, const float* s, float* out, size_t n, const BlendRunInputs& in,
                float full))
TS_ISA_DECLARE(void, BlendRun,
               (BlendMode mode, const uint8_t* b, const uint8_t* s, uint8_t* out, size_t n,
                const BlendRunInputs& in, float full))
TS_ISA_DECLARE(void, BlendRun,
               (BlendMode mode, const uint16_t* b, const uint16_t* s, uint16_t* out, size_t n,
                const BlendRunInputs& in, float full))
// mixed = B(b, s) for the modes that take whole pixels (darker and lighter colour,
// hue, saturation, colour, luminosity), n pixels of cc colours.
TS_ISA_DECLARE(void, MixPixels,
               (BlendMode mode, const float* b, const float* s, float* mixed, int n, int cc, float full))
// out = the source laid over the backdrop b in a mode of whole pixels, n pixels of
// cc (1 or 3) colours straight from the samples, weighed per pixel by weight or
// by opacity everywhere where weight is null; rounded to the nearest level.
TS_ISA_DECLARE(void, BlendPixels,
               (BlendMode mode, const uint8_t* b, const uint8_t* s, uint8_t* out, int n, int cc,
                const float* weight, float opacity, float full))
TS_ISA_DECLARE(void, BlendPixels,
               (BlendMode mode, const uint16_t* b, const uint16_t* s, uint16_t* out, int n, int cc,
                const float* weight, float opacity, float full))
// Dissolve: w[i] becomes 1 where it beats the stable pseudo-random threshold of
// pixel (x0 + i, y), else 0.
TS_ISA_DECLARE(void, DissolveRun, (float* w, int n, int x0, int y))
// A row of n pixels of ch samples split into cc colours as floats and the
// transparency 0..1 in sample cc (1 where ch is cc); alpha may be null.
TS_ISA_DECLARE(void, SplitRow,
               (const uint8_t* p, int n, int ch, int cc, float full, float* color, float* alpha))
TS_ISA_DECLARE(void, SplitRow,
               (const uint16_t* p, int n, int ch, int cc, float full, float* color, float* alpha))
// w[i] x opacity x m[i] / full: weights by a mask of one channel.
TS_ISA_DECLARE(void, WeighByMask, (float* w, int n, float opacity, const uint8_t* m, float full))
TS_ISA_DECLARE(void, WeighByMask, (float* w, int n, float opacity, const uint16_t* m, float full))
// opaque = whether none of the n transparencies is below 1.
TS_ISA_DECLARE(void, OpaqueRun, (const float* alpha, int n, bool& opaque))
// w[i] x k for n values.
TS_ISA_DECLARE(void, ScaleRun, (float* w, int n, float k))
// below[i] = below[i] + weight[i] (1 - below[i]) where the weight is above 0.
TS_ISA_DECLARE(void, CoverRun, (const float* weight, float* below, int n))

// Samples as floats and back, rounded to the nearest level within 0..full.
TS_ISA_DECLARE(void, SamplesToFloats, (const uint8_t* p, float* out, size_t n))
TS_ISA_DECLARE(void, SamplesToFloats, (const uint16_t* p, float* out, size_t n))
TS_ISA_DECLARE(void, FloatsToSamples, (const float* in, uint8_t* p, size_t n, float full))
TS_ISA_DECLARE(void, FloatsToSamples, (const float* in, uint16_t* p, size_t n, float full))

// Whether a mode mixes whole pixels rather than each channel on its own.
inline bool MixesWholePixels(BlendMode mode) {
  return mode == BlendMode::DarkerColor || mode == BlendMode::LighterColor || mode == BlendMode::Hue ||
         mode == BlendMode::Saturation || mode == BlendMode::Color || mode == BlendMode::Luminosity;
}

}  // namespace pixel_detail
}  // namespace tessela::hostapp
