// FltI: flattens the image into one background layer over white.
#include "command_support.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Flatten Image";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  DocState flat = Flattened(s, s.hasBackground() ? s.layers.front().id : doc.NewId());
  flat.target = EditTarget::Composite;
  flat.components = ~0u;
  doc.Commit(std::move(flat), kName);
}

const bool registered = RegisterCommand(
    {.event = code::eventFlattenImage,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference,
               .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
