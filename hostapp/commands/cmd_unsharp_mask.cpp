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
  const double radius = RadiusArgument(ctx, kName, kRadius);  // in the table's range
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
    {.event = TS_FOURCC('U', 'n', 's', 'M'),
     .name = kName,
     .keys = {{.key = kAmount, .type = typeUnitFloat, .required = true, .unit = KeyUnit::Percent, .min = 1, .max = 500,
               .help = "amount in percent (#Prc)"},
              {.key = kRadius, .type = typeUnitFloat, .required = true, .unit = KeyUnit::PixelDistance, .min = 0.1, .max = 1000,
               .help = "radius in pixels (#Pxl)"},
              {.key = kThreshold, .type = typeInteger, .min = 0, .max = 255,
               .help = "levels of difference below which nothing is sharpened"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
