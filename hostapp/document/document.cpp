/*
 * Turns a layered image state into pixels and keeps a history of such states. Layers are stored
 * bottom first with a group above its members, and copies of a state share rasters, so a raster
 * must be unshared before it is changed in place. CompositeImage first looks for a raster that
 * already equals the result; failing that, it builds a tree of the shown layers and blends it band
 * by band into float buffers. Flattened and PixelLayersOnly derive simpler states from composites.
 * Document takes finished states through Commit or CommitFilter, and both hand them to Push, which
 * extends the history.
 */
#include "tessela/hostapp/document.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "edit_ops.h"
#include "pixels/blend_rows.h"
#include "tessela/hostapp/channel_ops.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/image_file.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

namespace {

struct ModeEntry {
  ColorMode mode;
  TypeID code;
  const char* name;
  int channels;
};

// The RGB row must stay at index 7, because Entry falls back to that index by number.
const ModeEntry kModes[] = {
    {ColorMode::Bitmap, code::enumBitmap, "Bitmap", 1},
    {ColorMode::Duotone, code::enumDuotone, "Duotone", 1},
    {ColorMode::CMYK, code::enumCMYK, "CMYK", 4},
    {ColorMode::Grayscale, code::enumGrayscale, "Grayscale", 1},
    {ColorMode::Indexed, code::enumIndexedColor, "Indexed", 1},
    {ColorMode::Lab, code::enumLab, "Lab", 3},
    {ColorMode::Multichannel, code::enumMultichannel, "Multichannel", 1},
    {ColorMode::RGB, code::classRGBColor, "RGB", 3},
};

// A mode missing from the table is treated as RGB, so callers get a valid reference and need no
// failure path.
const ModeEntry& Entry(ColorMode mode) {
  for (const auto& e : kModes)
    if (e.mode == mode) return e;
  return kModes[7];
}

// Bytes of pixels held by the states, each shared raster counted once.
size_t UniqueBytes(const std::vector<HistoryState>& states) {
  // Keyed by address: copying a state copies its handles, so one raster can appear in many states
  // while taking memory once.
  std::unordered_set<const Raster*> seen;
  size_t total = 0;
  auto add = [&](const SharedRaster& r) {
    if (r && seen.insert(r.get()).second) total += r->rowBytes() * r->height();
  };
  for (const auto& h : states) {
    for (const auto& l : h.state.layers) add(l.pixels), add(l.mask);
    for (const auto& a : h.state.alphas) add(a.pixels);
    add(h.state.selection);
  }
  return total;
}

// The number after `prefix` in names such as "Layer 3"; 0 when the name is not of
// that form.
int Numbered(const std::string& name, const std::string& prefix) {
  // The name must be longer than the prefix, so "Layer " with no digits gives 0.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  int n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    // The bound is tested before multiplying: the largest n let through, 100000000, grows to at
    // most 1000000009, which still fits an int. A character that is not a digit rejects the whole
    // name, so "Layer 3 copy" gives 0 and not 3.
    if (name[i] < '0' || name[i] > '9' || n > 100000000) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

TypeID ModeCode(ColorMode mode) { return Entry(mode).code; }
const char* ModeName(ColorMode mode) { return Entry(mode).name; }
int ColorChannelCount(ColorMode mode) { return Entry(mode).channels; }
bool IsEditableMode(ColorMode mode) { return mode == ColorMode::RGB || mode == ColorMode::Grayscale; }

// On an unknown code the result is false and `mode` keeps the value the caller gave it.
bool ModeFromCode(TypeID code, ColorMode& mode) {
  for (const auto& e : kModes)
    if (e.code == code) {
      mode = e.mode;
      return true;
    }
  return false;
}

const char* FormatName(FileFormat format) {
  switch (format) {
    case FileFormat::PNG: return "PNG";
    case FileFormat::TIFF: return "TIFF";
    case FileFormat::JPEG: return "JPEG";
    case FileFormat::PSD: return "Photoshop";
    default: return "";
  }
}

SharedRaster MakeShared(Raster raster) { return std::make_shared<Raster>(std::move(raster)); }

// Copy on write: when another holder shares the raster, this handle moves to a clone and the
// others keep the old pixels. Call it before writing in place, or history states and snapshots
// would change too. The handle must not be null, since it is dereferenced either way.
Raster& Unshare(SharedRaster& raster) {
  if (raster.use_count() > 1) raster = std::make_shared<Raster>(raster->Clone());
  return *raster;
}

bool Layer::hasTransparency() const { return !background; }

// The background is left out, and so are the end markers of groups. With groups present, the
// highest layer index is therefore larger than this count.
int DocState::LayerCount() const {
  return static_cast<int>(layers.size()) - (hasBackground() ? 1 : 0);
}

// Index 0 is the background when there is one; otherwise indices start at 1. End markers use up an
// index but name no layer, so they give -1, like an index out of range. With a background at 0, a
// member at 1 and its group at 2, the items are background, marker, member, group: index 1 gives
// -1, index 2 gives position 1 and index 3 gives position 2.
int DocState::LayerIndexToPosition(int index) const {
  const std::vector<IndexedItem> items = IndexedLayers(*this);
  const int at = index - (hasBackground() ? 0 : 1);
  if (at < 0 || at >= static_cast<int>(items.size()) || items[at].endMarker) return -1;
  return items[at].position;
}

// The inverse of LayerIndexToPosition, using the same shift of one when there is no background.
// Markers carry their group's position, so they must be skipped or a group would be found at its
// marker.
int DocState::PositionToLayerIndex(int position) const {
  const std::vector<IndexedItem> items = IndexedLayers(*this);
  for (size_t at = 0; at < items.size(); ++at)
    if (!items[at].endMarker && items[at].position == position)
      return static_cast<int>(at) + (hasBackground() ? 0 : 1);
  return -1;
}

// Returns the handle itself, not the raster, so the caller can unshare or replace it within the
// state. An alpha index out of range falls through to the target layer, a mask target on a layer
// without a mask falls back to its pixels, and a layer without pixels offers its mask. The handle
// may be null when the layer has neither.
SharedRaster& TargetRaster(DocState& s) {
  if (s.target == EditTarget::Alpha && s.alphaIndex >= 0 && s.alphaIndex < static_cast<int>(s.alphas.size()))
    return s.alphas[s.alphaIndex].pixels;
  Layer& l = s.target_layer();
  if ((s.target == EditTarget::LayerMask || !l.hasPixels()) && l.mask) return l.mask;
  return l.pixels;
}

// The tests must match those of TargetRaster, since the count describes the raster chosen there.
// For layer pixels it covers the colours without the transparency channel.
int TargetColorChannels(const DocState& s) {
  if (s.target == EditTarget::Alpha && s.alphaIndex >= 0 && s.alphaIndex < static_cast<int>(s.alphas.size()))
    return 1;
  const Layer& l = s.target_layer();
  if ((s.target == EditTarget::LayerMask || !l.hasPixels()) && l.mask) return 1;
  return s.colorChannels();
}

// A background gets colour channels alone, other layers get one more for transparency. `fill` is
// used for a background only; null there means the depth's maximum in the channels.
Layer MakeLayer(const DocState& state, uint32_t id, const std::string& name, bool background,
                const uint32_t* fill) {
  const int cc = state.colorChannels();
  Layer layer;
  layer.id = id;
  layer.name = name;
  layer.background = background;
  if (!background) {  // an empty layer: transparent everywhere
    layer.pixels = MakeShared(Raster::Zeroed(state.width, state.height, cc + 1, state.depth));
    return layer;
  }
  Raster r(state.width, state.height, cc, state.depth);
  if (fill == nullptr)
    r.Fill(Raster::MaxValue(state.depth));
  else
    FillPixels(r, fill);
  layer.pixels = MakeShared(std::move(r));
  return layer;
}

// Returns a layer's own raster when it already equals the composite, without copying; null means
// only that this shortcut does not apply. The pointer is borrowed from the state and must not
// outlive the raster.
const Raster* PlainComposite(const DocState& s, bool keepTransparency) {
  const int cc = s.colorChannels();
  const bool opaqueBase = s.hasBackground() && s.layers.front().visible;
  const bool alphaOut = keepTransparency && !opaqueBase;
  const Layer* only = nullptr;
  for (const auto& l : s.layers) {
    // Tested before visibility, so even a hidden group or grouped layer rules the shortcut out.
    if (l.group || l.parent != 0) return nullptr;  // a group's weight reaches its members
    if (!l.visible || l.opacity <= 0) continue;
    if (only) return nullptr;
    only = &l;
  }
  // A single plain layer is its own composite.
  if (!only || !only->pixels) return nullptr;
  const Layer& l = *only;
  // With nothing beneath, the blend mode does not matter except for Dissolve, and a disabled mask
  // counts as no mask.
  bool plain = l.opacity >= 100.0 && l.blend != BlendMode::Dissolve && (!l.mask || !l.maskEnabled);
  if (plain && l.background) return l.pixels.get();
  // The layer's transparency can be passed on only when the result keeps it. Otherwise the pixels
  // must still be blended over white, which needs real compositing.
  if (plain && alphaOut && l.pixels->channels() == cc + 1) return l.pixels.get();
  return nullptr;
}

namespace {

// Rows composited together: an adjustment layer sees a band of the composite
// below it at once, so that what it prepares (tables for 16 bits) is paid per
// band rather than per row, while the float buffers stay small.
constexpr int kBandRows = 64;

// Working memory for one band. dc and da hold the composite so far for up to kBandRows rows, while
// sc, sa and m hold a single row of source colour, source transparency and weights, and are
// overwritten by each layer drawn.
struct BandBuffers {
  int w, cc;
  float full;  // colours are in the document's scale
  std::vector<float> dc, da, sc, sa, m;
  BandBuffers(int width, int colors, float fullScale)
      : w(width), cc(colors), full(fullScale),
        dc(static_cast<size_t>(width) * colors * kBandRows), da(static_cast<size_t>(width) * kBandRows),
        sc(static_cast<size_t>(width) * colors), sa(width), m(width) {}
  // `r` counts from the top of the band, not of the image. Colours are interleaved, so with w =
  // 100 and cc = 3, row 2 starts at float 600.
  float* color(int r) { return dc.data() + static_cast<size_t>(r) * w * cc; }
  float* alpha(int r) { return da.data() + static_cast<size_t>(r) * w; }
};

float Opacity(const Layer& l) { return static_cast<float>(std::clamp(l.opacity, 0.0, 100.0) / 100.0); }
const Raster* EnabledMask(const Layer& l) { return l.mask && l.maskEnabled ? l.mask.get() : nullptr; }

// w (the source's transparency per pixel of row y) weighed by the layer's opacity
// and enabled mask.
void WeighByLayer(const Layer& l, int y, float* w, int n) { WeighRow(w, n, Opacity(l), EnabledMask(l), y); }

// The layer's weight per pixel of row y: opacity x enabled mask, into b.m.
void LayerWeights(const Layer& l, int y, BandBuffers& b) {
  // Starting from 1 leaves just opacity times mask after weighing.
  std::fill(b.m.begin(), b.m.end(), 1.f);
  WeighByLayer(l, y, b.m.data(), b.w);
}

// A layer of pixels, or a fill layer's content made for the row.
void CompositePixelLayer(const Layer& l, int height, int y0, int rows, BandBuffers& b) {
  for (int r = 0; r < rows; ++r) {
    const int y = y0 + r;
    if (l.fill) {
      l.fill->Row(y, b.w, height, b.cc, b.sc.data(), b.sa.data());
      // A fill's colours are scaled up to the range the rasters use: with a full value of 255, 0.5
      // becomes 127.5. The loop may run over the whole of sc because sc is exactly one row long.
      for (float& v : b.sc) v *= b.full;
    } else {
      RowToFloat(*l.pixels, y, b.cc, b.sc.data(), b.sa.data());
    }
    WeighByLayer(l, y, b.sa.data(), b.w);
    CompositeSpan(l.blend, b.full, b.color(r), b.alpha(r), b.sc.data(), b.sa.data(), b.w, b.cc, 0, y);
  }
}

// The composite so far, adjusted at the document's depth, then blended back by
// the layer's mode and weight; transparency below stays as it is.
void CompositeAdjustmentLayer(const Layer& l, int depth, int y0, int rows, BandBuffers& b) {
  // Sized by `rows` and not kBandRows, as the last band may be shorter.
  Raster below(b.w, rows, b.cc, depth), adjusted(b.w, rows, b.cc, depth);
  for (int r = 0; r < rows; ++r) FloatToRow(below, r, b.cc, b.color(r), nullptr);
  l.adjustment->Apply(below, adjusted);
  for (int r = 0; r < rows; ++r) {
    // The mask is read at the image row y, while `adjusted` is read at the band row r; mixing them
    // up would shift one against the other in bands after the first.
    const int y = y0 + r;
    RowToFloat(adjusted, r, b.cc, b.sc.data(), nullptr);
    LayerWeights(l, y, b);
    AdjustSpan(l.blend, b.full, b.color(r), b.alpha(r), b.sc.data(), b.m.data(), b.w, b.cc, 0, y);
  }
}

// The shown layers as a tree: each group with its shown members, bottom first.
struct Node {
  // Points into the state's layer vector, so the state must stay alive and unchanged while the
  // tree is in use.
  const Layer* layer;
  std::vector<Node> members;
};

// Looks at the layer alone, not at the groups around it. Members covers those by skipping a hidden
// group's whole span, and OpaqueTopLayer by also asking ShownInComposite.
bool Shows(const Layer& l) {
  return l.visible && l.opacity > 0 && (l.pixels || l.isAdjustment() || l.fill || l.group);
}

// The layers at positions [lo, hi) that no group among them holds.
std::vector<Node> Members(const DocState& s, int lo, int hi) {
  std::vector<Node> out;
  for (int i = hi - 1; i >= lo;) {
    const int bottom = std::max(lo, GroupBottom(s, i));
    if (Shows(s.layers[i])) {
      Node n{&s.layers[i], {}};
      // The range ends below the group itself; including it would recurse without end.
      if (s.layers[i].group) n.members = Members(s, bottom, i);
      out.push_back(std::move(n));
    }
    i = bottom - 1;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

struct Compositor {
  const DocState& s;
  int y0, rows;

  // Order matters: each node blends onto what the earlier ones left in `b`, and an adjustment sees
  // exactly that.
  void Layers(const std::vector<Node>& nodes, BandBuffers& b) const {
    for (const Node& n : nodes) {
      const Layer& l = *n.layer;
      if (l.group)
        Group(n, b);
      else if (l.isAdjustment())
        CompositeAdjustmentLayer(l, s.depth, y0, rows, b);
      else
        CompositePixelLayer(l, s.height, y0, rows, b);
    }
  }

  void Group(const Node& n, BandBuffers& b) const {
    const Layer& g = *n.layer;
    const bool whole = g.opacity >= 100.0 && !(g.mask && g.maskEnabled);
    // At full weight a pass-through group changes nothing of its own, so its members are drawn as
    // if ungrouped and the backdrop copy is saved.
    if (g.passThrough && whole) return Layers(n.members, b);
    if (g.passThrough) {
      // The members change the backdrop itself; the group's weight takes the
      // backdrop back toward what it was (premultiplied, so transparency mixes too).
      const std::vector<float> dc0 = b.dc, da0 = b.da;
      Layers(n.members, b);
      for (int r = 0; r < rows; ++r) {
        // Weights are computed after the members are drawn, since adjustments and groups among
        // them write to the same b.m.
        LayerWeights(g, y0 + r, b);
        float* dc = b.color(r);
        float* da = b.alpha(r);
        const size_t row = static_cast<size_t>(r) * b.w;
        for (int x = 0; x < b.w; ++x) {
          // Example: over an empty backdrop (a0 = 0) the members give colour 200 at a1 = 1, and
          // the group weighs w = 0.25. Then a = 0.25, v = 0.25 * 200 = 50, and 50 / 0.25 = 200:
          // the colour is kept and only the transparency drops.
          const float w = b.m[x], a0 = da0[row + x], a1 = da[x];
          const float a = a0 + w * (a1 - a0);
          for (int c = 0; c < b.cc; ++c) {
            const size_t k = (row + x) * b.cc + c;
            const float v = dc0[k] * a0 + w * (dc[static_cast<size_t>(x) * b.cc + c] * a1 - dc0[k] * a0);
            // The division undoes the premultiplication; where nothing is left there is no colour
            // to recover, so 0 avoids dividing by zero.
            dc[static_cast<size_t>(x) * b.cc + c] = a > 0 ? v / a : 0.f;
          }
          da[x] = a;
        }
      }
      return;
    }
    // On its own: the members over nothing, then that result as one layer.
    BandBuffers inner(b.w, b.cc, b.full);
    // The vectors of `inner` start at zero, an empty backdrop, so blend modes and adjustments
    // inside the group act on the group's content alone. Each such nesting level holds one more
    // set of band buffers.
    Layers(n.members, inner);
    for (int r = 0; r < rows; ++r) {
      const int y = y0 + r;
      float* sa = inner.alpha(r);
      WeighByLayer(g, y, sa, b.w);
      CompositeSpan(g.blend, b.full, b.color(r), b.alpha(r), inner.color(r), sa, b.w, b.cc, 0, y);
    }
  }
};

}  // namespace

// Searches upward only, since a group lies above its members. Gives -1 at the top level, and also
// when the parent id is not found above or belongs to a layer that is no group.
int ParentPosition(const DocState& s, int position) {
  const uint32_t parent = s.layers[position].parent;
  if (parent == 0) return -1;
  for (int j = position + 1; j < static_cast<int>(s.layers.size()); ++j)
    if (s.layers[j].id == parent) return s.layers[j].group ? j : -1;
  return -1;
}

// Collects the ids of the group and of groups nested in it while stepping down, and stops at the
// first layer whose parent is not among them, so members must be contiguous. With group 9 at
// position 3, group 5 inside it at 2, a member of 5 at 1 and a background at 0, the result is 1.
// An empty group or a plain layer gives its own position.
int GroupBottom(const DocState& s, int position) {
  if (!s.layers[position].group) return position;
  std::unordered_set<uint32_t> inside{s.layers[position].id};
  int j = position - 1;
  for (; j >= 0 && inside.count(s.layers[j].parent); --j)
    if (s.layers[j].group) inside.insert(s.layers[j].id);
  return j + 1;
}

// Climbs through the enclosing groups and tests their visible flags; opacity plays no part. The
// climb ends because a parent's position is higher than its child's, or -1.
bool ShownInComposite(const DocState& s, int position) {
  for (int p = position; p >= 0; p = ParentPosition(s, p))
    if (!s.layers[p].visible) return false;
  return true;
}

std::vector<IndexedItem> IndexedLayers(const DocState& s) {
  const int n = static_cast<int>(s.layers.size());
  // The end markers that lie right below each position, outermost group first.
  std::vector<std::vector<int>> markers(n);
  // Going from the top down pushes an outer group before the groups it holds, as the outer one
  // sits higher. An empty group's marker lands right below the group itself.
  for (int q = n - 1; q >= 0; --q)
    if (s.layers[q].group) markers[GroupBottom(s, q)].push_back(q);
  std::vector<IndexedItem> items;
  items.reserve(n);
  for (int p = 0; p < n; ++p) {
    for (int q : markers[p]) items.push_back({q, true});
    items.push_back({p, false});
  }
  return items;
}

// The id of the group a new layer at this position belongs in: a group takes it inside, a member
// passes on its own parent. 0 means top level, for a position out of range or a parent that cannot
// be resolved.
uint32_t GroupForInsert(const DocState& s, int position) {
  if (position < 0 || position >= static_cast<int>(s.layers.size())) return 0;
  const Layer& l = s.layers[position];
  return l.group ? l.id : (ParentPosition(s, position) < 0 ? 0 : l.parent);
}

namespace {

// T must match the raster's depth, as rows are reinterpreted as T. `cc` is the offset of the
// transparency channel, so the raster needs a channel beyond the colours.
template <typename T>
bool OpaqueEverywhere(const Raster& r, int cc) {
  const T full = static_cast<T>(Raster::MaxValue(r.depth()));
  const int ch = r.channels();
  for (int y = 0; y < r.height(); ++y) {
    const T* p = reinterpret_cast<const T*>(r.row(y)) + cc;
    for (int x = 0; x < r.width(); ++x, p += ch)
      if (*p != full) return false;
  }
  return true;
}

// The topmost layer that shows, when it hides everything below it (a normal layer
// at full opacity, without a mask, opaque in every pixel, in no group); null when
// there is none. A result pasted back over the image is such a layer.
const Layer* OpaqueTopLayer(const DocState& s) {
  const int cc = s.colorChannels();
  for (int i = static_cast<int>(s.layers.size()) - 1; i >= 0; --i) {
    const Layer& l = s.layers[i];
    // Hidden layers are passed over; the first one that shows decides the answer, and the loop
    // goes no further.
    if (!Shows(l) || !ShownInComposite(s, i)) continue;
    const bool plain = !l.group && l.parent == 0 && !l.fill && !l.isAdjustment() && l.pixels &&
                       l.blend == BlendMode::Normal && l.opacity >= 100.0 && !(l.mask && l.maskEnabled) &&
                       l.pixels->width() == s.width && l.pixels->height() == s.height;
    if (!plain) return nullptr;
    const Raster& r = *l.pixels;
    // Without a transparency channel the layer is opaque by its format, so the pixel scan is
    // spared.
    if (r.channels() == cc) return &l;
    if (r.channels() != cc + 1) return nullptr;
    const bool opaque = r.depth() == 16 ? OpaqueEverywhere<uint16_t>(r, cc) : OpaqueEverywhere<uint8_t>(r, cc);
    return opaque ? &l : nullptr;
  }
  return nullptr;
}

}  // namespace

// Returns a borrowed raster whose first `channels` channels are the composite. For an opaque top
// layer, `channels` can be one less than the raster has: its transparency is full everywhere and
// is left out. `channels` is set only when the result is not null.
const Raster* HeldComposite(const DocState& s, bool keepTransparency, int& channels) {
  if (const Raster* plain = PlainComposite(s, keepTransparency)) {
    channels = plain->channels();
    return plain;
  }
  const bool opaqueBase = s.hasBackground() && s.layers.front().visible;
  if (keepTransparency && !opaqueBase) return nullptr;  // the composite has transparency of its own
  const Layer* top = OpaqueTopLayer(s);
  // The raster is handed out as it stands, so its depth must be the document's.
  if (top == nullptr || top->pixels->depth() != s.depth) return nullptr;
  channels = s.colorChannels();
  return top->pixels.get();
}

Raster CompositeImage(const DocState& s, bool keepTransparency) {
  const int cc = s.colorChannels();
  const int w = s.width, h = s.height;
  const bool opaqueBase = s.hasBackground() && s.layers.front().visible;
  const bool alphaOut = keepTransparency && !opaqueBase;

  int heldChannels = 0;
  if (const Raster* held = HeldComposite(s, keepTransparency, heldChannels)) {
    // Cloned because the held raster still belongs to a layer, while the caller owns the result.
    if (heldChannels == held->channels()) return held->Clone();
    Raster out(w, h, heldChannels, s.depth);
    CopyChannels(*held, 0, out, 0, heldChannels);
    return out;
  }
  const std::vector<Node> shown = Members(s, 0, static_cast<int>(s.layers.size()));

  Raster out(w, h, alphaOut ? cc + 1 : cc, s.depth);
  // Bands are composited on their own, so the threads take bands each.
  const int bands = (h + kBandRows - 1) / kBandRows;
  // Each range of bands has its own buffers and writes rows of `out` that no other range touches;
  // the state and tree are only read. For h = 130 there are (130 + 63) / 64 = 3 bands, the last
  // with 2 rows.
  ParallelRanges(bands, [&](int first, int last) {
    BandBuffers b(w, cc, static_cast<float>(Raster::MaxValue(s.depth)));
    for (int band = first; band < last; ++band) {
      const int y0 = band * kBandRows;
      const int rows = std::min(kBandRows, h - y0);
      // The buffers are reused from band to band, so the backdrop must be emptied or the previous
      // band would show through.
      std::fill(b.dc.begin(), b.dc.end(), 0.f);
      std::fill(b.da.begin(), b.da.end(), 0.f);
      Compositor{s, y0, rows}.Layers(shown, b);
      for (int r = 0; r < rows; ++r) {
        float* dc = b.color(r);
        const float* da = b.alpha(r);
        if (!alphaOut && !OpaqueSpan(da, w)) {  // what shows through is white
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < cc; ++c) {
              float& v = dc[static_cast<size_t>(x) * cc + c];
              // Example: black at da = 0.25 with a full value of 255 becomes 0 + 255 * 0.75 =
              // 191.25.
              v = v * da[x] + b.full * (1.f - da[x]);
            }
        }
        FloatToRow(out, y0 + r, cc, dc, alphaOut ? da : nullptr);
      }
    }
  });
  return out;
}

// Alpha channels and the selection carry over with the copy; the layers give way to one opaque
// background. A mask target turns into the composite, because the new layer has no mask.
DocState Flattened(const DocState& state, uint32_t backgroundId) {
  DocState flat = state;
  Layer bg;
  bg.id = backgroundId;
  bg.name = "Background";
  bg.background = true;
  bg.pixels = SharedComposite(state, false);
  flat.layers.clear();
  flat.layers.push_back(std::move(bg));
  flat.targetLayer = 0;
  if (flat.target == EditTarget::LayerMask) flat.target = EditTarget::Composite;
  return flat;
}

// Produces a state of ungrouped pixel layers that looks the same. Everything up to the topmost
// shown layer that is grouped, a group or without pixels is merged, since such layers depend on
// what lies below. For a background, an adjustment and a pixel layer, the first two merge and the
// third is kept.
DocState PixelLayersOnly(const DocState& state) {
  const int n = static_cast<int>(state.layers.size());
  auto special = [&](int i) {
    const Layer& l = state.layers[i];
    return !l.hasPixels() || l.group || l.parent != 0;
  };
  int top = -1;
  for (int i = 0; i < n; ++i)
    if (special(i) && ShownInComposite(state, i)) top = i;
  // The cut cannot split a shown group: if a member shows, so does its group, which lies higher
  // and would have set `top` itself.
  DocState out = state;
  out.layers.clear();
  out.alsoSelected.clear();
  // Pixel layers that do not show stay, hidden and out of any group.
  auto keepHidden = [&](int i) {
    Layer l = state.layers[i];
    l.visible = false;
    l.parent = 0;
    out.layers.push_back(std::move(l));
  };
  if (top >= 0) {
    DocState below = state;
    below.layers.assign(state.layers.begin(), state.layers.begin() + top + 1);
    const Layer& bottom = state.layers.front();
    const bool opaque = below.hasBackground() && bottom.visible;
    Layer merged;
    merged.id = bottom.id;
    merged.name = bottom.name;
    merged.background = opaque;
    // Transparency is kept exactly when the merged layer is no background, so its channel count
    // fits its kind.
    merged.pixels = SharedComposite(below, !opaque);
    out.layers.push_back(std::move(merged));
    for (int i = 1; i <= top; ++i)
      if (!ShownInComposite(state, i) && state.layers[i].hasPixels()) keepHidden(i);
  }
  for (int i = top + 1; i < n; ++i) {
    if (!state.layers[i].hasPixels()) continue;
    if (special(i)) keepHidden(i);  // inside a hidden group
    else out.layers.push_back(state.layers[i]);
  }
  // Equal ids in equal order mean targetLayer still names the same layer. Otherwise the index is
  // stale and moves to the top layer.
  bool same = out.layers.size() == state.layers.size();
  for (int i = 0; same && i < n; ++i) same = out.layers[i].id == state.layers[i].id;
  if (!same) {
    out.targetLayer = static_cast<int>(out.layers.size()) - 1;
    if (out.target == EditTarget::LayerMask) out.target = EditTarget::Composite;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Document and its history

Document::Document(uint32_t id, DocState initial, const std::string& firstState)
    : id_(id), state_(std::move(initial)) {
  for (const auto& l : state_.layers) ReserveIds(l.id + 1);
  for (const auto& a : state_.alphas) ReserveIds(a.id + 1);
  // The opening state is an entry too, so current_ points at a real entry from the start.
  history_.push_back({firstState, state_, ++serial_});
  current_ = 0;
}

// Makes `next` the current state and records it. Entries after current_ are dropped: with 5
// entries and current_ = 2, two are erased, one is added and current_ becomes 3.
void Document::Push(const std::string& name, DocState next) {
  state_ = std::move(next);
  ++changeCount_;
  dirty_ = true;
  const bool inStretch = suspendDepth_ > 0;
  // Serial numbers tell whether the last entry was made during this stretch. If serial_ was 7 at
  // BeginSuspend, the first push adds entry 8; the next finds 8 > 7 and overwrites its state.
  // Having moved to an earlier entry in between makes a new one instead.
  if (inStretch && current_ >= 0 && current_ == static_cast<int>(history_.size()) - 1 &&
      history_.back().serial > suspendFrom_) {
    history_.back().state = state_;  // the stretch keeps one state, its last
    return;
  }
  if (current_ < 0)
    history_.clear();  // changing a selected snapshot starts the history anew
  else
    history_.erase(history_.begin() + current_ + 1, history_.end());
  history_.push_back({inStretch ? suspendName_ : name, state_, ++serial_});
  current_ = static_cast<int>(history_.size()) - 1;
  Trim();
}

void Document::Trim() {
  // current_ > 0 keeps the current entry from being erased, and current_ drops with each erase so
  // that it stays on the same state.
  while (history_.size() > std::max<size_t>(historyLimit_, 1) && current_ > 0) {
    history_.erase(history_.begin());
    --current_;
  }
  // Past half the memory limit the oldest states go as well.
  const size_t budget = ImageMemoryLimit() / 2;
  // The sum is taken anew each round, because erasing a state frees only the rasters that no later
  // entry shares.
  while (history_.size() > 1 && current_ > 0 && UniqueBytes(history_) > budget) {
    history_.erase(history_.begin());
    --current_;
  }
}

void Document::Commit(DocState next, const std::string& name) {
  beforeLastFilter_.reset();
  Push(name, std::move(next));
}

void Document::CommitFilter(DocState next, const std::string& name) {
  // Copied before Push, which overwrites state_. The copy shares its rasters, so it costs little.
  auto before = std::make_unique<DocState>(state_);
  Push(name, std::move(next));
  beforeLastFilter_ = std::move(before);
  // Read after Push has raised changeCount_, so the two match until the next change.
  lastFilterChange_ = changeCount_;
  lastFilterName_ = name;
}

// Null once anything has changed since the filter. The document owns the state returned, so the
// pointer does not survive a later commit or selection.
const DocState* Document::BeforeLastFilter() const {
  if (!beforeLastFilter_ || lastFilterChange_ != changeCount_) return nullptr;
  return beforeLastFilter_.get();
}

// `index` counts from 0, while the message counts from 1. Choosing the current state changes
// nothing; otherwise later entries stay reachable until the next Push.
void Document::SelectHistoryState(int index) {
  if (index < 0 || index >= static_cast<int>(history_.size()))
    throw HostFailure(kNoSuchObjectErr, "Select: history state " + std::to_string(index + 1) +
                                            " does not exist (the history has " +
                                            std::to_string(history_.size()) + " states)");
  if (index == current_) return;
  state_ = history_[index].state;
  current_ = index;
  ++changeCount_;
  beforeLastFilter_.reset();
  dirty_ = true;
}

void Document::ClearHistory() {
  if (current_ >= 0) {
    // Moved out before the clear, which would destroy it.
    HistoryState keep = std::move(history_[current_]);
    history_.clear();
    history_.push_back(std::move(keep));
  } else {
    history_.clear();
    // With a snapshot selected no entry matches state_, so one is made under the snapshot's name.
    history_.push_back({selectedSnapshot_, state_, ++serial_});
  }
  current_ = 0;
}

// Stretches nest, and only the outermost sets the name and the starting serial. Nothing is
// recorded here: a stretch without a push leaves no entry.
void Document::BeginSuspend(const std::string& name) {
  if (suspendDepth_++ == 0) {
    suspendFrom_ = serial_;
    suspendName_ = name;
  }
}

void Document::EndSuspend() {
  if (suspendDepth_ > 0) --suspendDepth_;
}

void Document::AddSnapshot(std::string name, DocState state) {
  snapshots_.push_back({std::move(name), std::move(state)});
}

// Names need not be unique, since AddSnapshot does not compare them; the first match is removed.
bool Document::DeleteSnapshot(const std::string& name) {
  for (auto it = snapshots_.begin(); it != snapshots_.end(); ++it)
    if (it->name == name) {
      snapshots_.erase(it);
      return true;
    }
  return false;
}

void Document::SelectSnapshot(const std::string& name) {
  for (const auto& s : snapshots_)
    if (s.name == name) {
      state_ = s.state;
      // -1 marks that the state comes from no history entry. The entries stay for now and are
      // cleared by the next Push.
      current_ = -1;
      selectedSnapshot_ = name;
      ++changeCount_;
      beforeLastFilter_.reset();
      dirty_ = true;
      return;
    }
  throw HostFailure(kNoSuchObjectErr, "Select: there is no snapshot named \"" + name + "\"");
}

// One above the highest number in use, so gaps are not filled: "Snapshot 1" and "Snapshot 4" lead
// to "Snapshot 5".
std::string Document::NextSnapshotName() const {
  int n = 0;
  for (const auto& s : snapshots_) n = std::max(n, Numbered(s.name, "Snapshot "));
  return "Snapshot " + std::to_string(n + 1);
}

std::string Document::NextLayerName() const { return NextLayerName("Layer"); }

// The space added to `base` keeps "Layer2" from counting, and names that do not fit the form count
// as 0, so the first name ends in 1.
std::string Document::NextLayerName(const std::string& base) const {
  int n = 0;
  for (const auto& l : state_.layers) n = std::max(n, Numbered(l.name, base + " "));
  return base + " " + std::to_string(n + 1);
}

std::string Document::NextChannelName() const {
  int n = 0;
  for (const auto& a : state_.alphas) n = std::max(n, Numbered(a.name, "Alpha "));
  return "Alpha " + std::to_string(n + 1);
}

}  // namespace tessela::hostapp
