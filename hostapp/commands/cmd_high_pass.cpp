// HghP: high pass of the target around mid-grey, radius Rds in pixels.
#include "filter_command.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "High Pass";
constexpr TypeID kRadius = TS_FOURCC('R', 'd', 's', ' ');

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, kRadius);
  if (!(radius >= 0.1 && radius <= 1000))
    throw HostFailure(kParamErr, std::string(kName) + ": the radius must be 0.1 to 1000 pixels");
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    HighPass(src, dst, radius, scope);
  });
}

const bool registered = RegisterCommand(
    {TS_FOURCC('H', 'g', 'h', 'P'), kName,
     {{kRadius, typeUnitFloat, true, 0.1, 1000, "radius in pixels (#Pxl): details finer than it are kept"}},
     Run});

}  // namespace
}  // namespace tessela::hostapp
