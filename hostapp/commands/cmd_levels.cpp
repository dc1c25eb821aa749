// Lvls: levels. Adjs holds LvlA objects, each naming a channel (Chnl: a colour
// channel or the composite) with input levels Inpt (black, white), gamma Gmm and
// output levels Otpt (black, white). Channel levels apply first, then the composite.
#include <string>

#include "command_support.h"
#include "filter_command.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

constexpr const char* kName = "Levels";

bool Pair(const Descriptor& d, TypeID key, double& a, double& b, const std::string& where) {
  const List* l = d.GetList(key);
  if (l == nullptr) return false;
  if (l->Count() != 2) cmd::Failure(kName, where + ": " + IDText(key) + " must hold two levels", kParamErr);
  double v[2];
  for (size_t i = 0; i < 2; ++i) {
    const Value& x = l->At(i);
    if (x.type == typeInteger)
      v[i] = x.integer;
    else if (x.type == typeFloat || x.type == typeUnitFloat)
      v[i] = x.number;
    else
      cmd::Failure(kName, where + ": " + IDText(key) + " must hold numbers", kWrongType);
  }
  a = v[0];
  b = v[1];
  return true;
}

ChannelTable ReadLevels(const Descriptor& d, const TargetInfo& target, const std::string& where) {
  LevelsSpec spec;
  Pair(d, code::keyInput, spec.inputBlack, spec.inputWhite, where);
  Pair(d, code::keyOutput, spec.outputBlack, spec.outputWhite, where);
  if (const Value* g = d.Find(code::keyGamma)) {
    if (g->type == typeInteger)
      spec.gamma = g->integer;
    else if (g->type == typeFloat || g->type == typeUnitFloat)
      spec.gamma = g->number;
    else
      cmd::Failure(kName, where + ": Gmm  must be a number", kWrongType);
  }
  const int channel = AdjustedChannel(target, kName, d);
  try {
    return ChannelTable{channel, LevelsTable(spec, target.depth)};
  } catch (const std::invalid_argument& e) {
    cmd::Failure(kName, where + ": " + e.what(), kParamErr);
  }
}

PixelOperation Build(const Descriptor& settings, const TargetInfo& target) {
  return ChannelAdjustments(target, kName, "LvlA", settings.GetList(code::keyAdjustment), ReadLevels);
}

const bool registeredKind = RegisterAdjustment({.kind = code::eventLevels, .name = kName, .build = Build});

void Run(CommandContext& ctx) { ApplyAdjustment(ctx, *FindAdjustment(code::eventLevels)); }

const bool registered = RegisterCommand(
    {.event = code::eventLevels,
     .name = kName,
     .keys = {{.key = code::keyAdjustment, .type = typeValueList,
               .help = "LvlA objects: Chnl with Inpt (black, white), Gmm  and Otpt (black, white)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
