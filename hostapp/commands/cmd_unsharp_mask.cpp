// UnsM: unsharp mask of the target: amount Amnt in percent, radius Rds in pixels,
// threshold Thsh in levels.
#include "filter_command.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Unsharp Mask";
constexpr TypeID kAmount = TS_FOURCC('A', 'm', 'n', 't');
constexpr TypeID kRadius = TS_FOURCC('R', 'd', 's', ' ');
constexpr TypeID kThreshold = TS_FOURCC('T', 'h', 's', 'h');

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, kRadius);
  if (!(radius >= 0.1 && radius <= 1000))
    throw HostFailure(kParamErr, std::string(kName) + ": the radius must be 0.1 to 1000 pixels");
  const Value* amount = ctx.args.Find(kAmount);
  if (amount->unit != 0 && amount->unit != TS_FOURCC('#', 'P', 'r', 'c'))
    throw HostFailure(kParamErr, std::string(kName) + ": the amount must be in percent (#Prc)");
  int32_t threshold = 0;
  ctx.args.GetInteger(kThreshold, threshold);
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    UnsharpMask(src, dst, amount->number, radius, threshold, scope);
  });
}

const bool registered = RegisterCommand(
    {TS_FOURCC('U', 'n', 's', 'M'), kName,
     {{kAmount, typeUnitFloat, true, 1, 500, "amount in percent (#Prc)"},
      {kRadius, typeUnitFloat, true, 0.1, 1000, "radius in pixels (#Pxl)"},
      {kThreshold, typeInteger, false, 0, 255, "levels of difference below which nothing is sharpened"}},
     Run});

}  // namespace
}  // namespace tessela::hostapp
