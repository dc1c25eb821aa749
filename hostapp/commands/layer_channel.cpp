#include "layer_channel.h"

#include "command_support.h"
#include "document/refs.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp::cmd {

Raster LayerChannel(const DocState& s, const Reference& ref, const char* name, TypeID key) {
  const RefElement& channel = ref.Front();
  const bool transparency = channel.enumValue == code::enumTransparency;
  if (channel.desiredClass != code::classChannel || channel.form != formEnumerated ||
      (!transparency && channel.enumValue != code::enumMask))
    KeyFailure(name, key, "must name a layer's transparency or mask ([Chnl, Chnl Trsp] or [Chnl, Chnl Msk ]), not " +
                              Describe(channel), kParamErr);
  const RefElement* layerElement = FindElement(ref, code::classLayer);
  const Layer& layer = s.layers[layerElement != nullptr ? ResolveLayer(s, *layerElement, name) : s.targetLayer];
  const uint32_t full = Raster::MaxValue(s.depth);
  Raster out(s.width, s.height, 1, s.depth);
  if (!transparency) {
    if (!layer.mask) KeyFailure(name, key, "names the mask of the layer \"" + layer.name + "\", which has none", kParamErr);
    return layer.mask->Clone();
  }
  if (!layer.pixels) KeyFailure(name, key, "names the transparency of the layer \"" + layer.name + "\", which has no pixels", kParamErr);
  if (layer.background)
    out.Fill(full);
  else
    CopyChannels(*layer.pixels, s.colorChannels(), out, 0);
  return out;
}

}  // namespace tessela::hostapp::cmd
