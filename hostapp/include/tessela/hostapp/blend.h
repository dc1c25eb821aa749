// Blend modes and the compositing arithmetic of layers, fades and pastes.
//
// Samples are blended as floats in the raster's own scale, so that the modes'
// comparisons are exact for its levels, and rounded to the nearest level; a
// raster holds its colour channels followed, when it has one, by a transparency
// channel.
#pragma once

#include <cstdint>
#include <string>

#include "tessela/host_api.h"
#include "tessela/hostapp/raster.h"

namespace tessela::hostapp {

enum class BlendMode {
  Normal,
  Dissolve,
  Darken,
  Multiply,
  ColorBurn,
  LinearBurn,
  DarkerColor,
  Lighten,
  Screen,
  ColorDodge,
  LinearDodge,
  LighterColor,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Difference,
  Exclusion,
  Subtract,
  Divide,
  Hue,
  Saturation,
  Color,
  Luminosity,
};

// How a mode is named in descriptors (enumeration type 'BlnM'): modes of the older
// vocabulary have a four-character code, the newer ones only a string ID.
struct BlendModeName {
  BlendMode mode;
  TypeID code;          // 0 when the mode has only a string ID
  const char* stringID;
  const char* title;    // as a user reads it ("Soft Light")
};
const BlendModeName& BlendModeInfo(BlendMode mode);
// Looks a mode up by its four-character code or string ID; false when unknown.
bool BlendModeFromCode(TypeID code, BlendMode& mode);
bool BlendModeFromStringID(const std::string& stringID, BlendMode& mode);

// Composites `top` over `base` and writes the result into `out`, which may be
// `base` itself. base, top and out have the same size and depth and
// colorChannels colour channels; each may carry a transparency channel after them
// (out must carry one exactly when base does). The source's weight is its own
// transparency x opacity (0..1) x mask (1 channel of the same size, null for
// everywhere). Where the base is opaque (no transparency channel) the result is
// opaque too. Throws std::invalid_argument on mismatched rasters.
void BlendRaster(const Raster& base, const Raster& top, int colorChannels, BlendMode mode,
                 double opacity, const Raster* mask, Raster& out);

}  // namespace tessela::hostapp
