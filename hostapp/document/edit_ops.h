// Whole-document operations that several commands build on: resampling, cropping,
// mode and depth conversion, background conversion, selection bounds.
#pragma once

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

using Interpolation = Resampling;

// A raster at another size. Rasters with transparency (colorChannels + 1
// channels) are resampled premultiplied so that transparent pixels lend no colour.
Raster ResizeRaster(const Raster& in, int width, int height, Interpolation interpolation,
                    int colorChannels);

// A layer's pixels (colour channels, perhaps transparency) in another mode or depth.
Raster InMode(const Raster& in, ColorMode from, ColorMode to);
Raster AtDepth(const Raster& in, int depth);
// The same for shared rasters, which come back as they are when nothing changes.
SharedRaster InMode(const SharedRaster& in, ColorMode from, ColorMode to);
SharedRaster AtDepth(const SharedRaster& in, int depth);

// The composite for callers that only read it or keep it unchanged: the layer's own
// raster when one visible plain layer already is the composite (no copy), else a
// new one. Whoever writes into it later must Unshare() it.
SharedRaster SharedComposite(const DocState& state, bool keepTransparency = true);

// A raster with transparency (colorChannels + 1 channels) moved by the affine
// `matrix` (x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5, in pixel indices), at its
// own size; what falls outside is lost and uncovered pixels are transparent.
Raster TransformRaster(const Raster& in, int colorChannels, const double matrix[6], Interpolation interpolation);

// Every layer, mask, alpha channel and the selection at the new size.
void ResampleState(DocState& state, int width, int height, Interpolation interpolation);

// Everything cut to [left, right) x [top, bottom), which lies inside the image.
void CropState(DocState& state, int left, int top, int right, int bottom);

// The canvas made width x height with the old image's top-left corner at (dx, dy)
// (negative: cut off). New area: `backgroundFill` (per colour channel) on the
// background, transparency on other layers, white (revealed) on layer masks, black
// in alpha channels and the selection.
void CanvasState(DocState& state, int width, int height, int dx, int dy, const uint32_t* backgroundFill);

// Mode (RGB <-> Grayscale) and depth conversions of every raster of the state.
void ConvertStateMode(DocState& state, ColorMode mode);
void ConvertStateDepth(DocState& state, int depth);

// The bounding box of the selected pixels; false when nothing is selected at all
// (no selection counts as everything selected).
bool SelectionBounds(const DocState& state, int& left, int& top, int& right, int& bottom);

// A normal layer turned into the background: transparency filled with `fill`
// (the background colour) and the mask applied. And the reverse: the background
// as a normal layer, opaque.
Layer AsBackground(const DocState& state, const Layer& layer, const RGBColor& fill);
Layer AsNormalLayer(const DocState& state, const Layer& background, const std::string& name);

// A colour in the raster scale of the state, per colour channel.
void ColorSamples(const DocState& state, const RGBColor& color, uint32_t* out);

}  // namespace tessela::hostapp
