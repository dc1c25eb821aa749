// Fade: blends the result of the last filter with the state before it, at Opct
// percent and in blend mode Md (normal when not given).
#include <cstdint>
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

// Where the selection reaches at all: the filter changed nothing outside it, and a
// mode other than normal would blend the image there with itself (multiply would
// darken it). Inside, the filter's own weighting already lies in the result.
Raster SelectionReach(const Raster& selection) {
  Raster reach(selection.width(), selection.height(), 1, 8);
  const int step = selection.channels();
  for (int y = 0; y < selection.height(); ++y) {
    uint8_t* out = reach.row(y);
    if (selection.depth() == 16) {
      const uint16_t* in = selection.row16(y);
      for (int x = 0; x < selection.width(); ++x) out[x] = in[static_cast<size_t>(x) * step] > 0 ? 255 : 0;
    } else {
      const uint8_t* in = selection.row(y);
      for (int x = 0; x < selection.width(); ++x) out[x] = in[static_cast<size_t>(x) * step] > 0 ? 255 : 0;
    }
  }
  return reach;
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
  Raster reach;
  if (next.selection) {
    if (next.selection->width() != now->width() || next.selection->height() != now->height())
      cmd::Failure(kName, "the selection does not fit the image", kHostInternalError);
    reach = SelectionReach(*next.selection);
  }
  Raster out(now->width(), now->height(), now->channels(), now->depth());
  // The filtered state composited over the one before, as a layer of that opacity
  // and mode would be.
  BlendRaster(*was, *now, colors, mode, opacity->number / 100.0, reach.empty() ? nullptr : &reach, out);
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
