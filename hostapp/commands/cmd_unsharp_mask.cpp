// UnsM: unsharp mask of the target: amount Amnt in percent, radius Rds in pixels,
// threshold Thsh in levels.
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Unsharp Mask";

void Run(CommandContext& ctx) {
  const double radius = RadiusArgument(ctx, kName, code::keyRadius);  // in the table's range
  const Value* amount = ctx.args.Find(code::keyAmount);
  if (amount->unit != 0 && amount->unit != code::unitPercent)
    throw HostFailure(kParamErr, std::string(kName) + ": the amount must be in percent (#Prc)");
  int32_t threshold = 0;
  ctx.args.GetInteger(code::keyThreshold, threshold);
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    UnsharpMask(src, dst, amount->number, radius, threshold, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = code::eventUnsharpMask,
     .name = kName,
     .keys = {{.key = code::keyAmount, .type = typeUnitFloat, .required = true, .unit = KeyUnit::Percent, .min = 1, .max = 500,
               .help = "amount in percent (#Prc)"},
              {.key = code::keyRadius, .type = typeUnitFloat, .required = true, .unit = KeyUnit::PixelDistance, .min = 0.1, .max = 1000,
               .help = "radius in pixels (#Pxl)"},
              {.key = code::keyThreshold, .type = typeInteger, .min = 0, .max = 255,
               .help = "levels of difference below which nothing is sharpened"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
