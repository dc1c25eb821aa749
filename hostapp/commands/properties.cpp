// Get for documents, layers and channels: the whole descriptor of one, or one of
// its properties, by index, identifier, name or ordinal. A property the object
// does not have is an error, as a host answers it.
#include <algorithm>

#include "command_support.h"
#include "files/metadata.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;

Value Points(double v) { return Value::UnitFloat(code::unitDistance, v); }

Descriptor DocumentDescriptor(DocumentSet& set, const Document& doc) {
  const DocState& s = doc.state();
  Descriptor d;
  d.Put(code::keyTitle, Value::String(doc.title()));
  d.Put(code::keyDocumentID, Value::Integer(static_cast<int32_t>(doc.id())));
  d.Put(code::keyItemIndex, Value::Integer(set.IndexOf(doc)));
  if (doc.format() != FileFormat::None) d.Put(code::keyFormat, Value::String(FormatName(doc.format())));
  if (!doc.path().empty()) d.Put(code::keyFileReference, Value::Alias(doc.path()));
  d.Put(code::keyIsDirty, Value::Boolean(doc.dirty()));
  d.Put(code::keyMode, Value::Enumerated(code::keyMode, ModeCode(s.mode)));
  d.Put(code::keyDepth, Value::Integer(s.depth));
  d.Put(code::keyWidth, Points(s.width * 72.0 / s.resolution));
  d.Put(code::keyHeight, Points(s.height * 72.0 / s.resolution));
  d.Put(code::keyResolution, Value::UnitFloat(code::unitDensity, s.resolution));
  if (!s.profile.empty())
    d.Put(Sid("profile"), Value::String(s.profile.name.empty() ? "Embedded profile" : s.profile.name));
  if (doc.exif() && !doc.exif()->empty()) {
    std::string text = ExifText(*doc.exif());
    if (!text.empty()) d.Put(Sid("EXIF"), Value::String(text));
  }
  // Counted as indexes count them, so that indexes 1 .. this name every layer.
  d.Put(code::keyNumberOfLayers,
        Value::Integer(static_cast<int32_t>(IndexedLayers(s).size()) - (s.hasBackground() ? 1 : 0)));
  d.Put(code::keyNumberOfChannels, Value::Integer(ChannelCount(s)));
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
      if (l.background || (l.pixels && l.pixels->at(x, y, cc) > 0)) {
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
  if (right <= left) left = top = right = bottom = 0;
  Descriptor r;
  r.Put(code::keyTop, Value::UnitFloat(code::unitPixels, top));
  r.Put(code::keyLeft, Value::UnitFloat(code::unitPixels, left));
  r.Put(code::keyBottom, Value::UnitFloat(code::unitPixels, bottom));
  r.Put(code::keyRight, Value::UnitFloat(code::unitPixels, right));
  return Value::Object(code::classRectangle, std::move(r));
}

Descriptor LayerDescriptor(const Document& doc, int position, TypeID wanted) {
  const DocState& s = doc.state();
  const Layer& l = s.layers[position];
  Descriptor d;
  d.Put(code::keyName, Value::String(l.name));
  d.Put(code::keyLayerID, Value::Integer(static_cast<int32_t>(l.id)));
  d.Put(code::keyItemIndex, Value::Integer(s.PositionToLayerIndex(position)));
  d.Put(code::keyBackground, Value::Boolean(l.background));
  d.Put(code::keyVisible, Value::Boolean(l.visible));
  d.Put(code::keyOpacity, Value::UnitFloat(code::unitPercent, l.opacity));
  d.Put(code::keyMode, Value::Enumerated(code::typeBlendMode, BlendModeID(l.blend)));
  d.Put(Sid("hasUserMask"), Value::Boolean(l.mask != nullptr));
  if (l.mask) d.Put(code::keyUserMaskEnabled, Value::Boolean(l.maskEnabled));
  d.Put(Sid("targetLayer"), Value::Boolean(position == s.targetLayer));
  // The extent costs a pass over the pixels: only when asked for it or for all.
  if (wanted == 0 || wanted == code::keyBounds) d.Put(code::keyBounds, Bounds(s, l));
  return d;
}

Descriptor ChannelDescriptor(const Document& doc, int channel) {
  const DocState& s = doc.state();
  Descriptor d;
  d.Put(code::keyChannelName, Value::String(ChannelName(s, channel)));
  if (channel == kMaskChannel) {
    d.Put(Sid("layerMask"), Value::Boolean(true));
    return d;
  }
  d.Put(code::keyItemIndex, Value::Integer(channel + 1));
  const int cc = s.colorChannels();
  if (channel >= cc) {
    const AlphaChannel& a = s.alphas[channel - cc];
    d.Put(Sid("ID"), Value::Integer(static_cast<int32_t>(a.id)));
    d.Put(code::keyVisible, Value::Boolean(a.visible));
    d.Put(Sid("alphaChannel"), Value::Boolean(true));
    d.Put(code::keyOpacity, Value::UnitFloat(code::unitPercent, a.opacity));
  } else {
    d.Put(code::keyVisible, Value::Boolean(true));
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
  if (wanted == code::keyBackground && ref.Front().desiredClass == code::classBackgroundLayer) {
    if (!doc.state().hasBackground())
      throw HostFailure(kNoSuchObjectErr, "Get: the document \"" + doc.title() + "\" has no background layer");
    out.Put(code::keyBackground, Value::Boolean(true));
    return;
  }
  AnswerProperty(ref, DocumentDescriptor(host.documents(), doc), out);
}

void GetLayer(Host& host, const Reference& ref, Descriptor& out) {
  const TypeID wanted = RequestedProperty(ref);
  Document& doc = ResolveDocument(host, ref, "Get");
  const RefElement* e = FindElement(ref, code::classLayer);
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
  const RefElement* e = FindElement(ref, code::classChannel);
  RefElement target;
  target.form = formEnumerated;
  target.desiredClass = code::classChannel;
  target.enumType = code::typeOrdinal;
  target.enumValue = code::enumTarget;
  const int channel = ResolveChannel(doc.state(), e ? *e : target, "Get");
  AnswerProperty(ref, ChannelDescriptor(doc, channel), out);
}

const bool registeredDocument = RegisterGetter(code::classDocument, GetDocument);
const bool registeredLayer = RegisterGetter(code::classLayer, GetLayer);
const bool registeredBackground = RegisterGetter(code::classBackgroundLayer, GetBackground);
const bool registeredChannel = RegisterGetter(code::classChannel, GetChannel);

}  // namespace
}  // namespace tessela::hostapp
