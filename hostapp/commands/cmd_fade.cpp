// Fade: blends the result of the last filter with the state before it, at Opct
// percent and in blend mode Md (normal when not given).
#include <string>

#include "command_support.h"
#include "filter_command.h"
#include "tessela/hostapp/blend.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Fade";

const Raster* TargetOf(const DocState& s) {
  if (s.layers.empty()) return nullptr;
  const Layer& layer = s.target_layer();
  switch (s.target) {
    case EditTarget::Composite: return layer.pixels.get();
    case EditTarget::LayerMask: return layer.mask.get();
    case EditTarget::Alpha:
      return s.alphaIndex >= 0 && s.alphaIndex < static_cast<int>(s.alphas.size()) ? s.alphas[s.alphaIndex].pixels.get()
                                                                                   : nullptr;
  }
  return nullptr;
}

void Run(CommandContext& ctx) {
  Document& doc = cmd::DocumentOf(ctx.host, cmd::OptionalReference(kName, ctx.args, code::keyNull), kName);
  cmd::RequireEditable(doc, kName);
  const DocState* before = doc.BeforeLastFilter();
  if (before == nullptr) cmd::Failure(kName, "there is no filter to fade: something else changed the image since");
  const Value* opacity = ctx.args.Find(code::keyOpacity);
  if (opacity->unit != code::unitPercent)
    cmd::KeyFailure(kName, code::keyOpacity, "must be in percent (#Prc)", kParamErr);
  BlendMode mode = BlendMode::Normal;
  TypeID type = 0, value = 0;
  if (ctx.args.GetEnumerated(code::keyMode, type, value) && !cmd::BlendModeFromID(value, mode))
    cmd::KeyFailure(kName, code::keyMode, "names an unknown blend mode " + IDText(value), kParamErr);

  DocState next = doc.state();
  const Raster* was = TargetOf(*before);
  const Raster* now = TargetOf(next);
  if (was == nullptr || now == nullptr || was->width() != now->width() || was->height() != now->height() ||
      was->channels() != now->channels() || was->depth() != now->depth())
    cmd::Failure(kName, "the target is not the one the last filter changed");
  const int colors = next.target == EditTarget::Composite ? next.colorChannels() : 1;
  Raster out(now->width(), now->height(), now->channels(), now->depth());
  // The filtered state composited over the one before, as a layer of that opacity
  // and mode would be.
  BlendRaster(*was, *now, colors, mode, opacity->number / 100.0, nullptr, out);
  const std::string filter = doc.LastFilterName();
  Layer& layer = next.target_layer();
  SharedRaster faded = MakeShared(std::move(out));
  switch (next.target) {
    case EditTarget::Composite: layer.pixels = faded; break;
    case EditTarget::LayerMask: layer.mask = faded; break;
    case EditTarget::Alpha: next.alphas[next.alphaIndex].pixels = faded; break;
  }
  doc.Commit(std::move(next), "Fade " + filter);
}

const bool registered = RegisterCommand(
    {.event = code::eventFade,
     .name = kName,
     .keys = {{.key = code::keyOpacity, .type = typeUnitFloat, .required = true, .unit = KeyUnit::Percent, .min = 0, .max = 100,
               .help = "opacity of the last filter's result in percent (#Prc)"},
              {.key = code::keyMode, .type = typeEnumerated, .help = "blend mode (BlnM), normal when not given"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
