// CpTL / CtTL: Layer via Copy and Layer via Cut. The selected pixels of the target
// layer (all of it without a selection) become a new layer above it, which becomes
// the target; a cut also takes them out of the layer (on the background they give
// way to the background colour). The selection is used up.
#include <cstdint>

#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;

struct LayerVia {
  TypeID event;
  const char* name;
  const char* history;
  bool cut;
};
constexpr LayerVia kCopy{code::eventCopyToLayer, "Copy To Layer", "Layer Via Copy", false};
constexpr LayerVia kCut{code::eventCutToLayer, "Cut To Layer", "Layer Via Cut", true};

// value * weight / full, rounded, for samples and selection weights of one scale.
uint32_t Scaled(uint32_t value, uint32_t weight, uint32_t full) {
  return static_cast<uint32_t>((uint64_t(value) * weight + full / 2) / full);
}

// The new layer's pixels (to): the source's colours with its transparency weighed
// by the selection (of the source's depth, or none). For a cut, what stays (left):
// the rest of the transparency, or on a background the background colour mixed in.
template <typename T>
void SplitRows(const Raster& from, const Raster* selection, bool background, int cc, const uint32_t* backgroundFill,
               Raster& to, Raster* left) {
  // Known at compile time, so that the divisions of Scaled become multiplications.
  constexpr uint32_t full = sizeof(T) == 2 ? 32768u : 255u;
  const int fch = from.channels(), tch = to.channels(), w = from.width();
  for (int y = 0; y < from.height(); ++y) {
    const T* f = reinterpret_cast<const T*>(from.row(y));
    const T* m = selection ? reinterpret_cast<const T*>(selection->row(y)) : nullptr;
    T* t = reinterpret_cast<T*>(to.row(y));
    T* l = left ? reinterpret_cast<T*>(left->row(y)) : nullptr;
    for (int x = 0; x < w; ++x) {
      const T* fp = f + static_cast<size_t>(x) * fch;
      T* tp = t + static_cast<size_t>(x) * tch;
      const uint32_t weight = m ? m[x] : full;
      const uint32_t alpha = background ? full : fp[cc];
      for (int c = 0; c < cc; ++c) tp[c] = fp[c];
      tp[cc] = static_cast<T>(Scaled(alpha, weight, full));
      if (l == nullptr) continue;
      T* lp = l + static_cast<size_t>(x) * fch;
      if (background) {
        // What is cut from the background shows the background colour.
        for (int c = 0; c < cc; ++c)
          lp[c] = static_cast<T>(Scaled(fp[c], full - weight, full) + Scaled(backgroundFill[c], weight, full));
      } else {
        lp[cc] = static_cast<T>(Scaled(alpha, full - weight, full));
      }
    }
  }
}

void Make(CommandContext& ctx, const LayerVia& via) {
  Document& doc = DocumentOf(ctx.host, nullptr, via.name);
  RequireEditable(doc, via.name);
  const DocState& s = doc.state();
  const Layer& source = s.target_layer();
  if (!source.pixels)
    Failure(via.name, "the layer \"" + source.name + "\" has no pixels of its own to copy");
  CheckRoomForLayer(via.name, s);
  const int cc = s.colorChannels();
  const Raster& from = *source.pixels;
  const Raster* selection = s.selection.get();
  Layer layer = MakeLayer(s, doc.NewId(), doc.NextLayerName(), false);
  Raster& to = *layer.pixels;
  Raster left = via.cut ? from.Clone() : Raster();
  uint32_t backgroundFill[4] = {0, 0, 0, 0};
  ColorSamples(s, ctx.host.documents().background(), backgroundFill);
  Raster* cutFrom = via.cut ? &left : nullptr;
  if (s.depth == 16)
    SplitRows<uint16_t>(from, selection, source.background, cc, backgroundFill, to, cutFrom);
  else
    SplitRows<uint8_t>(from, selection, source.background, cc, backgroundFill, to, cutFrom);
  DocState next = s;
  if (via.cut) next.target_layer().pixels = MakeShared(std::move(left));
  AddAboveTarget(next, std::move(layer));
  next.selection.reset();
  doc.Commit(std::move(next), via.history);
}

void Copy(CommandContext& ctx) { Make(ctx, kCopy); }
void Cut(CommandContext& ctx) { Make(ctx, kCut); }

const bool registeredCopy = RegisterCommand({.event = kCopy.event, .name = kCopy.name, .keys = {}, .run = Copy});
const bool registeredCut = RegisterCommand({.event = kCut.event, .name = kCut.name, .keys = {}, .run = Cut});

}  // namespace
}  // namespace tessela::hostapp
