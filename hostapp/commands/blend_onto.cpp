#include "blend_onto.h"

#include <cstring>

#include "command_support.h"
#include "tessela/codes.h"

namespace tessela::hostapp::cmd {

PixelOperation BlendOnto(TopRaster top, BlendMode mode, double opacity, bool keepTransparency) {
  return [top = std::move(top), mode, opacity, keepTransparency](const Raster& src, Raster& dst, const PixelScope& scope) {
    const int colors = scope.transparency ? src.channels() - 1 : src.channels();
    BlendRaster(src, top(src, colors), colors, mode, opacity / 100, scope.selection, dst);
    if (!scope.transparency || !keepTransparency) return;
    const int ch = src.channels();
    const size_t sample = static_cast<size_t>(src.bytesPerSample());
    for (int y = 0; y < src.height(); ++y) {
      const uint8_t* from = src.row(y) + colors * sample;
      uint8_t* to = dst.row(y) + colors * sample;
      for (int x = 0; x < src.width(); ++x) std::memcpy(to + x * ch * sample, from + x * ch * sample, sample);
    }
  };
}

BlendMode ReadBlendMode(const char* name, const Descriptor& args, TypeID key) {
  const TypeID id = OptionalEnum(name, args, key, 0);
  BlendMode mode = BlendMode::Normal;
  // Apply image's calculations call two of the modes by their own names.
  if (id == code::enumAdd) return BlendMode::LinearDodge;
  if (id == code::enumSubtract) return BlendMode::Subtract;
  if (id != 0 && !BlendModeFromID(id, mode))
    KeyFailure(name, key, "names " + IDText(id) + ", which is not a blend mode", kParamErr);
  return mode;
}

double ReadOpacity(const char* name, const Descriptor& args, TypeID key) {
  double opacity = 100;
  OptionalNumber(name, args, key, opacity);
  if (!(opacity >= 0 && opacity <= 100)) KeyFailure(name, key, "must lie between 0 and 100 percent", kParamErr);
  return opacity;
}

}  // namespace tessela::hostapp::cmd
