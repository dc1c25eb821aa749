// Dstt: desaturate the target (grey of equal lightness).
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Desaturate";

void Run(CommandContext& ctx) {
  ApplyToTarget(ctx, kName, [](const Raster& src, Raster& dst, const PixelScope& scope) {
    Desaturate(src, dst, scope);
  });
}

const bool registered = RegisterCommand({.event = code::eventDesaturate,
     .name = kName,
     .keys = {},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
