// past: pastes the clipboard as a new layer above the target layer: where it was
// copied from when it fits there (a copy of the whole image lands on it exactly),
// else centred on the selection or the image.
#include <algorithm>
#include <cstring>

#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Paste";

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  OptionalEnum(kName, ctx.args, code::keyAntiAlias, 0);  // anti-aliasing makes no difference to pixels
  Clipboard& board = ctx.host.documents().clipboard();
  if (board.empty()) Failure(kName, "the clipboard is empty");
  const DocState& s = doc.state();
  const int cc = s.colorChannels();
  CheckRoomForLayer(kName, s);

  // A layer has transparency. An opaque copy held by the clipboard alone (the
  // document it came from is closed) gains it in its own memory, and the clipboard
  // keeps the widened pixels, which show the same.
  if (board.pixels.use_count() == 1 && board.pixels->channels() == ColorChannelCount(board.mode))
    board.pixels->AppendChannel(Raster::MaxValue(board.pixels->depth()));
  // The clipboard in the document's mode and depth.
  SharedRaster pixels = AtDepth(InMode(board.pixels, board.mode, s.mode), s.depth);
  if (pixels->channels() == cc) {
    if (pixels == board.pixels) pixels = MakeShared(pixels->Clone());
    pixels->AppendChannel(Raster::MaxValue(pixels->depth()));
  }
  if (pixels->channels() != cc + 1)
    Failure(kName, "the clipboard does not hold colour channels and transparency", kHostInternalError);

  int left = board.left, top = board.top;
  const int w = pixels->width(), h = pixels->height();
  if (left < 0 || top < 0 || left + w > s.width || top + h > s.height) {
    int l, t, r, b;
    if (!SelectionBounds(s, l, t, r, b)) l = t = 0, r = s.width, b = s.height;
    left = (l + r - w) / 2;
    top = (t + b - h) / 2;
  }
  Layer layer;
  if (left == 0 && top == 0 && w == s.width && h == s.height) {
    // The clipboard covers the image exactly: the layer shares it until either is written.
    layer.id = doc.NewId();
    layer.name = doc.NextLayerName();
    layer.pixels = std::move(pixels);
  } else {
    layer = MakeLayer(s, doc.NewId(), doc.NextLayerName(), false);
    Raster& dst = *layer.pixels;
    const int x0 = std::max(0, left), x1 = std::min(s.width, left + w);
    const int y0 = std::max(0, top), y1 = std::min(s.height, top + h);
    const size_t px = static_cast<size_t>(cc + 1) * dst.bytesPerSample();
    for (int y = y0; x0 < x1 && y < y1; ++y)
      std::memcpy(dst.row(y) + x0 * px, pixels->row(y - top) + (x0 - left) * px, (x1 - x0) * px);
  }
  DocState next = s;
  AddAboveTarget(next, std::move(layer));
  next.selection.reset();
  doc.Commit(std::move(next), "Paste");
}

const bool registered = RegisterCommand(
    {.event = code::eventPaste,
     .name = kName,
     .keys = {{.key = code::keyAntiAlias, .type = typeEnumerated,
               .help = "anti-aliasing (Annt), accepted and not needed"},
              {.key = code::keyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
