// Dplc: duplicates a document (as it is, or merged into one background layer) as
// a new active document, or duplicates a layer above itself.
#include <unordered_map>

#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Duplicate";

// A group comes with everything in it: the copies of its members keep their names
// and their places inside the copy of the group. The copy goes right above the
// original, in the group that holds it.
void DuplicateLayer(CommandContext& ctx, const Reference& ref) {
  Document& doc = ResolveDocument(ctx.host, ref, kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  const int position = ResolveLayer(s, ref.Front(), kName);
  const Layer& source = s.layers[position];
  const std::string name = OptionalString(kName, ctx.args, code::keyName, source.name + " copy");
  const int lo = GroupBottom(s, position);
  std::vector<Layer> block;
  std::unordered_map<uint32_t, uint32_t> newIds;
  for (int i = lo; i <= position; ++i) {
    const Layer& l = s.layers[i];
    block.push_back(l.background ? AsNormalLayer(s, l, name) : l);
    block.back().id = doc.NewId();
    newIds[l.id] = block.back().id;
  }
  // Groups lie above their members: the new identifiers are all known only now.
  for (Layer& copy : block)
    if (auto parent = newIds.find(copy.parent); parent != newIds.end()) copy.parent = parent->second;
  block.back().name = name;
  block.back().parent = source.background ? 0 : source.parent;
  DocState next = s;
  next.layers.insert(next.layers.begin() + position + 1, block.begin(), block.end());
  CheckDocumentLimits(kName, s.width, s.height, StateBytes(next, s.width, s.height));
  const int top = position + static_cast<int>(block.size());
  next.targetLayer = top;
  next.target = EditTarget::Composite;
  next.components = ~0u;
  next.alsoSelected.clear();
  doc.Commit(std::move(next), source.group ? "Duplicate Group" : "Duplicate Layer");
  ctx.result.Put(code::keyLayerID, Value::Integer(static_cast<int32_t>(doc.state().layers[top].id)));
}

void Run(CommandContext& ctx) {
  const Reference* ref = OptionalReference(kName, ctx.args, code::keyNull);
  if (ref && ref->Front().desiredClass == code::classLayer) return DuplicateLayer(ctx, *ref);
  if (ref && ref->Front().desiredClass != code::classDocument)
    KeyFailure(kName, code::keyNull, "names " + Describe(ref->Front()) + ", which cannot be duplicated", kParamErr);
  Document& source = DocumentOf(ctx.host, ref, kName);
  const std::string title = OptionalString(kName, ctx.args, code::keyName, source.title() + " copy");
  const bool merged = OptionalBool(kName, ctx.args, code::keyMerged, false);
  if (merged) RequireEditable(source, kName);

  // A copy shares its pixels until edited; it is a document of its own for the
  // host's limits all the same.
  const DocState& from = source.state();
  const uint64_t planes = uint64_t(from.colorChannels()) + from.alphas.size();
  CheckDocumentLimits(kName, from.width, from.height,
                      merged ? planes * from.width * from.height * (from.depth / 8)
                             : StateBytes(from, from.width, from.height));
  DocumentSet& set = ctx.host.documents();
  DocState state = merged ? Flattened(source.state(), 1) : source.state();
  auto copy = std::make_unique<Document>(set.NewDocumentId(), std::move(state), "Duplicate Image");
  copy->setTitle(title);
  copy->setMetadata(source.metadata());
  copy->setDirty(true);  // never saved
  Document& added = set.Add(std::move(copy));
  ctx.result.Put(code::keyDocumentID, Value::Integer(static_cast<int32_t>(added.id())));
}

const bool registered = RegisterCommand(
    {.event = code::eventDuplicate,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference,
               .help = "the document or layer (default: the active document)"},
              {.key = code::keyName, .type = typeChar, .help = "name of the copy"},
              {.key = code::keyMerged, .type = typeBoolean, .help = "merge the copy into one background layer"}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
