// GsnB: Gaussian blur of the target, radius Rds in pixels (the standard deviation).
#include "filter_command.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Gaussian Blur";
constexpr TypeID kRadius = TS_FOURCC('R', 'd', 's', ' ');

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, kRadius);  // in the table's range
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    GaussianBlur(src, dst, radius, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = TS_FOURCC('G', 's', 'n', 'B'),
     .name = kName,
     .keys = {{.key = kRadius, .type = typeUnitFloat, .required = true, .unit = KeyUnit::PixelDistance, .min = 0.1, .max = 250,
               .help = "radius in pixels (#Pxl), the standard deviation of the blur"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
