// Layer groups and fill layers as Make, Set, Select and Move handle them: the class
// names they are recorded under, the blend modes a group may take, and the builders
// of each.
#pragma once

#include <string>

#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

// The classes a recorded action names groups and fill layers by.
TypeID GroupClass();  // layerSection
TypeID FillClass();   // contentLayer

// A mode for a layer: passThrough (a group's default, groups only) or a blend mode.
// False when `id` names neither.
bool LayerModeFromID(TypeID id, bool& passThrough, BlendMode& blend);

// What the Usng object of a Make gives a new layer: name, opacity, mode.
struct NewLayerProperties {
  std::string name;  // empty: the default name
  double opacity = 100;
  BlendMode blend = BlendMode::Normal;
  bool passThrough = false;
};
// Reads them from args' Usng object, which must be of class `cls`; null when there
// is none. passThrough is refused unless `group`.
const Descriptor* ReadNewLayerProperties(const char* operation, const Descriptor& args, TypeID cls,
                                         bool group, NewLayerProperties& out);

// The mask a new adjustment or fill layer gets: the selection, or all revealed.
SharedRaster SelectionMask(const DocState& state);

// Puts a new adjustment or fill layer (named, with its content) above the target:
// it takes the selection as its mask and becomes the only selected layer, with its
// mask as what painting goes to. One history step, "New <kind> Layer"; the layer's
// ID goes into the command's result.
void InsertMaskedLayer(CommandContext& ctx, Document& doc, Layer layer, const char* operation,
                       const std::string& kind);

// Mk of a layerSection: a group of the layers named by From (the target layer
// brings the layers selected beside it), or an empty group above the target.
void MakeLayerGroup(CommandContext& ctx, const Reference& ref);

// Mk of a contentLayer: a fill layer above the target whose Type object gives the
// content (solidColorLayer, gradientLayer).
void MakeFillLayer(CommandContext& ctx, const Reference& ref);

// setd of a contentLayer: the content changed by the keys of the T object.
void SetFillContent(CommandContext& ctx, const Reference& ref);

// Moves the layer at `from` (a group with everything in it) one step up (+1) or
// down (-1): past the sibling next to it, into a group next to it, or out of the
// group holding it. The state comes back unchanged at either end of the stack.
DocState StepLayer(const DocState& state, int from, int direction);

// Puts the layer at `from` (with its members) so that its top lies at `dest` of
// the stack; it joins the group the layer above its new place belongs to (a group
// right above takes it in at its top). `topLevel` keeps it out of every group.
DocState PlaceLayer(const DocState& state, int from, int dest, bool topLevel);

// Puts the layer at `from` (with its members) so that its top takes layer index
// `index` among what stays, counted as the editor counts (groups' end markers
// included): right above a group's end marker it joins that group at its bottom.
// False when the index names no place the layer can go.
bool PlaceLayerAtIndex(const DocState& state, int from, int index, DocState& out);

}  // namespace tessela::hostapp
