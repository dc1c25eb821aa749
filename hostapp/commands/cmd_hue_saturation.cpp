// HStr: hue/saturation. Adjs holds the master adjustment (an Hst2 object with
// H   hue in degrees, Strt saturation and Lght lightness, -100..100); with Clrz
// true every pixel takes that hue (0..360) and saturation (0..100).
#include <string>

#include "command_support.h"
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Hue/Saturation";

double Number(const Descriptor& d, TypeID key) {
  const Value* v = d.Find(key);
  if (v == nullptr) return 0;
  if (v->type == typeInteger) return v->integer;
  if (v->type == typeFloat || v->type == typeUnitFloat) return v->number;
  cmd::Failure(kName, "the key " + IDText(key) + " must be a number", kWrongType);
}

PixelOperation Build(const Descriptor& settings, const TargetInfo&) {
  HueSaturationSpec spec;
  bool colorize = false;
  settings.GetBoolean(code::keyColorize, colorize);
  spec.colorize = colorize;
  if (const List* adjustments = settings.GetList(code::keyAdjustment)) {
    for (size_t i = 0; i < adjustments->Count(); ++i) {
      const Value& a = adjustments->At(i);
      if (a.type != typeObject || !a.object)
        cmd::Failure(kName, "adjustment " + std::to_string(i + 1) + " must be an object", kWrongType);
      if (a.object->Has(code::keyLocalRange))
        cmd::Failure(kName,
                     "adjustment " + std::to_string(i + 1) +
                         " applies to a range of colours; only the master is supported",
                     kNotImplemented);
      spec.hue = Number(*a.object, code::keyHue);
      spec.saturation = Number(*a.object, code::keySaturation);
      spec.lightness = Number(*a.object, code::keyLightness);
    }
  }
  if (colorize && spec.hue < 0) spec.hue += 360;
  return [spec](const Raster& src, Raster& dst, const PixelScope& scope) { HueSaturation(src, dst, spec, scope); };
}

const bool registeredKind = RegisterAdjustment({.kind = code::eventHueSaturation, .name = kName, .build = Build});

void Run(CommandContext& ctx) { ApplyAdjustment(ctx, *FindAdjustment(code::eventHueSaturation)); }

const bool registered = RegisterCommand(
    {.event = code::eventHueSaturation,
     .name = kName,
     .keys = {{.key = code::keyColorize, .type = typeBoolean,
               .help = "colorize: one hue and saturation for every pixel"},
              {.key = code::keyAdjustment, .type = typeValueList,
               .help = "the master adjustment: Hst2 with H   , Strt and Lght"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
