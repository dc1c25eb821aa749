// Get for documents, layers and channels: the whole descriptor of one, or one of
// its properties, by index, identifier, name or ordinal. A property the object
// does not have is an error, as a host answers it.
#include <algorithm>

#include "command_support.h"
#include "files/exif.h"
#include "tessela/hostapp/document_set.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;

Value Points(double v) { return Value::UnitFloat(code::Points, v); }

Descriptor DocumentDescriptor(DocumentSet& set, const Document& doc) {
  const DocState& s = doc.state();
  Descriptor d;
  d.Put(code::Title, Value::String(doc.title()));
  d.Put(code::DocumentID, Value::Integer(static_cast<int32_t>(doc.id())));
  d.Put(code::ItemIndex, Value::Integer(set.IndexOf(doc)));
  if (doc.format() != FileFormat::None) d.Put(code::Format, Value::String(FormatName(doc.format())));
  if (!doc.path().empty()) d.Put(code::FileReference, Value::Alias(doc.path()));
  d.Put(code::IsDirty, Value::Boolean(doc.dirty()));
  d.Put(code::Mode, Value::Enumerated(code::Mode, ModeCode(s.mode)));
  d.Put(code::Depth, Value::Integer(s.depth));
  d.Put(code::Width, Points(s.width * 72.0 / s.resolution));
  d.Put(code::Height, Points(s.height * 72.0 / s.resolution));
  d.Put(code::Resolution, Value::UnitFloat(code::Density, s.resolution));
  if (!s.profile.empty())
    d.Put(Sid("profile"), Value::String(s.profile.name.empty() ? "Embedded profile" : s.profile.name));
  if (doc.exif() && !doc.exif()->empty()) {
    std::string text = ExifText(*doc.exif());
    if (!text.empty()) d.Put(Sid("EXIF"), Value::String(text));
  }
  d.Put(code::NumberOfLayers, Value::Integer(s.LayerCount()));
  d.Put(code::NumberOfChannels, Value::Integer(ChannelCount(s)));
  d.Put(Sid("hasBackgroundLayer"), Value::Boolean(s.hasBackground()));
  d.Put(Sid("targetLayerIndex"), Value::Integer(s.layers.empty() ? 0 : s.PositionToLayerIndex(s.targetLayer)));
  d.Put(Sid("numberOfHistoryStates"), Value::Integer(static_cast<int32_t>(doc.history().size())));
  d.Put(Sid("numberOfSnapshots"), Value::Integer(static_cast<int32_t>(doc.snapshots().size())));
  return d;
}

Value Bounds(const DocState& s, const Layer& l) {
  // The extent of the layer's visible pixels.
  int left = s.width, top = s.height, right = 0, bottom = 0;
  const int cc = s.colorChannels();
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (l.background || l.pixels->at(x, y, cc) > 0) {
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
  if (right <= left) left = top = right = bottom = 0;
  Descriptor r;
  r.Put(code::Top, Value::UnitFloat(code::Pixels, top));
  r.Put(code::Left, Value::UnitFloat(code::Pixels, left));
  r.Put(code::Bottom, Value::UnitFloat(code::Pixels, bottom));
  r.Put(code::Right, Value::UnitFloat(code::Pixels, right));
  return Value::Object(code::Rectangle, std::move(r));
}

Descriptor LayerDescriptor(const Document& doc, int position, TypeID wanted) {
  const DocState& s = doc.state();
  const Layer& l = s.layers[position];
  Descriptor d;
  d.Put(code::Name, Value::String(l.name));
  d.Put(code::LayerID, Value::Integer(static_cast<int32_t>(l.id)));
  d.Put(code::ItemIndex, Value::Integer(s.PositionToLayerIndex(position)));
  d.Put(code::Background, Value::Boolean(l.background));
  d.Put(code::Visible, Value::Boolean(l.visible));
  d.Put(code::Opacity, Value::UnitFloat(code::Percent, l.opacity));
  d.Put(code::Mode, Value::Enumerated(code::BlendModeType, BlendModeID(l.blend)));
  d.Put(Sid("hasUserMask"), Value::Boolean(l.mask != nullptr));
  if (l.mask) d.Put(code::C("UsrM"), Value::Boolean(l.maskEnabled));
  d.Put(Sid("targetLayer"), Value::Boolean(position == s.targetLayer));
  // The extent costs a pass over the pixels: only when asked for it or for all.
  if (wanted == 0 || wanted == code::Bounds) d.Put(code::Bounds, Bounds(s, l));
  return d;
}

Descriptor ChannelDescriptor(const Document& doc, int channel) {
  const DocState& s = doc.state();
  Descriptor d;
  d.Put(code::ChannelName, Value::String(ChannelName(s, channel)));
  if (channel == kMaskChannel) {
    d.Put(Sid("layerMask"), Value::Boolean(true));
    return d;
  }
  d.Put(code::ItemIndex, Value::Integer(channel + 1));
  const int cc = s.colorChannels();
  if (channel >= cc) {
    const AlphaChannel& a = s.alphas[channel - cc];
    d.Put(Sid("ID"), Value::Integer(static_cast<int32_t>(a.id)));
    d.Put(code::Visible, Value::Boolean(a.visible));
    d.Put(Sid("alphaChannel"), Value::Boolean(true));
    d.Put(code::Opacity, Value::UnitFloat(code::Percent, a.opacity));
  } else {
    d.Put(code::Visible, Value::Boolean(true));
    d.Put(Sid("alphaChannel"), Value::Boolean(false));
  }
  const bool targeted = channel >= cc ? (s.target == EditTarget::Alpha && s.alphaIndex == channel - cc)
                                      : (s.target == EditTarget::Composite && (s.components & (1u << channel)));
  d.Put(Sid("targetChannel"), Value::Boolean(targeted));
  return d;
}

void GetDocument(Host& host, const Reference& ref, Descriptor& out) {
  const TypeID wanted = RequestedProperty(ref);
  Document& doc = ResolveDocument(host, ref, "Get");
  // [property Bckg of class BckL]: is there a background layer?
  if (wanted == code::Background && ref.Front().desiredClass == code::BackgroundLayer) {
    if (!doc.state().hasBackground())
      throw HostFailure(kNoSuchObjectErr, "Get: the document \"" + doc.title() + "\" has no background layer");
    out.Put(code::Background, Value::Boolean(true));
    return;
  }
  AnswerProperty(ref, DocumentDescriptor(host.documents(), doc), out);
}

void GetLayer(Host& host, const Reference& ref, Descriptor& out) {
  const TypeID wanted = RequestedProperty(ref);
  Document& doc = ResolveDocument(host, ref, "Get");
  const RefElement* e = FindElement(ref, code::Layer);
  const DocState& s = doc.state();
  if (s.layers.empty()) throw HostFailure(kNoSuchObjectErr, "Get: the document has no layers");
  const int position = e ? ResolveLayer(s, *e, "Get") : s.targetLayer;
  AnswerProperty(ref, LayerDescriptor(doc, position, wanted), out);
}

void GetBackground(Host& host, const Reference& ref, Descriptor& out) {
  Document& doc = ResolveDocument(host, ref, "Get");
  if (!doc.state().hasBackground())
    throw HostFailure(kNoSuchObjectErr, "Get: the document \"" + doc.title() + "\" has no background layer");
  AnswerProperty(ref, LayerDescriptor(doc, 0, RequestedProperty(ref)), out);
}

void GetChannel(Host& host, const Reference& ref, Descriptor& out) {
  Document& doc = ResolveDocument(host, ref, "Get");
  const RefElement* e = FindElement(ref, code::Channel);
  RefElement target;
  target.form = formEnumerated;
  target.desiredClass = code::Channel;
  target.enumType = code::Ordinal;
  target.enumValue = code::Target;
  const int channel = ResolveChannel(doc.state(), e ? *e : target, "Get");
  AnswerProperty(ref, ChannelDescriptor(doc, channel), out);
}

const bool registeredDocument = RegisterGetter(code::Document, GetDocument);
const bool registeredLayer = RegisterGetter(code::Layer, GetLayer);
const bool registeredBackground = RegisterGetter(code::BackgroundLayer, GetBackground);
const bool registeredChannel = RegisterGetter(code::Channel, GetChannel);

}  // namespace
}  // namespace tessela::hostapp
