// GsnB: Gaussian blur of the target, radius Rds in pixels (the standard deviation).
#include "filter_command.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Gaussian Blur";
constexpr TypeID kRadius = TS_FOURCC('R', 'd', 's', ' ');

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, kRadius);
  if (!(radius >= 0.1 && radius <= 250))
    throw HostFailure(kParamErr, std::string(kName) + ": the radius must be 0.1 to 250 pixels");
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    GaussianBlur(src, dst, radius, scope);
  });
}

const bool registered = RegisterCommand(
    {TS_FOURCC('G', 's', 'n', 'B'), kName,
     {{kRadius, typeUnitFloat, true, 0.1, 250, "radius in pixels (#Pxl), the standard deviation of the blur"}},
     Run});

}  // namespace
}  // namespace tessela::hostapp
