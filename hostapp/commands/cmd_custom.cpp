// Cstm: the custom 5x5 filter: Mtrx (25 integers, row by row, the centre in the
// middle), Scl and Ofst. Edges repeat the border pixels.
#include <string>

#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Custom";

void Run(CommandContext& ctx) {
  CustomKernel kernel;
  const List* matrix = ctx.args.GetList(code::keyMatrix);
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
  ctx.args.GetInteger(code::keyScale, kernel.scale);
  ctx.args.GetInteger(code::eventOffset, kernel.offset);
  ApplyToTarget(ctx, kName, [&](const Raster& src, Raster& dst, const PixelScope& scope) {
    CustomFilter(src, dst, kernel, scope);
  });
}

const bool registered = RegisterCommand(
    {.event = code::eventCustom,
     .name = kName,
     .keys = {{.key = code::keyMatrix, .type = typeValueList, .required = true,
               .help = "25 integer weights (-999 to 999), row by row"},
              {.key = code::keyScale, .type = typeInteger, .min = 1, .max = 9999,
               .help = "the weighted sum is divided by it (default 1)"},
              {.key = code::eventOffset, .type = typeInteger, .min = -9999, .max = 9999,
               .help = "levels added after dividing (default 0)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
