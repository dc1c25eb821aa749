// CpyM: copies what is visible inside the selection (everything without one),
// all layers merged, to the clipboard.
#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Copy Merged";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  int left, top, right, bottom;
  if (!SelectionBounds(s, left, top, right, bottom)) Failure(kName, "the selected area is empty");
  const int cc = s.colorChannels();
  Raster composite = CompositeImage(s, true);
  Raster clip(right - left, bottom - top, cc + 1, s.depth);
  const uint32_t maxv = Raster::MaxValue(s.depth);
  const bool hasAlpha = composite.channels() > cc;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      for (int c = 0; c < cc; ++c) clip.set(x - left, y - top, c, composite.at(x, y, c));
      uint64_t a = hasAlpha ? composite.at(x, y, cc) : maxv;
      if (s.selection) a = (a * s.selection->at(x, y, 0) + maxv / 2) / maxv;
      clip.set(x - left, y - top, cc, static_cast<uint32_t>(a));
    }
  Clipboard& board = ctx.host.documents().clipboard();
  board.pixels = MakeShared(std::move(clip));
  board.mode = s.mode;
  board.resolution = s.resolution;
  board.profile = s.profile;
  board.left = left;
  board.top = top;
}

const bool registered = RegisterCommand(
    {.event = code::eventCopyMerged,
     .name = kName,
     .keys = {{.key = code::keyNull, .type = typeObjectReference,
               .help = "the document (default: the active one)"}},
     .run = Run,
     .recordsHistory = false});

}  // namespace
}  // namespace tessela::hostapp
