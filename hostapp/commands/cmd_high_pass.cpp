// HghP: high pass of the target around mid-grey, radius Rds in pixels.
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "High Pass";

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, code::keyRadius);  // in the table's range
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    HighPass(src, dst, radius, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = code::eventHighPass,
     .name = kName,
     .keys = {{.key = code::keyRadius, .type = typeUnitFloat, .required = true, .unit = KeyUnit::PixelDistance, .min = 0.1, .max = 1000,
               .help = "radius in pixels (#Pxl): details finer than it are kept"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
