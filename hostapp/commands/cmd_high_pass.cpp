// HghP: high pass of the target around mid-grey, radius Rds in pixels.
#include "filter_command.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "High Pass";
constexpr TypeID kRadius = TS_FOURCC('R', 'd', 's', ' ');

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, kRadius);  // in the table's range
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    HighPass(src, dst, radius, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = TS_FOURCC('H', 'g', 'h', 'P'),
     .name = kName,
     .keys = {{.key = kRadius, .type = typeUnitFloat, .required = true, .unit = KeyUnit::PixelDistance, .min = 0.1, .max = 1000,
               .help = "radius in pixels (#Pxl): details finer than it are kept"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
