// Invr: invert the target's colours (transparency is kept).
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Invert";

void Run(CommandContext& ctx) {
  ApplyToTarget(ctx, kName, [](const Raster& src, Raster& dst, const PixelScope& scope) {
    const int colors = scope.transparency ? src.channels() - 1 : src.channels();
    ApplyToneTables(src, dst, std::vector<ToneTable>(colors, InvertTable(src.depth())), scope);
  });
}

const bool registered = RegisterCommand({.event = code::eventInvert,
     .name = kName,
     .keys = {},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
