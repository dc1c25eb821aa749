#include "layer_group.h"

#include <algorithm>
#include <unordered_set>

#include "command_support.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

using namespace cmd;

namespace {

constexpr const char* kMake = "Make";

// The layers at [lo, hi] moved so that they start at `before` (a position outside
// them, counted in the stack as it is).
void MoveBlock(std::vector<Layer>& layers, int lo, int hi, int before) {
  auto at = [&](int i) { return layers.begin() + i; };
  if (before > hi + 1) std::rotate(at(lo), at(hi + 1), at(before));
  if (before < lo) std::rotate(at(before), at(lo), at(hi + 1));
}

// The target stays on the layer it was on, wherever that went.
void FollowTarget(const DocState& before, DocState& after) {
  const uint32_t id = before.target_layer().id;
  for (int i = 0; i < static_cast<int>(after.layers.size()); ++i)
    if (after.layers[i].id == id) after.targetLayer = i;
}

// Positions to put into a new group: the one named, and with the target the layers
// selected beside it; none inside another of them, none the background.
std::vector<int> GroupedPositions(const DocState& s, int named) {
  std::unordered_set<uint32_t> ids{s.layers[named].id};
  if (named == s.targetLayer) ids.insert(s.alsoSelected.begin(), s.alsoSelected.end());
  std::vector<int> chosen;
  for (int i = 0; i < static_cast<int>(s.layers.size()); ++i) {
    if (!ids.count(s.layers[i].id)) continue;
    if (s.layers[i].background)
      Failure(kMake, "the background layer cannot go into a group; make it a layer first");
    bool inside = false;
    for (int p = ParentPosition(s, i); p >= 0 && !inside; p = ParentPosition(s, p)) inside = ids.count(s.layers[p].id) > 0;
    if (!inside) chosen.push_back(i);
  }
  return chosen;
}

}  // namespace

TypeID GroupClass() { return Sid("layerSection"); }
TypeID FillClass() { return Sid("contentLayer"); }

bool LayerModeFromID(TypeID id, bool& passThrough, BlendMode& blend) {
  passThrough = id == Sid("passThrough");
  return passThrough || BlendModeFromID(id, blend);
}

const Descriptor* ReadNewLayerProperties(const char* operation, const Descriptor& args, TypeID cls, bool group,
                                         NewLayerProperties& out) {
  if (!args.Has(code::keyUsing)) return nullptr;
  TypeID given = 0;
  const Descriptor* props = args.GetObject(code::keyUsing, &given);
  if (!props || given != cls)
    KeyFailure(operation, code::keyUsing, "must be an object of class " + IDText(cls), kWrongType);
  out.name = OptionalString(operation, *props, code::keyName, out.name);
  if (OptionalNumber(operation, *props, code::keyOpacity, out.opacity) && (out.opacity < 0 || out.opacity > 100))
    KeyFailure(operation, code::keyOpacity, "must lie between 0 and 100 percent", kParamErr);
  if (props->Has(code::keyMode)) {
    const TypeID mode = OptionalEnum(operation, *props, code::keyMode, 0);
    if (!LayerModeFromID(mode, out.passThrough, out.blend))
      KeyFailure(operation, code::keyMode, "names an unknown blend mode " + IDText(mode), kParamErr);
    if (out.passThrough && !group) KeyFailure(operation, code::keyMode, "passes through, which only groups do", kParamErr);
  }
  return props;
}

SharedRaster SelectionMask(const DocState& s) {
  if (s.selection) return MakeShared(s.selection->Clone());
  Raster mask(s.width, s.height, 1, s.depth);
  mask.Fill(Raster::MaxValue(s.depth));
  return MakeShared(std::move(mask));
}

void InsertMaskedLayer(CommandContext& ctx, Document& doc, Layer layer, const char* operation,
                       const std::string& kind) {
  const DocState& s = doc.state();
  CheckRoomForLayer(operation, s);
  layer.mask = SelectionMask(s);
  DocState next = s;
  AddAboveTarget(next, std::move(layer));
  next.target = EditTarget::LayerMask;
  next.alsoSelected.clear();
  next.selection.reset();  // the mask took it
  const int at = next.targetLayer;
  doc.Commit(std::move(next), "New " + kind + " Layer");
  ctx.result.Put(code::keyLayerID, Value::Integer(static_cast<int32_t>(doc.state().layers[at].id)));
}

void MakeLayerGroup(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kMake);
  RequireEditable(doc, kMake);
  const DocState& s = doc.state();
  NewLayerProperties props;
  props.passThrough = true;  // a new group passes through until given a mode
  ReadNewLayerProperties(kMake, ctx.args, GroupClass(), true, props);
  // Recorded makes name the group beside the Usng object too.
  props.name = OptionalString(kMake, ctx.args, code::keyName, props.name);
  Layer g;
  g.id = doc.NewId();
  g.name = props.name.empty() ? doc.NextLayerName("Group") : props.name;
  g.group = true;
  g.opacity = props.opacity;
  g.blend = props.blend;
  g.passThrough = props.passThrough;

  DocState next = s;
  next.alsoSelected.clear();
  next.target = EditTarget::Composite;
  next.components = ~0u;
  const Reference* from = OptionalReference(kMake, ctx.args, code::keyFrom);
  std::string history = "New Group";
  if (from == nullptr) {
    // Empty, right above the target, in the group the target is in.
    const int at = s.layers.empty() ? 0 : s.targetLayer + 1;
    g.parent = GroupForInsert(s, at);
    next.layers.insert(next.layers.begin() + at, std::move(g));
    next.targetLayer = at;
  } else {
    const std::vector<int> chosen = GroupedPositions(s, ResolveLayer(s, from->Front(), kMake));
    const int top = chosen.back();
    g.parent = ParentPosition(s, top) < 0 ? 0 : s.layers[top].parent;
    std::vector<bool> moving(s.layers.size(), false);
    std::vector<Layer> members;
    for (int c : chosen) {
      for (int i = GroupBottom(s, c); i <= c; ++i) {
        moving[i] = true;
        members.push_back(s.layers[i]);
        if (i == c) members.back().parent = g.id;
      }
    }
    next.layers.clear();
    for (int i = 0; i < static_cast<int>(s.layers.size()); ++i) {
      if (!moving[i]) next.layers.push_back(s.layers[i]);
      if (i == top) {
        next.layers.insert(next.layers.end(), members.begin(), members.end());
        next.targetLayer = static_cast<int>(next.layers.size());
        next.layers.push_back(std::move(g));
      }
    }
    history = "Group Layers";
  }
  doc.Commit(std::move(next), history);
  ctx.result.Put(code::keyLayerID, Value::Integer(static_cast<int32_t>(doc.state().target_layer().id)));
}

DocState StepLayer(const DocState& s, int from, int direction) {
  DocState next = s;
  const int lo = GroupBottom(s, from), n = static_cast<int>(s.layers.size());
  const int parent = ParentPosition(s, from);
  Layer& moved = next.layers[from];
  if (direction > 0) {
    if (from + 1 >= n) return next;
    if (from + 1 == parent) {  // out of its group, right above it
      moved.parent = s.layers[parent].parent;
      MoveBlock(next.layers, lo, from, parent + 1);
    } else {
      // The sibling above: the outermost layer holding the one right above, short of our group.
      int sibling = from + 1;
      while (sibling >= 0 && ParentPosition(s, sibling) != parent) sibling = ParentPosition(s, sibling);
      if (sibling < 0) return next;
      if (s.layers[sibling].group) {
        moved.parent = s.layers[sibling].id;  // into it, at its bottom: nothing moves
      } else {
        MoveBlock(next.layers, lo, from, sibling + 1);
      }
    }
  } else {
    const int lowest = s.hasBackground() ? 1 : 0;
    if (parent >= 0 && GroupBottom(s, parent) == lo) {
      moved.parent = s.layers[parent].parent;  // out of its group, right below it: nothing moves
    } else {
      if (lo <= lowest) return next;
      const int sibling = lo - 1;  // the top of the sibling below
      if (s.layers[sibling].group) moved.parent = s.layers[sibling].id;  // into it, at its top
      MoveBlock(next.layers, lo, from, sibling);
    }
  }
  FollowTarget(s, next);
  return next;
}

DocState PlaceLayer(const DocState& s, int from, int dest, bool topLevel) {
  const int lo = GroupBottom(s, from);
  const int size = from - lo + 1;
  DocState next = s;
  std::vector<Layer> block(next.layers.begin() + lo, next.layers.begin() + from + 1);
  next.layers.erase(next.layers.begin() + lo, next.layers.begin() + from + 1);
  const int lowest = s.hasBackground() ? 1 : 0;
  const int at = std::clamp(dest - size + 1, lowest, static_cast<int>(next.layers.size()));
  block.back().parent = topLevel ? 0 : GroupForInsert(next, at);
  next.layers.insert(next.layers.begin() + at, block.begin(), block.end());
  FollowTarget(s, next);
  return next;
}

bool PlaceLayerAtIndex(const DocState& s, int from, int index, DocState& out) {
  const int lo = GroupBottom(s, from);
  // What moves takes as many indexes as it has layers and end markers.
  int moving = 0;
  for (const IndexedItem& item : IndexedLayers(s))
    if (item.position >= lo && item.position <= from) ++moving;
  DocState rest = s;
  std::vector<Layer> block(rest.layers.begin() + lo, rest.layers.begin() + from + 1);
  rest.layers.erase(rest.layers.begin() + lo, rest.layers.begin() + from + 1);
  const std::vector<IndexedItem> items = IndexedLayers(rest);
  // Its top takes `index`: that many items of what stays lie below it.
  const int below = index - (s.hasBackground() ? 0 : 1) - moving + 1;
  const int lowest = s.hasBackground() ? 1 : 0;
  if (below < lowest || below > static_cast<int>(items.size())) return false;
  int at = 0;
  uint32_t parent = 0;
  if (below > 0) {
    const IndexedItem& under = items[below - 1];
    if (under.endMarker) {
      // Right above a group's end marker: inside that group, below its members.
      at = GroupBottom(rest, under.position);
      parent = rest.layers[under.position].id;
    } else {
      at = under.position + 1;
      parent = rest.layers[under.position].parent;
    }
  }
  block.back().parent = parent;
  rest.layers.insert(rest.layers.begin() + at, block.begin(), block.end());
  FollowTarget(s, rest);
  out = std::move(rest);
  return true;
}

}  // namespace tessela::hostapp
