// Fuzz target for the host's image reader: PNG, JPEG, TIFF and Photoshop files as
// `tessela` opens them (the format is told by content, so the four targets built
// from this harness differ only in their seeds). Whatever reads must be a state
// the rest of the host can trust: every raster sized as the document says, and a
// composite that can be made from it.
#include <cstddef>
#include <cstdint>

#include "files/metadata.h"
#include "fuzz_support.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/image_file.h"

namespace {

using namespace tessela::hostapp;

// Small enough that a header's claim is refused long before the fuzzer's own
// memory limit; the claims themselves are what the reader must check.
constexpr size_t kMemoryLimit = size_t(256) << 20;
constexpr int64_t kCompositeLimit = int64_t(1) << 20;

void CheckRaster(const SharedRaster& raster, const DocState& state, int channels) {
  if (raster == nullptr) return;
  if (raster->width() != state.width || raster->height() != state.height || raster->depth() != state.depth)
    __builtin_trap();
  if (channels > 0 && raster->channels() != channels) __builtin_trap();
}

void CheckState(const DocState& state) {
  if (state.width <= 0 || state.height <= 0 || (state.depth != 8 && state.depth != 16)) __builtin_trap();
  if (state.layers.empty()) __builtin_trap();
  for (const Layer& layer : state.layers) {
    if (layer.pixels == nullptr) __builtin_trap();
    CheckRaster(layer.pixels, state, -1);
    if (layer.pixels->channels() < state.colorChannels()) __builtin_trap();
    CheckRaster(layer.mask, state, 1);
  }
  for (const AlphaChannel& alpha : state.alphas) CheckRaster(alpha.pixels, state, 1);
  CheckRaster(state.selection, state, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetImageMemoryLimit(kMemoryLimit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tessela::fuzz::ScratchFile file(".img");
  const std::string& path = file.Write(data, size);
  ImageContent content;
  try {
    content = ReadImageFile(path);
  } catch (const HostFailure&) {
    return 0;
  }
  CheckState(content.state);
  if (content.exif != nullptr) (void)ExifText(*content.exif);
  if (content.xmp != nullptr) (void)XmpProperties(*content.xmp);
  if (content.iptc != nullptr) (void)IptcDatasets(*content.iptc);
  if (int64_t(content.state.width) * content.state.height <= kCompositeLimit)
    (void)CompositeImage(content.state);
  return 0;
}
