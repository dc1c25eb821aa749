// Crvs: curves. Adjs holds CrvA objects, each naming a channel (Chnl: a colour
// channel or the composite) with a curve: Crv, points (Pnt objects of Hrzn input,
// Vrtc output, 0..255), or Mpng, 256 output levels. Channel curves apply first,
// then the composite curve.
#include <string>

#include "command_support.h"
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Curves";

double Number(const Descriptor& d, TypeID key, const std::string& where) {
  const Value* v = d.Find(key);
  if (v == nullptr) cmd::Failure(kName, where + " has no " + IDText(key), kNoSuchKey);
  if (v->type == typeInteger) return v->integer;
  if (v->type == typeFloat || v->type == typeUnitFloat) return v->number;
  cmd::Failure(kName, where + ": " + IDText(key) + " must be a number", kWrongType);
}

ToneTable TableOf(const Descriptor& adjustment, int depth, const std::string& where) {
  if (const List* points = adjustment.GetList(code::keyCurve)) {
    std::vector<CurvePoint> curve;
    for (size_t i = 0; i < points->Count(); ++i) {
      const Value& p = points->At(i);
      const std::string at = where + " point " + std::to_string(i + 1);
      if (p.type != typeObject || !p.object) cmd::Failure(kName, at + " must be a Pnt object", kWrongType);
      CurvePoint cp{Number(*p.object, code::keyHorizontal, at), Number(*p.object, code::keyVertical, at)};
      if (!(cp.input >= 0 && cp.input <= 255 && cp.output >= 0 && cp.output <= 255))
        cmd::Failure(kName, at + " lies outside 0..255", kParamErr);
      curve.push_back(cp);
    }
    return CurveTable(curve, depth);
  }
  if (const List* mapping = adjustment.GetList(code::keyMapping)) {
    if (mapping->Count() != 256) cmd::Failure(kName, where + ": Mpng must hold 256 levels", kParamErr);
    ToneTable eight(256);
    for (size_t i = 0; i < 256; ++i) {
      const Value& v = mapping->At(i);
      if (v.type != typeInteger || v.integer < 0 || v.integer > 255)
        cmd::Failure(kName, where + ": Mpng holds levels 0..255", kParamErr);
      eight[i] = static_cast<uint16_t>(v.integer);
    }
    if (depth == 8) return eight;
    ToneTable t(32769);
    for (size_t i = 0; i < t.size(); ++i) {
      double x = i * 255.0 / 32768.0;
      size_t a = static_cast<size_t>(x);
      size_t b = a < 255 ? a + 1 : 255;
      double y = eight[a] + (eight[b] - eight[a]) * (x - a);
      t[i] = static_cast<uint16_t>(y * 32768.0 / 255.0 + 0.5);
    }
    return t;
  }
  cmd::Failure(kName, where + " has neither a curve (Crv ) nor a mapping (Mpng)", kNoSuchKey);
}

PixelOperation Build(const Descriptor& settings, const TargetInfo& target) {
  return ChannelAdjustments(target, kName, "CrvA", settings.GetList(code::keyAdjustment),
                            [](const Descriptor& adjustment, const TargetInfo& t, const std::string& where) {
                              const int channel = AdjustedChannel(t, kName, adjustment);
                              return ChannelTable{channel, TableOf(adjustment, t.depth, where)};
                            });
}

const bool registeredKind = RegisterAdjustment({.kind = code::eventCurves, .name = kName, .build = Build});

void Run(CommandContext& ctx) { ApplyAdjustment(ctx, *FindAdjustment(code::eventCurves)); }

const bool registered = RegisterCommand(
    {.event = code::eventCurves,
     .name = kName,
     .keys = {{.key = code::keyAdjustment, .type = typeValueList,
               .help = "CrvA objects: Chnl (a channel or the composite) with Crv  (Pnt points Hrzn, Vrtc) or Mpng"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
