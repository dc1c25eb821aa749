// AppI: blends a layer's (or the merged image's) channels onto the target. With
// holds a calculation object: T   names the source ([Chnl Chnl RGB ] or one channel,
// of a layer or of the merged layers, [Lyr Ordn Mrgd], of the active document or of
// another open one of the same size, [Dcmn]), Clcn the blend mode, Opct
// the opacity, Invr inverts the source, PrsT keeps the target's transparency.
#include "blend_onto.h"
#include "command_support.h"
#include "document/refs.h"
#include "filter_command.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Apply Image";

// The colour channels of the source layer (or of the composite) at the document's size.
Raster SourceImage(const DocState& s, const Reference& ref) {
  const RefElement* layer = FindElement(ref, code::classLayer);
  if (layer == nullptr || (layer->form == formEnumerated && layer->enumValue == code::keyMerged))
    return CompositeImage(s, false);
  const Layer& l = s.layers[ResolveLayer(s, *layer, kName)];
  if (!l.pixels) KeyFailure(kName, code::keyTo, "names the layer \"" + l.name + "\", which has no pixels of its own", kParamErr);
  return l.pixels->Clone();
}

// Which channel of the source: -1 for all colour channels, else its index (the
// colour channels, then transparency at colorChannels).
int SourceChannel(const DocState& s, const Reference& ref) {
  const RefElement* channel = FindElement(ref, code::classChannel);
  if (channel == nullptr || channel->form != formEnumerated) return -1;
  switch (channel->enumValue) {
    case code::enumRGB:
    case code::enumComposite:
    case code::enumCompositeChannel: return -1;
    case code::enumTransparency: return s.colorChannels();
    default: break;
  }
  const int c = ResolveChannel(s, *channel, kName);
  if (c < 0 || c >= s.colorChannels())
    KeyFailure(kName, code::keyTo, "names " + Describe(*channel) + ", which is not a channel of the source", kParamErr);
  return c;
}

// The grey of the first three channels of image in the one channel of top.
template <typename T>
void GreyRows(const Raster& image, Raster& top) {
  const int ch = image.channels();
  for (int y = 0; y < image.height(); ++y) {
    const T* p = reinterpret_cast<const T*>(image.row(y));
    T* q = reinterpret_cast<T*>(top.row(y));
    for (int x = 0; x < image.width(); ++x, p += ch)
      q[x] = static_cast<T>(static_cast<uint32_t>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + 0.5));
  }
}

// The source as the target wants it: `colors` channels, a single channel repeated
// in each, inverted when asked.
Raster Adapted(const Raster& image, int channel, int sourceColors, bool invert, int colors) {
  Raster top(image.width(), image.height(), colors, image.depth());
  if (channel < 0 && colors == 1 && sourceColors == 3) {  // a mask or alpha takes the source's grey
    if (image.depth() == 16)
      GreyRows<uint16_t>(image, top);
    else
      GreyRows<uint8_t>(image, top);
  } else {
    for (int c = 0; c < colors; ++c) {
      const int from = channel >= 0 ? channel : (colors == sourceColors ? c : 0);
      if (from < image.channels())
        CopyChannels(image, from, top, c);
      else
        FillChannel(top, c, Raster::MaxValue(image.depth()));  // the transparency of an opaque background
    }
  }
  if (invert) Invert(top, top);
  return top;
}

void Run(CommandContext& ctx) {
  const Value* with = ctx.args.Find(code::keyWith);
  if (with == nullptr) KeyFailure(kName, code::keyWith, "is missing: it holds the calculation", kNoSuchKey);
  if (with->type != typeObject || !with->object)
    KeyFailure(kName, code::keyWith, "must be a calculation object ('Clcl'), not " + TypeName(with->type), kWrongType);
  const Descriptor& calc = *with->object;
  const Reference& source = RequiredReference(kName, calc, code::keyTo);
  if (calc.Has(Sid("source2")) || calc.Has(code::keyMask))
    KeyFailure(kName, code::keyWith, "blends through a mask, which this host does not do", kNotImplemented);
  const BlendMode mode = ReadBlendMode(kName, calc, code::keyCalculation);
  const double opacity = ReadOpacity(kName, calc, code::keyOpacity);
  const bool invert = OptionalBool(kName, calc, code::keyInvert, false);
  const bool keepTransparency = OptionalBool(kName, calc, code::keyPreserveTransparency, false);

  Document& doc = ResolveDocument(ctx.host, source, kName);
  const DocState& s = doc.state();
  RequireEditable(doc, kName);
  if (const Document* target = ctx.host.documents().Active(); target != nullptr && target != &doc) {
    // Another open document lends its pixels place for place: only one of the
    // same size and depth can.
    const DocState& t = target->state();
    if (s.width != t.width || s.height != t.height)
      KeyFailure(kName, code::keyTo,
                 "names the document \"" + doc.title() + "\" of " + std::to_string(s.width) + " x " +
                     std::to_string(s.height) + " pixels; the source must have the size of \"" + target->title() +
                     "\" (" + std::to_string(t.width) + " x " + std::to_string(t.height) + " pixels)",
                 kParamErr);
    if (s.depth != t.depth)
      KeyFailure(kName, code::keyTo,
                 "names the document \"" + doc.title() + "\" of " + std::to_string(s.depth) +
                     " bits per channel; the source must have the depth of \"" + target->title() + "\" (" +
                     std::to_string(t.depth) + " bits)",
                 kParamErr);
  }
  const int channel = SourceChannel(s, source);
  const int sourceColors = s.colorChannels();
  const Raster image = SourceImage(s, source);
  ApplyToTarget(ctx, kName,
                BlendOnto([&](const Raster&, int colors) { return Adapted(image, channel, sourceColors, invert, colors); },
                          mode, opacity, keepTransparency));
}

const bool registered = RegisterCommand(
    {.event = code::eventApplyImage,
     .name = kName,
     .keys = {{.key = code::keyWith, .type = typeObject, .required = true,
               .help = "Clcl object: T   the source channel and layer, Clcn the blend mode, Opct, Invr, PrsT"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
