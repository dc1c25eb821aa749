// setd: sets the selection (none, all, a rectangle, a channel), the properties of
// a layer, the foreground and background colours, and the application's colour
// settings and interface preferences.
#include <algorithm>
#include <cmath>

#include "adjustment_layer.h"
#include "color_object.h"
#include "command_support.h"
#include "document/edit_ops.h"
#include "layer_group.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Set";

const Value& Target(const CommandContext& ctx) {
  const Value* v = ctx.args.Find(code::keyTo);
  if (!v) KeyFailure(kName, code::keyTo, "is missing", kNoSuchKey);
  return *v;
}

const Descriptor& TargetObject(const CommandContext& ctx, TypeID& cls) {
  const Value& v = Target(ctx);
  if ((v.type != typeObject && v.type != typeGlobalObject) || !v.object)
    KeyFailure(kName, code::keyTo, "must be an object, not " + TypeName(v.type), kWrongType);
  cls = v.classID;
  return *v.object;
}

// --- the selection ---------------------------------------------------------

SharedRaster ChannelAsSelection(const DocState& s, const RefElement& e) {
  if (e.form == formEnumerated && e.enumType == code::classChannel && e.enumValue == code::enumTransparency) {
    const Layer& l = s.target_layer();
    Raster m(s.width, s.height, 1, s.depth);
    if (l.background || !l.pixels)
      m.Fill(Raster::MaxValue(s.depth));
    else
      CopyChannels(*l.pixels, s.colorChannels(), m, 0);
    return MakeShared(std::move(m));
  }
  const int channel = ResolveChannel(s, e, kName);
  if (channel == kMaskChannel) return s.target_layer().mask;
  if (channel < s.colorChannels()) {  // a colour channel's lightness
    if (!s.target_layer().pixels)
      Failure(kName, "the layer \"" + s.target_layer().name + "\" is an adjustment layer and has no colour channels to load");
    Raster m(s.width, s.height, 1, s.depth);
    CopyChannels(*s.target_layer().pixels, channel, m, 0);
    return MakeShared(std::move(m));
  }
  return s.alphas[channel - s.colorChannels()].pixels;
}

void SetSelection(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const Value& to = Target(ctx);
  DocState next = s;
  std::string history;
  if (to.type == typeEnumerated) {
    if (to.enumType != code::typeOrdinal || (to.enumValue != code::enumNone && to.enumValue != code::enumAll))
      KeyFailure(kName, code::keyTo, "must be Ordn None or Ordn Al   for the selection", kParamErr);
    if (to.enumValue == code::enumNone) {
      next.selection.reset();
      history = "Deselect";
    } else {
      Raster all(s.width, s.height, 1, s.depth);
      all.Fill(Raster::MaxValue(s.depth));
      next.selection = MakeShared(std::move(all));
      history = "Select All";
    }
  } else if ((to.type == typeObject || to.type == typeGlobalObject) && to.classID == code::classRectangle && to.object) {
    const Descriptor& r = *to.object;
    double edge[4];
    const TypeID keys[4] = {code::keyTop, code::keyLeft, code::keyBottom, code::keyRight};
    for (int i = 0; i < 4; ++i) {
      const Value* v = r.Find(keys[i]);
      if (!v) KeyFailure(kName, keys[i], "of the rectangle is missing", kNoSuchKey);
      edge[i] = std::round(Pixels(kName, keys[i], *v, s.resolution, i % 2 ? s.width : s.height));
    }
    const int top = std::clamp(static_cast<int>(edge[0]), 0, s.height), left = std::clamp(static_cast<int>(edge[1]), 0, s.width);
    const int bottom = std::clamp(static_cast<int>(edge[2]), 0, s.height), right = std::clamp(static_cast<int>(edge[3]), 0, s.width);
    if (bottom <= top || right <= left) KeyFailure(kName, code::keyTo, "is a rectangle with no pixels inside the image", kParamErr);
    Raster m = Raster::Zeroed(s.width, s.height, 1, s.depth);
    for (int y = top; y < bottom; ++y) {
      if (s.depth == 16)
        std::fill(m.row16(y) + left, m.row16(y) + right, static_cast<uint16_t>(Raster::MaxValue(16)));
      else
        std::fill(m.row(y) + left, m.row(y) + right, static_cast<uint8_t>(Raster::MaxValue(8)));
    }
    next.selection = MakeShared(std::move(m));
    history = "Rectangular Marquee";
  } else if (to.type == typeObjectReference && to.reference && !to.reference->Empty() &&
             to.reference->Front().desiredClass == code::classChannel) {
    next.selection = ChannelAsSelection(s, to.reference->Front());
    history = "Load Selection";
  } else {
    KeyFailure(kName, code::keyTo, "must be Ordn None, Ordn Al  , a rectangle or a channel for the selection", kParamErr);
  }
  doc.Commit(std::move(next), history);
}

// --- layer properties ---------------------------------------------------------

void SetLayer(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  TypeID cls = 0;
  const Descriptor& props = TargetObject(ctx, cls);
  if (cls != code::classLayer && cls != GroupClass())
    KeyFailure(kName, code::keyTo, "must be an object of class " + IDText(code::classLayer), kWrongType);
  const DocState& s = doc.state();
  const int position = ResolveLayer(s, ref.Front(), kName);
  DocState next = s;
  Layer& l = next.layers[position];
  bool renamed = false, other = false;
  if (props.Has(code::keyName)) {
    std::string name = OptionalString(kName, props, code::keyName, l.name);
    if (name.empty()) KeyFailure(kName, code::keyName, "must not be empty", kParamErr);
    renamed = name != l.name;
    l.name = name;
  }
  double opacity;
  if (OptionalNumber(kName, props, code::keyOpacity, opacity)) {
    if (opacity < 0 || opacity > 100) KeyFailure(kName, code::keyOpacity, "must lie between 0 and 100 percent", kParamErr);
    if (l.background && opacity != 100) Failure(kName, "the background layer has no opacity");
    l.opacity = opacity;
    other = true;
  }
  if (props.Has(code::keyMode)) {
    TypeID mode = OptionalEnum(kName, props, code::keyMode, 0);
    BlendMode blend = l.blend;
    bool passThrough = false;
    if (!LayerModeFromID(mode, passThrough, blend))
      KeyFailure(kName, code::keyMode, "names an unknown blend mode " + IDText(mode), kParamErr);
    if (l.background && (passThrough || blend != BlendMode::Normal)) Failure(kName, "the background layer blends normally only");
    if (passThrough && !l.group) Failure(kName, "the layer \"" + l.name + "\" is no group and cannot pass through", kParamErr);
    l.blend = blend;
    l.passThrough = passThrough;
    other = true;
  }
  if (props.Has(code::keyVisible)) {
    l.visible = OptionalBool(kName, props, code::keyVisible, l.visible);
    other = true;
  }
  if (props.Has(code::keyUserMaskEnabled)) {
    const bool enabled = OptionalBool(kName, props, code::keyUserMaskEnabled, l.maskEnabled);
    if (!l.mask) Failure(kName, "the layer \"" + l.name + "\" has no mask");
    l.maskEnabled = enabled;
    other = true;
  }
  doc.Commit(std::move(next), renamed && !other ? "Rename Layer" : "Layer Properties");
}

// The adjustment of an adjustment layer: T is an object of its kind whose keys
// replace those the layer's settings had.
void SetAdjustment(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  TypeID cls = 0;
  const Descriptor& changes = TargetObject(ctx, cls);
  const DocState& s = doc.state();
  const int position = ResolveLayer(s, ref.Front(), kName);
  const Layer& l = s.layers[position];
  if (!l.isAdjustment()) Failure(kName, "the layer \"" + l.name + "\" is not an adjustment layer", kParamErr);
  DocState next = s;
  next.layers[position].adjustment = ChangedLayerAdjustment(kName, *l.adjustment, cls, changes, s);
  doc.Commit(std::move(next), "Modify " + l.adjustment->kindName() + " Layer");
}

// --- colours -------------------------------------------------------------------

RGBColor ReadColor(const CommandContext& ctx) {
  TypeID cls = 0;
  const Descriptor& c = TargetObject(ctx, cls);
  return ColorFromObject(kName, code::keyTo, cls, c);
}

// --- application preferences ------------------------------------------------------

void SetColorSettings(CommandContext& ctx) {
  TypeID cls = 0;
  const Descriptor& c = TargetObject(ctx, cls);
  HostSettings& s = ctx.host.settings();
  auto& presets = ctx.host.documents().colorPresets();
  const TypeID keys[3] = {Sid("askMismatchOpening"), Sid("askMismatchPasting"), Sid("askMissing")};
  bool* flags[3] = {&s.askWhenOpeningMismatch, &s.askWhenPastingMismatch, &s.askWhenOpeningMissingProfile};
  // Read everything before changing anything.
  std::string name = OptionalString(kName, c, code::keyName, "");
  bool given[3], value[3];
  for (int i = 0; i < 3; ++i) {
    given[i] = c.Has(keys[i]);
    value[i] = OptionalBool(kName, c, keys[i], *flags[i]);
  }
  if (!presets.count(s.colorSettingsName) && s.colorSettingsName != "Custom")
    presets[s.colorSettingsName] = {s.askWhenOpeningMismatch, s.askWhenPastingMismatch, s.askWhenOpeningMissingProfile};
  if (!name.empty()) {
    // A named preset brings its prompts back.
    s.colorSettingsName = name;
    auto it = presets.find(name);
    if (it != presets.end()) {
      s.askWhenOpeningMismatch = it->second[0];
      s.askWhenPastingMismatch = it->second[1];
      s.askWhenOpeningMissingProfile = it->second[2];
    }
  }
  bool changed = false;
  for (int i = 0; i < 3; ++i)
    if (given[i] && *flags[i] != value[i]) *flags[i] = value[i], changed = true;
  // Prompts that no longer match the preset make the settings a custom set.
  if (changed) {
    auto it = presets.find(s.colorSettingsName);
    const bool matches = it != presets.end() && it->second[0] == s.askWhenOpeningMismatch &&
                         it->second[1] == s.askWhenPastingMismatch &&
                         it->second[2] == s.askWhenOpeningMissingProfile;
    if (!matches) s.colorSettingsName = "Custom";
  }
}

void SetInterfacePrefs(CommandContext& ctx) {
  HostSettings& s = ctx.host.settings();
  if (s.versionMajor < 11) KeyFailure(kName, code::keyNull, "names interface preferences, which this host version does not have", kNoSuchKey);
  TypeID cls = 0;
  const Descriptor& c = TargetObject(ctx, cls);
  const bool tabs = OptionalBool(kName, c, Sid("openNewDocsAsTabs"), s.openNewDocsAsTabs);
  const bool tips = OptionalBool(kName, c, Sid("showToolTips"), s.showToolTips);
  s.openNewDocsAsTabs = tabs;
  s.showToolTips = tips;
}

void Run(CommandContext& ctx) {
  const Reference& ref = RequiredReference(kName, ctx.args, code::keyNull);
  const RefElement& e = ref.Front();
  if (e.form == formProperty) {
    const TypeID owner = ref.Elements().size() > 1 ? ref.Elements()[1].desiredClass : e.desiredClass;
    if (e.property == code::keySelection) return SetSelection(ctx, ref);
    if (e.property == code::keyForegroundColor) {
      ctx.host.documents().foreground() = ReadColor(ctx);
      return;
    }
    if (e.property == code::keyBackgroundColor) {
      ctx.host.documents().background() = ReadColor(ctx);
      return;
    }
    if (owner == code::classApplication || e.desiredClass == code::classApplication) {
      if (e.property == Sid("colorSettings")) return SetColorSettings(ctx);
      if (e.property == Sid("interfacePrefs")) return SetInterfacePrefs(ctx);
    }
    KeyFailure(kName, code::keyNull, "names the property " + IDText(e.property) + ", which cannot be set", kParamErr);
  }
  if (e.desiredClass == code::classLayer || e.desiredClass == GroupClass()) return SetLayer(ctx, ref);
  if (e.desiredClass == FillClass()) return SetFillContent(ctx, ref);
  if (e.desiredClass == code::classAdjustmentLayer) return SetAdjustment(ctx, ref);
  KeyFailure(kName, code::keyNull, "names " + Describe(e) + ", which cannot be set", kParamErr);
}

const bool registered = RegisterCommand(
    {.event = code::eventSet,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference, .required = true,
               .help = "what to set: the selection, a layer or group, an adjustment layer's adjustment, a fill layer's content, the foreground or background colour, colour settings, "
                       "interface preferences"},
              {.key = code::keyTo, .type = 0, .required = true, .help = "the new value"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
