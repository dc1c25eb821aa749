// Thrs: threshold. White where the luminance reaches Lvl  (1..255), black elsewhere.
#include "command_support.h"
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Threshold";

PixelOperation Build(const Descriptor& settings, const TargetInfo&) {
  double level = 0;
  if (!cmd::OptionalNumber(kName, settings, code::keyLevel, level))
    cmd::KeyFailure(kName, code::keyLevel, "is missing", kNoSuchKey);
  if (!(level >= 1 && level <= 255)) cmd::KeyFailure(kName, code::keyLevel, "must lie between 1 and 255", kParamErr);
  return [level](const Raster& src, Raster& dst, const PixelScope& scope) { Threshold(src, dst, level, scope); };
}

const bool registeredKind = RegisterAdjustment({.kind = code::eventThreshold, .name = kName, .build = Build});

void Run(CommandContext& ctx) { ApplyAdjustment(ctx, *FindAdjustment(code::eventThreshold)); }

const bool registered = RegisterCommand(
    {.event = code::eventThreshold,
     .name = kName,
     .keys = {{.key = code::keyLevel, .type = 0, .required = true, .help = "the luminance level, 1..255"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
