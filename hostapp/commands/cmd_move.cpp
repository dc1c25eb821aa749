// move: changes a layer's place in the stack (to the front, the back, one step,
// or an index), or shifts its pixels by an offset.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "command_support.h"
#include "layer_group.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Move";

// A layer (a group with everything in it) to another place; one step at a time
// it passes a sibling, goes into a group next to it or out of its own.
void Reorder(Document& doc, int from, const RefElement& to) {
  const DocState& s = doc.state();
  const int n = static_cast<int>(s.layers.size());
  const int lowest = s.hasBackground() ? 1 : 0;  // nothing goes below the background
  const int size = from - GroupBottom(s, from) + 1;
  if (s.layers[from].background) Failure(kName, "the background layer cannot be moved");
  if (to.form == formEnumerated && to.enumType == code::typeOrdinal) {
    switch (to.enumValue) {
      case code::enumFront: return doc.Commit(PlaceLayer(s, from, n - 1, true), "Layer Order");
      case code::enumBack: return doc.Commit(PlaceLayer(s, from, lowest + size - 1, true), "Layer Order");
      case code::enumNext:
      case code::enumForward: return doc.Commit(StepLayer(s, from, 1), "Layer Order");
      case code::enumPrevious:
      case code::enumBackward: return doc.Commit(StepLayer(s, from, -1), "Layer Order");
      default: break;
    }
  }
  if (to.form == formIndex) {
    DocState next;
    if (!PlaceLayerAtIndex(s, from, static_cast<int>(to.index), next))
      KeyFailure(kName, code::keyTo, "names no place in the layer stack: " + Describe(to), kParamErr);
    return doc.Commit(std::move(next), "Layer Order");
  }
  int dest = -1;
  if (to.form == formOffset) dest = from + to.offset;
  if (dest < lowest + size - 1 || dest >= n)
    KeyFailure(kName, code::keyTo, "names no place in the layer stack: " + Describe(to), kParamErr);
  doc.Commit(PlaceLayer(s, from, dest, false), "Layer Order");
}

// Pixels shifted off the raster are lost; those uncovered are transparent.
SharedRaster Shifted(const Raster& in, int dx, int dy) {
  const int w = in.width(), h = in.height();
  Raster out = Raster::Zeroed(w, h, in.channels(), in.depth());
  const auto within = [](int64_t v, int size) { return static_cast<int>(std::clamp<int64_t>(v, 0, size)); };
  const int x0 = within(dx, w), x1 = within(int64_t(w) + dx, w);
  const int y0 = within(dy, h), y1 = within(int64_t(h) + dy, h);
  const size_t pixel = static_cast<size_t>(in.channels()) * in.bytesPerSample();
  for (int y = y0; x0 < x1 && y < y1; ++y)
    std::memcpy(out.row(y) + x0 * pixel, in.row(y - dy) + (x0 - dx) * pixel, (x1 - x0) * pixel);
  return MakeShared(std::move(out));
}

void Shift(Document& doc, int position, const Descriptor& offset) {
  const DocState& s = doc.state();
  const Layer& l = s.layers[position];
  if (l.background) Failure(kName, "the background layer cannot be shifted; make it a layer first");
  double d[2] = {0, 0};
  const TypeID keys[2] = {code::keyHorizontal, code::keyVertical};
  for (int i = 0; i < 2; ++i)
    if (const Value* v = offset.Find(keys[i]))
      d[i] = std::round(Pixels(kName, keys[i], *v, s.resolution, i == 0 ? s.width : s.height));
  DocState next = s;
  Layer& m = next.layers[position];
  if (l.pixels) m.pixels = Shifted(*l.pixels, static_cast<int>(d[0]), static_cast<int>(d[1]));
  if (l.mask) m.mask = Shifted(*l.mask, static_cast<int>(d[0]), static_cast<int>(d[1]));  // moves with its layer
  doc.Commit(std::move(next), "Move");
}

void Run(CommandContext& ctx) {
  const Reference* ref = OptionalReference(kName, ctx.args, code::keyNull);
  Document& doc = DocumentOf(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  if (ref && ref->Front().desiredClass != code::classLayer)
    KeyFailure(kName, code::keyNull, "must name a layer, not " + Describe(ref->Front()), kParamErr);
  const int position = ref ? ResolveLayer(s, ref->Front(), kName) : s.targetLayer;
  const Value* to = ctx.args.Find(code::keyTo);
  if (!to) KeyFailure(kName, code::keyTo, "is missing", kNoSuchKey);
  if (to->type == typeObjectReference && to->reference && !to->reference->Empty() &&
      to->reference->Front().desiredClass == code::classLayer)
    return Reorder(doc, position, to->reference->Front());
  if ((to->type == typeObject || to->type == typeGlobalObject) && to->object && to->classID == code::keyOffset)
    return Shift(doc, position, *to->object);
  KeyFailure(kName, code::keyTo, "must be a layer place ([Lyr, Ordn Frnt] ...) or an Ofst object", kParamErr);
}

const bool registered = RegisterCommand(
    {.event = code::eventMove,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference,
               .help = "the layer (default: the target layer)"},
              {.key = code::keyTo, .type = 0, .required = true,
               .help = "where: [Lyr, Ordn Frnt/Back/Nxt /Prvs], [Lyr, index], or Ofst Hrzn Vrtc"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
