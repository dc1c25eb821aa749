// Pstr: posterize. Lvls (2..255) steps per colour channel.
#include <cmath>

#include "command_support.h"
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Posterize";

PixelOperation Build(const Descriptor& settings, const TargetInfo&) {
  const TypeID key = code::keyLevels;
  double levels = 0;
  if (!cmd::OptionalNumber(kName, settings, key, levels)) cmd::KeyFailure(kName, key, "is missing", kNoSuchKey);
  if (!(levels >= 2 && levels <= 255) || levels != std::floor(levels))
    cmd::KeyFailure(kName, key, "must be a whole number of levels from 2 to 255", kParamErr);
  const int n = static_cast<int>(levels);
  return [n](const Raster& src, Raster& dst, const PixelScope& scope) {
    const int colors = scope.transparency ? src.channels() - 1 : src.channels();
    ApplyToneTables(src, dst, std::vector<ToneTable>(colors, PosterizeTable(n, src.depth())), scope);
  };
}

const bool registeredKind = RegisterAdjustment({.kind = code::eventPosterize, .name = kName, .build = Build});

void Run(CommandContext& ctx) { ApplyAdjustment(ctx, *FindAdjustment(code::eventPosterize)); }

const bool registered = RegisterCommand(
    {.event = code::eventPosterize,
     .name = kName,
     .keys = {{.key = code::keyLevels, .type = 0, .required = true, .help = "steps per channel, 2..255"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
