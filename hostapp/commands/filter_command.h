// What every filter and adjustment command shares: the target of the active
// document, the selection, and the new state as one history step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::hostapp {

// Runs op(src, dst, scope) on the target of the active document (the target
// layer's colour channels with its transparency, its layer mask, or an alpha
// channel) inside the selection, keeps channels that are not targeted, and commits
// the result as one history state `name` that a fade can blend with. op receives
// a dst of src's geometry. Throws HostFailure naming the command.
using PixelOperation = std::function<void(const Raster& src, Raster& dst, const PixelScope& scope)>;
void ApplyToTarget(CommandContext& ctx, const char* name, const PixelOperation& op);

// The number of colour channels and the mode of what the command would change.
struct TargetInfo {
  int colorChannels = 0;  // colour channels of the target raster (1 for masks and alphas)
  int depth = 8;
  bool rgb = false;        // the target is the colour of an RGB layer
  const DocState* state = nullptr;  // the document's, for the channels adjustments name
};
TargetInfo DescribeTarget(CommandContext& ctx, const char* name);

// A radius in pixels from a unit value (pixels or points at the document's resolution).
double RadiusArgument(CommandContext& ctx, const char* name, TypeID key);

// The channel a curves or levels adjustment names: -1 for the composite (every
// colour channel), else a colour channel 0..colourChannels-1. Throws HostFailure.
int AdjustedChannel(const TargetInfo& target, const char* name, const Descriptor& adjustment);

// The table an adjustment object gives and the channel it names (as AdjustedChannel).
struct ChannelTable {
  int channel = -1;
  ToneTable table;
};
using AdjustmentReader =
    std::function<ChannelTable(const Descriptor& adjustment, const TargetInfo& target, const std::string& where)>;

// Curves and levels: reads every `objectClass` object of `adjustments` with read
// (where = "adjustment N") into the operation that applies the channel tables
// first and then the composite one. Throws HostFailure.
PixelOperation ChannelAdjustments(const TargetInfo& target, const char* name, const char* objectClass,
                                  const List* adjustments, const AdjustmentReader& read);

// An adjustment that its command and adjustment layers share: the operation its
// settings (the command's arguments, or an adjustment layer's Type object) make
// for a target of some channels and depth. Throws HostFailure naming the kind.
using AdjustmentBuilder = std::function<PixelOperation(const Descriptor& settings, const TargetInfo& target)>;
struct AdjustmentKind {
  TypeID kind;        // the command's event, which also classes the Type object
  const char* name;   // "Curves": the command, and the base of default layer names
  AdjustmentBuilder build;
};
// Registers a kind at static initialisation; a second one for a kind is refused.
bool RegisterAdjustment(AdjustmentKind kind);
const AdjustmentKind* FindAdjustment(TypeID kind);
// The command of a kind: its operation applied to the target as one history state.
void ApplyAdjustment(CommandContext& ctx, const AdjustmentKind& kind);

}  // namespace tessela::hostapp
