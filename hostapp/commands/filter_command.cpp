#include "filter_command.h"

#include <string>

#include "command_support.h"
#include "document/refs.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

namespace {

// The raster a command edits in a state, and whether its last channel is transparency.
SharedRaster* TargetRaster(DocState& s, bool& transparency) {
  transparency = false;
  if (s.layers.empty()) return nullptr;
  Layer& layer = s.target_layer();
  // An adjustment layer's, fill layer's or group's only pixels are its mask.
  if (!layer.hasPixels()) return layer.mask ? &layer.mask : nullptr;
  switch (s.target) {
    case EditTarget::Composite:
      transparency = layer.hasTransparency() && layer.pixels && layer.pixels->channels() > s.colorChannels();
      return &layer.pixels;
    case EditTarget::LayerMask: return layer.mask ? &layer.mask : nullptr;
    case EditTarget::Alpha:
      if (s.alphaIndex >= 0 && s.alphaIndex < static_cast<int>(s.alphas.size())) return &s.alphas[s.alphaIndex].pixels;
      return nullptr;
  }
  return nullptr;
}

Document& EditedDocument(CommandContext& ctx, const char* name) {
  Document& doc = cmd::DocumentOf(ctx.host, cmd::OptionalReference(name, ctx.args, code::keyNull), name);
  cmd::RequireEditable(doc, name);
  return doc;
}

}  // namespace

TargetInfo DescribeTarget(CommandContext& ctx, const char* name) {
  Document& doc = EditedDocument(ctx, name);
  const DocState& s = doc.state();
  TargetInfo info;
  info.depth = s.depth;
  const bool layerColor = s.target == EditTarget::Composite && !(!s.layers.empty() && !s.target_layer().hasPixels());
  info.colorChannels = layerColor ? s.colorChannels() : 1;
  info.rgb = layerColor && s.mode == ColorMode::RGB;
  info.state = &s;
  return info;
}

void ApplyToTarget(CommandContext& ctx, const char* name, const PixelOperation& op) {
  Document& doc = EditedDocument(ctx, name);
  DocState next = doc.state();
  bool transparency = false;
  SharedRaster* target = TargetRaster(next, transparency);
  if (target == nullptr || *target == nullptr || (*target)->empty())
    cmd::Failure(name, "there is nothing to change in the target");
  const Raster& src = **target;
  PixelScope scope;
  scope.transparency = transparency;
  scope.selection = next.selection.get();
  if (scope.selection && (scope.selection->width() != src.width() || scope.selection->height() != src.height()))
    cmd::Failure(name, "the selection does not fit the image", kHostInternalError);

  Raster dst(src.width(), src.height(), src.channels(), src.depth());
  try {
    op(src, dst, scope);
  } catch (const std::invalid_argument& e) {
    // The operations name themselves; the command's name leads the message.
    cmd::Failure(name, e.what(), kParamErr);
  }
  // Colour channels left out of the targeted components keep their pixels.
  if (next.target == EditTarget::Composite && next.target_layer().hasPixels()) {
    const int cc = next.colorChannels();
    for (int c = 0; c < cc; ++c)
      if (!(next.components & (1u << c))) CopyChannels(src, c, dst, c);
  }
  *target = MakeShared(std::move(dst));
  doc.CommitFilter(std::move(next), name);
}

double RadiusArgument(CommandContext& ctx, const char* name, TypeID key) {
  double number = 0;
  if (!cmd::OptionalNumber(name, ctx.args, key, number)) cmd::KeyFailure(name, key, "is missing", kNoSuchKey);
  Document* doc = ctx.host.documents().Active();
  const double resolution = doc ? doc->state().resolution : 72.0;
  return KeyNumber(name, KeySpec{.key = key, .unit = KeyUnit::PixelDistance}, *ctx.args.Find(key), resolution);
}

int AdjustedChannel(const TargetInfo& target, const char* name, const Descriptor& adjustment) {
  const TypeID key = code::keyChannel;
  const Reference* ref = adjustment.GetReference(key);
  if (ref == nullptr || ref->Empty()) cmd::KeyFailure(name, key, "must name a channel", kNoSuchKey);
  const RefElement& e = ref->Front();
  if (e.form == formEnumerated && (e.enumValue == code::enumComposite || e.enumValue == code::enumRGB ||
                                   e.enumValue == code::enumCompositeChannel))
    return -1;
  if (target.state == nullptr) cmd::Failure(name, "no document is open");
  const DocState& s = *target.state;
  const int channel = ResolveChannel(s, e, name);
  if (channel < 0 || channel >= s.colorChannels())
    cmd::KeyFailure(name, key, "names a channel that is not a colour channel of the image", kParamErr);
  return channel;
}

PixelOperation ChannelAdjustments(const TargetInfo& target, const char* name, const char* objectClass,
                                  const List* adjustments, const AdjustmentReader& read) {
  std::vector<ToneTable> tables(target.colorChannels);
  ToneTable composite;
  for (size_t i = 0; adjustments != nullptr && i < adjustments->Count(); ++i) {
    const Value& a = adjustments->At(i);
    const std::string where = "adjustment " + std::to_string(i + 1);
    if (a.type != typeObject || !a.object)
      throw HostFailure(kWrongType, std::string(name) + ": " + where + " must be a " + objectClass + " object");
    ChannelTable t = read(*a.object, target, where);
    if (t.channel < 0)
      composite = std::move(t.table);
    else if (t.channel < target.colorChannels)
      tables[t.channel] = std::move(t.table);
  }
  for (ToneTable& t : tables) {
    if (composite.empty()) continue;
    t = t.empty() ? composite : ComposeTables(t, composite);
  }
  return [tables = std::move(tables)](const Raster& src, Raster& dst, const PixelScope& scope) {
    ApplyToneTables(src, dst, tables, scope);
  };
}

namespace {
std::vector<AdjustmentKind>& Kinds() {
  static std::vector<AdjustmentKind> kinds;
  return kinds;
}
}  // namespace

bool RegisterAdjustment(AdjustmentKind kind) {
  if (FindAdjustment(kind.kind) != nullptr) return false;
  Kinds().push_back(std::move(kind));
  return true;
}

const AdjustmentKind* FindAdjustment(TypeID kind) {
  for (const AdjustmentKind& k : Kinds())
    if (k.kind == kind) return &k;
  return nullptr;
}

void ApplyAdjustment(CommandContext& ctx, const AdjustmentKind& kind) {
  const PixelOperation op = kind.build(ctx.args, DescribeTarget(ctx, kind.name));
  ApplyToTarget(ctx, kind.name, op);
}

}  // namespace tessela::hostapp
