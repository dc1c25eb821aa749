// Row-level compositing shared by layer compositing, fades and pastes.
#pragma once

#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/raster.h"

namespace tessela::hostapp {

// n pixels of source colour sc (cc floats each) with weights sa (0..1) composited
// onto the backdrop dc/da in place. x0, y place the span for dissolve.
void CompositeSpan(BlendMode mode, float* dc, float* da, const float* sc, const float* sa, int n,
                   int cc, int x0, int y);

// An adjustment's result sc (cc floats per pixel) blended onto the backdrop dc in
// place by mode and weight (0..1); the backdrop's transparency da is kept, and
// where nothing lies below (da 0) nothing changes.
void AdjustSpan(BlendMode mode, float* dc, const float* da, const float* sc, const float* weight, int n,
                int cc, int x0, int y);

// Row y of a raster as floats 0..1: cc colour values per pixel, and its
// transparency (1 where the raster has none) when alpha is not null.
void RowToFloat(const Raster& r, int y, int cc, float* color, float* alpha);
// The reverse; alpha is written only when the raster has a transparency channel
// (null alpha writes opaque).
void FloatToRow(Raster& r, int y, int cc, const float* color, const float* alpha);
// Channel 0 of row y as floats 0..1.
void MaskRowToFloat(const Raster& mask, int y, float* out);

}  // namespace tessela::hostapp
