// Fuzz target for ICC profiles as files carry them: the description the document
// shows, and a conversion of a small image from or to the profile, as the profile
// commands and the savers use it. The first byte picks the image (grey or RGB, with
// or without transparency, 8 or 16 bits), the direction and the rendering intent;
// the rest is the profile.
#include <cstddef>
#include <cstdint>

#include "files/codecs.h"
#include "files/color.h"
#include "tessela/hostapp/host.h"

namespace {

using namespace tessela::hostapp;

Raster SmallImage(int channels, int depth) {
  Raster raster(5, 3, channels, depth);
  const uint32_t maxValue = Raster::MaxValue(depth);
  for (int y = 0; y < raster.height(); ++y)
    for (int x = 0; x < raster.width(); ++x)
      for (int c = 0; c < channels; ++c)
        raster.set(x, y, c, static_cast<uint32_t>((x * 7 + y * 13 + c * 29) * 97) % (maxValue + 1));
  return raster;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const Bytes profile(data + 1, data + size);
  (void)IccDescription(profile);

  const bool gray = (choice & 1) != 0;
  const bool alpha = (choice & 2) != 0;
  const int depth = (choice & 4) != 0 ? 16 : 8;
  const bool toProfile = (choice & 8) != 0;
  const auto intent = static_cast<RenderingIntent>((choice >> 4) & 3);
  const bool blackPoint = (choice & 64) != 0;
  const Bytes builtin = gray ? GrayProfileBytes() : SRGBProfileBytes();
  Raster raster = SmallImage((gray ? 1 : 3) + (alpha ? 1 : 0), depth);
  try {
    ConvertProfile(raster, toProfile ? builtin : profile, toProfile ? profile : builtin, intent, blackPoint,
                   "Convert to Profile");
  } catch (const HostFailure&) {
  }
  return 0;
}
