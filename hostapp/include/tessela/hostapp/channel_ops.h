// Whole channels of rasters: copied from one raster into another, or set to one
// value. Masks, selections and new layers are made from these rather than sample
// by sample.
#pragma once

#include <cstdint>

#include "tessela/hostapp/raster.h"

namespace tessela::hostapp {

// Channels from .. from + count - 1 of src into channels to .. to + count - 1 of
// dst; dst's other channels are left as they are. src and dst have one size and
// depth and are different rasters. Throws std::invalid_argument otherwise.
void CopyChannels(const Raster& src, int from, Raster& dst, int to, int count = 1);

// Channel `channel` of every pixel set to value (in the raster's scale).
void FillChannel(Raster& dst, int channel, uint32_t value);

// Every pixel set to values[0 .. channels - 1].
void FillPixels(Raster& dst, const uint32_t* values);

// The smallest rectangle holding every pixel whose channel `channel` is not zero
// (the visible part of a layer, the selected part of a mask), as half-open bounds.
// False, with left = right and top = bottom, when there is no such pixel.
bool NonZeroBounds(const Raster& r, int channel, int& left, int& top, int& right, int& bottom);

}  // namespace tessela::hostapp
