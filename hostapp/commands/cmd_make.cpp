// Mk  : makes a layer (above the target, or below it), an adjustment layer or fill
// layer above the target, a group, the background from a layer, an alpha channel,
// a layer mask, or a snapshot of a history state.
#include "adjustment_layer.h"
#include "command_support.h"
#include "layer_channel.h"
#include "document/edit_ops.h"
#include "layer_group.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Make";

// The properties a Usng object of class `cls` gives a new layer: name, opacity, mode.
const Descriptor* LayerProperties(CommandContext& ctx, TypeID cls, std::string& name, double& opacity,
                                  BlendMode& blend) {
  NewLayerProperties props{name, opacity, blend};
  const Descriptor* given = ReadNewLayerProperties(kName, ctx.args, cls, false, props);
  name = props.name, opacity = props.opacity, blend = props.blend;
  return given;
}

void MakeLayer(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const bool below = OptionalBool(kName, ctx.args, Sid("below"), false);
  std::string name = doc.NextLayerName();
  double opacity = 100;
  BlendMode blend = BlendMode::Normal;
  LayerProperties(ctx, code::classLayer, name, opacity, blend);
  if (below && s.target_layer().background)
    Failure(kName, "no layer can go below the background layer");
  CheckRoomForLayer(kName, s);
  Layer layer = tessela::hostapp::MakeLayer(s, doc.NewId(), name, false);
  layer.opacity = opacity;
  layer.blend = blend;
  DocState next = s;
  const int at = below ? s.targetLayer : s.targetLayer + 1;
  layer.parent = GroupForInsert(s, at);
  next.layers.insert(next.layers.begin() + at, std::move(layer));
  next.targetLayer = at;
  next.target = EditTarget::Composite;
  next.components = ~0u;
  doc.Commit(std::move(next), "New Layer");
  ctx.result.Put(code::keyLayerID, Value::Integer(static_cast<int32_t>(doc.state().layers[at].id)));
}

// The adjustment of a Type value: an object whose class is the kind with its
// settings, or the bare class of a kind that has none (Invert).
std::shared_ptr<const LayerAdjustment> AdjustmentOf(const Descriptor& props, const DocState& s) {
  const Value* type = props.Find(code::keyType);
  if (type == nullptr) KeyFailure(kName, code::keyType, "is missing: say which adjustment the layer makes", kNoSuchKey);
  if ((type->type == typeObject || type->type == typeGlobalObject) && type->object)
    return MakeLayerAdjustment(kName, type->classID, *type->object, s);
  if (type->type == typeType || type->type == typeGlobalClass) return MakeLayerAdjustment(kName, type->classID, {}, s);
  KeyFailure(kName, code::keyType, "must be an adjustment object such as Crvs or Lvls, not " + TypeName(type->type),
             kWrongType);
}

// An adjustment layer above the target, with a mask revealing the selection (all
// without one), which is then the target as painting on the layer goes there.
void MakeAdjustmentLayer(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  if (!ctx.args.Has(code::keyUsing))
    KeyFailure(kName, code::keyUsing, "is missing: an adjustment layer needs its Type", kNoSuchKey);
  std::string name;
  double opacity = 100;
  BlendMode blend = BlendMode::Normal;
  const Descriptor& props = *LayerProperties(ctx, code::classAdjustmentLayer, name, opacity, blend);
  if (OptionalBool(kName, props, code::keyGroup, false))
    KeyFailure(kName, code::keyGroup, "asks for a clipping mask, which adjustment layers cannot use yet", kNotImplemented);
  Layer layer;
  layer.adjustment = AdjustmentOf(props, s);
  layer.id = doc.NewId();
  layer.name = name.empty() ? doc.NextLayerName(layer.adjustment->kindName()) : name;
  layer.opacity = opacity;
  layer.blend = blend;
  const std::string kind = layer.adjustment->kindName();
  InsertMaskedLayer(ctx, doc, std::move(layer), kName, kind);
}

void MakeBackground(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  if (s.hasBackground()) Failure(kName, "the document has a background layer already");
  const Reference* from = OptionalReference(kName, ctx.args, code::keyUsing);
  const int position = from ? ResolveLayer(s, from->Front(), kName) : s.targetLayer;
  if (!s.layers[position].hasPixels())
    Failure(kName, "the layer \"" + s.layers[position].name + "\" has no pixels to make a background of");
  DocState next = s;
  Layer bg = AsBackground(s, s.layers[position], ctx.host.documents().background());
  bg.parent = 0;  // the bottom of the stack lies in no group
  next.layers.erase(next.layers.begin() + position);
  next.layers.insert(next.layers.begin(), std::move(bg));
  // The target stays on the same layers.
  if (next.targetLayer == position) next.targetLayer = 0;
  else if (next.targetLayer < position) ++next.targetLayer;
  doc.Commit(std::move(next), "Background From Layer");
}

void MakeMask(CommandContext& ctx, Document& doc) {
  const DocState& s = doc.state();
  const Value* using_ = ctx.args.Find(code::keyUsing);
  const bool fromLayer = using_ != nullptr && using_->type == typeObjectReference;
  const TypeID how = fromLayer ? 0 : OptionalEnum(kName, ctx.args, code::keyUsing, code::typeUserMaskOptions);
  DocState next = s;
  Layer& l = next.target_layer();
  if (l.mask) Failure(kName, "the layer \"" + l.name + "\" has a mask already");
  if (l.background) l = AsNormalLayer(s, l, "Layer 0");  // a background cannot carry a mask
  const uint32_t maxv = Raster::MaxValue(s.depth);
  Raster mask(s.width, s.height, 1, s.depth);
  if (fromLayer) mask = LayerChannel(s, RequiredReference(kName, ctx.args, code::keyUsing), kName, code::keyUsing);
  else switch (how) {
    case 0:
    case code::enumRevealAll: mask.Fill(maxv); break;
    case code::enumHideAll: mask.Fill(0); break;
    case code::enumRevealSelection:
    case code::enumHideSelection: {
      // Without a selection everything counts as selected.
      const bool hide = how == code::enumHideSelection;
      if (!s.selection)
        mask.Fill(hide ? 0 : maxv);
      else if (hide)
        Invert(*s.selection, mask);
      else
        mask = s.selection->Clone();
      break;
    }
    default: KeyFailure(kName, code::keyUsing, "must be RvlA, HdAl, RvlS or HdSl, not " + IDText(how), kParamErr);
  }
  l.mask = MakeShared(std::move(mask));
  l.maskEnabled = true;
  next.target = EditTarget::LayerMask;  // painting now goes into the mask
  doc.Commit(std::move(next), "Add Layer Mask");
}

void MakeChannel(CommandContext& ctx, Document& doc, const Descriptor* options) {
  const DocState& s = doc.state();
  AlphaChannel a;
  a.id = doc.NewId();
  a.name = doc.NextChannelName();
  a.visible = true;
  if (options) {
    a.name = OptionalString(kName, *options, code::keyName, a.name);
    const TypeID indicates = OptionalEnum(kName, *options, code::keyColorIndicates, code::typeMaskIndicator);
    if (indicates && indicates != code::enumMaskedAreas && indicates != code::enumSelectedAreas)
      KeyFailure(kName, code::keyColorIndicates, "must be MskA or SlcA, not " + IDText(indicates), kParamErr);
    a.colorIndicatesSelected = indicates == code::enumSelectedAreas;
    TypeID cls = 0;
    if (const Descriptor* color = options->GetObject(code::classColor, &cls)) {
      const TypeID keys[3] = {code::keyRed, code::keyGreen, code::keyBlue};
      for (int i = 0; i < 3; ++i) {
        double v;
        if (OptionalNumber(kName, *color, keys[i], v)) {
          if (v < 0 || v > 255) KeyFailure(kName, keys[i], "must lie between 0 and 255", kParamErr);
          a.color[i] = static_cast<uint8_t>(v + 0.5);
        }
      }
    } else if (options->Has(code::classColor)) {
      KeyFailure(kName, code::classColor, "must be an RGBC colour object", kWrongType);
    }
    double opacity;
    if (OptionalNumber(kName, *options, code::keyOpacity, opacity)) {
      if (opacity < 0 || opacity > 100) KeyFailure(kName, code::keyOpacity, "must lie between 0 and 100", kParamErr);
      a.opacity = static_cast<int>(opacity + 0.5);
    }
  }
  Raster r = Raster::Zeroed(s.width, s.height, 1, s.depth);  // nothing selected yet
  a.pixels = MakeShared(std::move(r));
  DocState next = s;
  next.alphas.push_back(std::move(a));
  next.target = EditTarget::Alpha;
  next.alphaIndex = static_cast<int>(next.alphas.size()) - 1;
  doc.Commit(std::move(next), "New Channel");
}

void MakeSnapshot(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  const std::string name = OptionalString(kName, ctx.args, code::keyName, doc.NextSnapshotName());
  DocState state = doc.state();
  if (const Reference* from = OptionalReference(kName, ctx.args, code::keyFrom)) {
    const RefElement& f = from->Front();
    const bool current = (f.form == formProperty && f.property == code::enumCurrentHistoryState) ||
                         (f.form == formEnumerated && f.enumValue == code::enumCurrentHistoryState);
    if (!current) {
      if (f.desiredClass != code::classHistoryState)
        KeyFailure(kName, code::keyFrom, "must name a history state, not " + Describe(f), kParamErr);
      int index = -1;
      if (f.form == formIndex) index = static_cast<int>(f.index) - 1;
      if (f.form == formName)
        for (int i = static_cast<int>(doc.history().size()) - 1; i >= 0 && index < 0; --i)
          if (doc.history()[i].name == f.name) index = i;
      if (index < 0 || index >= static_cast<int>(doc.history().size()))
        Failure(kName, "the " + Describe(f) + " does not exist", kNoSuchObjectErr);
      state = doc.history()[index].state;
    }
  }
  const TypeID how = OptionalEnum(kName, ctx.args, code::keyUsing, code::classHistoryState);
  if (how == code::enumMergedLayers) {
    if (!IsEditableMode(state.mode)) RequireEditable(doc, kName);
    state = Flattened(state, doc.NewId());
  } else if (how != 0 && how != code::enumFullDocument) {
    KeyFailure(kName, code::keyUsing, "must be FllD or MrgL, not " + IDText(how), kParamErr);
  }
  doc.AddSnapshot(name, std::move(state));
}

void Run(CommandContext& ctx) {
  const Reference* ref = OptionalReference(kName, ctx.args, code::keyNull);
  const Value* made = ctx.args.Find(code::keyNew);
  if (made) {
    // Nw : class Chnl with At = [channel Msk ] is a layer mask; an object or class
    // Chnl otherwise is an alpha channel.
    const bool isClass = made->type == typeType || made->type == typeGlobalClass;
    const bool isObject = (made->type == typeObject || made->type == typeGlobalObject) && made->object;
    if ((!isClass && !isObject) || made->classID != code::classChannel)
      KeyFailure(kName, code::keyNew, "must be the class or an object of class " + IDText(code::classChannel), kWrongType);
    Document& doc = DocumentOf(ctx.host, ref, kName);
    RequireEditable(doc, kName);
    const Reference* at = OptionalReference(kName, ctx.args, code::keyAt);
    if (at) {
      const RefElement& a = at->Front();
      if (a.desiredClass != code::classChannel || a.form != formEnumerated || a.enumValue != code::enumMask)
        KeyFailure(kName, code::keyAt, "must be the mask channel [Chnl, Chnl Msk ]", kParamErr);
      return MakeMask(ctx, doc);
    }
    return MakeChannel(ctx, doc, isObject ? made->object.get() : nullptr);
  }
  if (!ref) KeyFailure(kName, code::keyNull, "is missing: say what to make", kNoSuchKey);
  const RefElement& e = ref->Front();
  if (e.form == formClass && e.desiredClass == GroupClass()) return MakeLayerGroup(ctx, *ref);
  if (e.form == formClass && e.desiredClass == FillClass()) return MakeFillLayer(ctx, *ref);
  if (e.form == formClass) {
    switch (e.desiredClass) {
      case code::classLayer: return MakeLayer(ctx, *ref);
      case code::classAdjustmentLayer: return MakeAdjustmentLayer(ctx, *ref);
      case code::classBackgroundLayer: return MakeBackground(ctx, *ref);
      case code::classSnapshot: return MakeSnapshot(ctx, *ref);
      default: break;
    }
  }
  KeyFailure(kName, code::keyNull, "names " + Describe(e) + ", which cannot be made", kParamErr);
}

const bool registered = RegisterCommand(
    {.event = code::eventMake,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference, .help = "class Lyr , AdjL, BckL, SnpS, layerSection or contentLayer"},
              {.key = code::keyNew, .type = 0,
               .help = "class or object Chnl: an alpha channel, or with At a layer mask"},
              {.key = code::keyAt, .type = typeObjectReference, .help = "[Chnl, Chnl Msk ] for a layer mask"},
              {.key = code::keyUsing, .type = 0,
               .help = "layer properties (an AdjL or contentLayer object with its Type for an adjustment or fill "
                       "layer), the layer for a background, UsrM or a layer's [Chnl Trsp]/[Chnl Msk ] for a mask, or "
                       "HstS FllD/MrgL"},
              {.key = code::keyFrom, .type = typeObjectReference,
               .help = "the history state of a snapshot, or the layers a group takes"},
              {.key = code::keyName, .type = typeChar, .help = "name of a snapshot or group"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
