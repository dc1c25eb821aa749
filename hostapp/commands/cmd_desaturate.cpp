// Dstt: desaturate the target (grey of equal lightness).
#include "filter_command.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Desaturate";

void Run(CommandContext& ctx) {
  ApplyToTarget(ctx, kName, [](const Raster& src, Raster& dst, const PixelScope& scope) {
    Desaturate(src, dst, scope);
  });
}

const bool registered = RegisterCommand({.event = TS_FOURCC('D', 's', 't', 't'),
     .name = kName,
     .keys = {},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
