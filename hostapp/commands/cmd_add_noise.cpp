// AdNs: noise of Nose (or Amnt) percent, Dstr uniform (Unfr) or Gaussian (Gsn ), Mnch for the
// same noise in every channel. The seed is fixed so that a replay gives the same pixels.
#include "command_support.h"
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Add Noise";
constexpr uint32_t kSeed = 0x5EED;

void Run(CommandContext& ctx) {
  NoiseSpec spec;
  spec.seed = kSeed;
  // Editors record the amount as Nose; Amnt is taken too.
  if (!OptionalNumber(kName, ctx.args, code::keyNoise, spec.amount) &&
      !OptionalNumber(kName, ctx.args, code::keyAmount, spec.amount))
    KeyFailure(kName, code::keyNoise, "is missing: say how much noise, in percent", kNoSuchKey);
  const TypeID distribution = OptionalEnum(kName, ctx.args, code::keyDistribution, 0);
  if (distribution != 0 && distribution != code::enumUniform && distribution != code::enumGaussian)
    KeyFailure(kName, code::keyDistribution,
               "names " + IDText(distribution) + "; uniform (Unfr) or Gaussian (Gsn ) is expected", kParamErr);
  spec.gaussian = distribution == code::enumGaussian;
  spec.monochromatic = OptionalBool(kName, ctx.args, code::keyMonochromatic, false);
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    AddNoise(src, dst, spec, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = code::eventAddNoise,
     .name = kName,
     .keys = {{.key = code::keyNoise, .type = 0, .unit = KeyUnit::Percent, .min = 0.1, .max = 400,
               .help = "percent of full scale (as recorded)"},
              {.key = code::keyAmount, .type = 0, .unit = KeyUnit::Percent, .min = 0.1, .max = 400,
               .help = "percent of full scale, when Nose is not given"},
              {.key = code::keyDistribution, .type = typeEnumerated, .help = "Dstr Unfr (default) or Gsn "},
              {.key = code::keyMonochromatic, .type = typeBoolean, .help = "the same noise in every channel"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
