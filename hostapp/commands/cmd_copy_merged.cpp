// CpyM: copies what is visible inside the selection (everything without one),
// all layers merged, to the clipboard.
#include <cstring>

#include "command_support.h"
#include "document/edit_ops.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Copy Merged";

// Rows [top, top + clip.height()) x [left, left + clip.width()) of the composite
// with transparency added (opaque where the composite has none) and weighed by the
// selection when there is one. CC: the colour channels when known at compile time
// (RGB, grey), so that the pixel loop unrolls; 0 to take cc.
template <typename T, int CC>
void CopyRows(const Raster& composite, const Raster* selection, int left, int top, int cc, Raster& clip) {
  const int n = CC ? CC : cc;
  const int w = clip.width(), ch = composite.channels();
  const bool hasAlpha = ch > n;
  const uint32_t maxv = Raster::MaxValue(clip.depth());
  for (int y = 0; y < clip.height(); ++y) {
    const T* src = reinterpret_cast<const T*>(composite.row(top + y)) + static_cast<size_t>(left) * ch;
    T* dst = reinterpret_cast<T*>(clip.row(y));
    if (hasAlpha && !selection) {
      std::memcpy(dst, src, static_cast<size_t>(w) * ch * sizeof(T));
      continue;
    }
    const T* sel = selection ? reinterpret_cast<const T*>(selection->row(top + y)) + left : nullptr;
    if (!hasAlpha && !sel) {
      for (int x = 0; x < w; ++x, src += n, dst += n + 1) {
        for (int c = 0; c < n; ++c) dst[c] = src[c];
        dst[n] = static_cast<T>(maxv);
      }
      continue;
    }
    for (int x = 0; x < w; ++x, src += ch, dst += n + 1) {
      for (int c = 0; c < n; ++c) dst[c] = src[c];
      uint32_t a = hasAlpha ? src[n] : maxv;
      if (sel) a = (a * sel[x] + maxv / 2) / maxv;
      dst[n] = static_cast<T>(a);
    }
  }
}

template <typename T>
void CopyRows(const Raster& composite, const Raster* selection, int left, int top, int cc, Raster& clip) {
  if (cc == 3)
    CopyRows<T, 3>(composite, selection, left, top, cc, clip);
  else if (cc == 1)
    CopyRows<T, 1>(composite, selection, left, top, cc, clip);
  else
    CopyRows<T, 0>(composite, selection, left, top, cc, clip);
}

// Whether every pixel is selected fully, which weighs nothing.
template <typename T>
bool AllSelected(const Raster& selection) {
  const T full = static_cast<T>(Raster::MaxValue(selection.depth()));
  for (int y = 0; y < selection.height(); ++y) {
    const T* row = reinterpret_cast<const T*>(selection.row(y));
    for (int x = 0; x < selection.width(); ++x)
      if (row[x] != full) return false;
  }
  return true;
}

void Run(CommandContext& ctx) {
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  int left, top, right, bottom;
  if (!SelectionBounds(s, left, top, right, bottom)) Failure(kName, "the selected area is empty");
  const Raster* selection = s.selection.get();
  if (selection && (selection->width() != s.width || selection->height() != s.height))
    Failure(kName, "the selection does not fit the image", kHostInternalError);
  const bool wide = s.depth == 16;
  if (selection && (wide ? AllSelected<uint16_t>(*selection) : AllSelected<uint8_t>(*selection)))
    selection = nullptr;
  const int cc = s.colorChannels();
  SharedRaster composite = SharedComposite(s, true);
  SharedRaster clip;
  const bool whole = left == 0 && top == 0 && right == s.width && bottom == s.height;
  if (whole && !selection) {
    // Already what the clipboard holds; an opaque image is kept without a
    // transparency channel, which the paste adds only when it is needed.
    clip = std::move(composite);
  } else {
    Raster copy(right - left, bottom - top, cc + 1, s.depth);
    if (wide)
      CopyRows<uint16_t>(*composite, selection, left, top, cc, copy);
    else
      CopyRows<uint8_t>(*composite, selection, left, top, cc, copy);
    composite.reset();  // not kept beside the copy longer than needed
    clip = MakeShared(std::move(copy));
  }
  Clipboard& board = ctx.host.documents().clipboard();
  board.pixels = std::move(clip);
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
