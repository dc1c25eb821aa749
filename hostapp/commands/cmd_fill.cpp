// Fl  : fills the target inside the selection with a colour (Usng: the foreground or
// background colour, black, white, 50% gray or the colour under Clr ), blended in a
// mode (Md  ) at an opacity (Opct); PrsT keeps the layer's transparency.
#include <algorithm>
#include <cmath>

#include "blend_onto.h"
#include "color_object.h"
#include "command_support.h"
#include "filter_command.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Fill";

RGBColor FillColor(CommandContext& ctx) {
  const TypeID use = OptionalEnum(kName, ctx.args, code::keyUsing, 0);
  DocumentSet& docs = ctx.host.documents();
  if (use == 0) KeyFailure(kName, code::keyUsing, "is missing: say what to fill with", kNoSuchKey);
  RGBColor color;
  if (NamedColor(use, docs, color)) return color;
  if (use == code::enumColor) {
    if (!OptionalColor(kName, ctx.args, code::keyColor, color))
      KeyFailure(kName, code::keyColor, "is missing; filling with a colour needs it", kNoSuchKey);
    return color;
  }
  if (use == Sid("contentAware"))
    KeyFailure(kName, code::keyUsing, "asks for a content-aware fill, which this host does not make", kNotImplemented);
  KeyFailure(kName, code::keyUsing,
             "names " + IDText(use) + "; the foreground or background colour, black, white, gray or a colour is expected",
             kNotAvailableErr);
}

// The colour in the target's samples: its colour channels, or its grey for a
// one-channel target (a grey image, a mask, an alpha channel).
Raster Solid(const Raster& like, int colors, const RGBColor& c) {
  const double maxv = Raster::MaxValue(like.depth());
  auto sample = [&](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0) / 255 * maxv)); };
  const uint32_t values[3] = {sample(c.r), sample(c.g), sample(c.b)};
  const uint32_t grey = sample(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
  Raster top(like.width(), like.height(), colors, like.depth());
  uint32_t pixel[8];
  for (int ch = 0; ch < colors; ++ch) pixel[ch] = colors == 3 ? values[ch] : grey;
  FillPixels(top, pixel);
  return top;
}

void Run(CommandContext& ctx) {
  const RGBColor color = FillColor(ctx);
  const BlendMode mode = ReadBlendMode(kName, ctx.args, code::keyMode);
  const double opacity = ReadOpacity(kName, ctx.args, code::keyOpacity);
  const bool keepTransparency = OptionalBool(kName, ctx.args, code::keyPreserveTransparency, false);
  ApplyToTarget(ctx, kName, BlendOnto([color](const Raster& like, int colors) { return Solid(like, colors, color); },
                                      mode, opacity, keepTransparency));
}

const bool registered = RegisterCommand(
    {.event = code::eventFill,
     .name = kName,
     .keys = {{.key = code::keyUsing, .type = typeEnumerated, .required = true,
               .help = "FlCn FrgC, BckC, Blck, Wht , Gry  or Clr  (with Clr ); contentAware is refused"},
              {.key = code::keyColor, .type = 0, .help = "the colour object for Clr "},
              {.key = code::keyOpacity, .type = 0, .unit = KeyUnit::Percent, .min = 0, .max = 100,
               .help = "percent (default 100)"},
              {.key = code::keyMode, .type = typeEnumerated, .help = "the blend mode (default normal)"},
              {.key = code::keyPreserveTransparency, .type = typeBoolean, .help = "keep the layer's transparency"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
