// Invs: selects what was not selected.
#include "command_support.h"
#include "tessela/hostapp/pixel_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Inverse";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  // With nothing selected the whole image counts as selected; its inverse would be
  // an empty selection that every later step ignores, so the editor refuses it too.
  if (!s.selection) Failure(kName, "there is no selection to invert");
  const Raster& m = *s.selection;
  Raster inverse(m.width(), m.height(), 1, m.depth());
  Invert(m, inverse);
  DocState next = s;
  next.selection = MakeShared(std::move(inverse));
  doc.Commit(std::move(next), "Select Inverse");
}

const bool registered = RegisterCommand(
    {.event = code::eventInverse,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
