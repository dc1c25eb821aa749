// GsnB: Gaussian blur of the target, radius Rds in pixels (the standard deviation).
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Gaussian Blur";

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, code::keyRadius);  // in the table's range
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    GaussianBlur(src, dst, radius, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = code::eventGaussianBlur,
     .name = kName,
     .keys = {{.key = code::keyRadius, .type = typeUnitFloat, .required = true, .unit = KeyUnit::PixelDistance, .min = 0.1, .max = 250,
               .help = "radius in pixels (#Pxl), the standard deviation of the blur"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
