// Cstm: the custom 5x5 filter: Mtrx (25 integers, row by row, the centre in the
// middle), Scl and Ofst. Edges repeat the border pixels.
#include <string>

#include "filter_command.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Custom";
constexpr TypeID kMatrix = TS_FOURCC('M', 't', 'r', 'x');
constexpr TypeID kScale = TS_FOURCC('S', 'c', 'l', ' ');
constexpr TypeID kOffset = TS_FOURCC('O', 'f', 's', 't');

void Run(CommandContext& ctx) {
  CustomKernel kernel;
  const List* matrix = ctx.args.GetList(kMatrix);
  if (matrix->Count() != 25)
    throw HostFailure(kParamErr, std::string(kName) + ": the key 'Mtrx' must hold 25 integers, not " +
                                     std::to_string(matrix->Count()));
  for (size_t i = 0; i < 25; ++i) {
    const Value& v = matrix->At(i);
    if (v.type != typeInteger)
      throw HostFailure(kWrongType, std::string(kName) + ": the key 'Mtrx' must hold integers; item " +
                                        std::to_string(i + 1) + " is " + TypeName(v.type));
    if (v.integer < -999 || v.integer > 999)
      throw HostFailure(kParamErr, std::string(kName) + ": the key 'Mtrx' item " + std::to_string(i + 1) +
                                       " = " + std::to_string(v.integer) + " is outside -999 to 999");
    kernel.weights[i] = v.integer;
  }
  ctx.args.GetInteger(kScale, kernel.scale);
  ctx.args.GetInteger(kOffset, kernel.offset);
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    CustomFilter(src, dst, kernel, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = TS_FOURCC('C', 's', 't', 'm'),
     .name = kName,
     .keys = {{.key = kMatrix, .type = typeValueList, .required = true,
               .help = "25 integer weights (-999 to 999), row by row"},
              {.key = kScale, .type = typeInteger, .min = 1, .max = 9999,
               .help = "the weighted sum is divided by it (default 1)"},
              {.key = kOffset, .type = typeInteger, .min = -9999, .max = 9999,
               .help = "levels added after dividing (default 0)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
