// The host's document: pixels in a layer stack, alpha channels, the selection,
// what is targeted, and a history of named states with snapshots.
//
// Pixels live in pooled rasters shared between the current state, the history and
// the snapshots; a change unshares only the rasters it writes (copy on write), so
// a history state costs only the pixels that really changed.
//
// Editing: take a copy of state(), change the copy, hand it to Commit(). A command
// that fails before Commit leaves the document exactly as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessela/host_api.h"
#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/raster.h"

namespace tessela::hostapp {

// Result codes of document operations beyond those of host_api.h.
enum : SPErr {
  kNoSuchObjectErr = -1728,     // the referenced document, layer, channel or snapshot does not exist
  kNotAvailableErr = -25920,    // the command cannot be applied to this document as it is
  kFileNotFoundErr = -43,
  kFileIOErr = -36,             // reading or writing failed
  kFileEndErr = -39,            // the file ends too early
  kFileFormatErr = 0x21466D74,  // '!Fmt': not an image file of a known format, or corrupt
};

enum class ColorMode { Bitmap, Grayscale, Indexed, RGB, CMYK, Lab, Multichannel, Duotone };

TypeID ModeCode(ColorMode mode);           // 'RGBC', 'Gryc', ...
const char* ModeName(ColorMode mode);      // "RGB", "Grayscale", ...
bool ModeFromCode(TypeID code, ColorMode& mode);
int ColorChannelCount(ColorMode mode);     // 3 for RGB, 1 for grayscale, ...
// Only RGB and grayscale documents are edited; the others report their names.
bool IsEditableMode(ColorMode mode);

// Copy-on-write pixels: shared between states until one of them writes.
using SharedRaster = std::shared_ptr<Raster>;
SharedRaster MakeShared(Raster raster);
// The raster, made private to this holder first when another holder shares it.
Raster& Unshare(SharedRaster& raster);

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// What a file says about its picture beside the pixels, each block as the file
// held it; null where the file had none.
struct Metadata {
  SharedBytes exif;  // a TIFF-structured block (what follows "Exif\0\0" in a JPEG)
  SharedBytes xmp;   // an XMP packet
  SharedBytes iptc;  // IPTC records (the datasets of Photoshop's IPTC resource)
};

struct IccProfile {
  std::string name;   // the profile's description ("sRGB IEC61966-2.1")
  SharedBytes bytes;  // null when the document has no profile
  bool empty() const { return bytes == nullptr || bytes->empty(); }
};

// What an adjustment layer does to the image below it: a kind ("Curves",
// "Levels") with its settings as a descriptor gave them, ready to apply at either
// depth. Immutable once made, so states share it freely.
class LayerAdjustment {
 public:
  virtual ~LayerAdjustment() = default;
  // The kind as a user reads it, which also begins the layer's default name.
  virtual const std::string& kindName() const = 0;
  // dst = the adjustment of src, whose colour channels only (no transparency) are
  // the composite below at the document's depth; dst has src's geometry.
  virtual void Apply(const Raster& src, Raster& dst) const = 0;
};

// What a fill layer shows: a colour (or a gradient of them, with transparency) as
// wide as the document, made from the settings a descriptor gave. Immutable once
// made, like an adjustment.
class LayerFill {
 public:
  virtual ~LayerFill() = default;
  // "Color Fill", "Gradient Fill": also the start of the layer's default name.
  virtual const std::string& kindName() const = 0;
  // Row y of a width x height document: colorChannels colour values (0..1) per
  // pixel into color, the fill's own opacity (0..1) into alpha.
  virtual void Row(int y, int width, int height, int colorChannels, float* color, float* alpha) const = 0;
};

struct Layer {
  uint32_t id = 0;
  std::string name;
  bool background = false;  // opaque, always at the bottom, no mask
  bool visible = true;
  double opacity = 100.0;   // percent
  BlendMode blend = BlendMode::Normal;
  // Document-sized; the colour channels, then transparency unless background
  // (a normal layer always carries its transparency channel).
  SharedRaster pixels;
  SharedRaster mask;        // layer mask, 1 channel, document-sized; null: none
  bool maskEnabled = true;
  // Set on an adjustment layer, which has no pixels of its own (pixels is null):
  // it changes the composite of the layers below it, weighed by its mask and
  // opacity and blended in its mode.
  std::shared_ptr<const LayerAdjustment> adjustment;
  // Set on a fill layer, which has no pixels either: its content is made as the
  // composite needs it.
  std::shared_ptr<const LayerFill> fill;
  // A group holds the layers right below it whose `parent` is its id (nested
  // groups hold theirs likewise), so a group and everything in it stay together in
  // the stack. Passing through, its members blend into what lies below the group
  // (its adjustment layers reach below it); otherwise they are composited on their
  // own first and the result is blended in the group's mode.
  bool group = false;
  bool passThrough = true;
  uint32_t parent = 0;  // the group holding this layer; 0: the document itself

  bool hasTransparency() const;
  bool isAdjustment() const { return adjustment != nullptr; }
  bool isFill() const { return fill != nullptr; }
  // Pixels of its own that painting and filters can change (not an adjustment,
  // fill or group, whose only pixels are their masks).
  bool hasPixels() const { return pixels != nullptr; }
};

struct AlphaChannel {
  uint32_t id = 0;
  std::string name;
  SharedRaster pixels;      // 1 channel, document-sized
  bool visible = false;
  bool colorIndicatesSelected = false;  // false: the colour marks masked areas
  uint8_t color[3] = {255, 0, 0};
  int opacity = 50;         // percent of the overlay colour
};

// What pixel commands edit inside the target layer.
enum class EditTarget {
  Composite,  // the colour channels of the target layer (those set in `components`)
  LayerMask,  // the target layer's mask
  Alpha,      // the alpha channel `alphaIndex`
};

// One complete state of the pixels and their structure. Cheap to copy.
struct DocState {
  int width = 0, height = 0;
  ColorMode mode = ColorMode::RGB;
  int depth = 8;                  // bits per channel, 8 or 16 (16: 0..32768)
  double resolution = 72.0;       // pixels per inch
  IccProfile profile;
  std::vector<Layer> layers;      // bottom first
  std::vector<AlphaChannel> alphas;
  SharedRaster selection;         // 1 channel; null: nothing selected
  int targetLayer = 0;            // index into layers
  EditTarget target = EditTarget::Composite;
  int alphaIndex = -1;            // when target is Alpha
  uint32_t components = ~0u;      // targeted colour channels (bit c for channel c)
  // Layers selected beside the target layer (by id), as making a group takes them.
  std::vector<uint32_t> alsoSelected;

  int colorChannels() const { return ColorChannelCount(mode); }
  bool hasBackground() const { return !layers.empty() && layers.front().background; }
  Layer& target_layer() { return layers.at(targetLayer); }
  const Layer& target_layer() const { return layers.at(targetLayer); }
  // Layers as references count them: with a background, index 0 is the
  // background and 1.. the layers above it; without one, 1 is the bottom layer.
  // Each group's hidden end marker, just below its members, takes an index too,
  // as in the editor whose recorded actions name layers by index.
  int LayerCount() const;  // layers other than the background
  int LayerIndexToPosition(int index) const;  // -1 when out of range or an end marker
  int PositionToLayerIndex(int position) const;
  // Where no selection is set, the whole image counts as selected.
  bool hasSelection() const { return selection != nullptr; }
};

// What pixel commands (filters, adjustments) write, as a holder that Unshare()
// makes private: the target layer's pixels, its mask, or the targeted alpha
// channel. For layer pixels only the colour channels set in state.components are
// meant to change; the transparency channel follows the colour channels.
SharedRaster& TargetRaster(DocState& state);
// The colour channels of TargetRaster: the document's for layer pixels, 1 for a
// mask or an alpha channel (which carry no transparency).
int TargetColorChannels(const DocState& state);

// A new layer of the state's size filled with transparency (or, for a background,
// with `fill`, given per colour channel in the raster's scale).
Layer MakeLayer(const DocState& state, uint32_t id, const std::string& name, bool background,
                const uint32_t* fill = nullptr);

// The visible layers composited, with a transparency channel when `keepTransparency`
// and the image has no opaque background (then the raster has colorChannels + 1
// channels, else colorChannels). Alpha channels are not part of it.
Raster CompositeImage(const DocState& state, bool keepTransparency = true);
// The layer raster that already is that composite (one visible plain layer), so
// that readers such as the file writers need no copy; null when there is none.
const Raster* PlainComposite(const DocState& state, bool keepTransparency = true);
// The same, or else the layer on top when it hides everything below it: a raster
// whose first `channels` samples of each pixel are the composite, so that a file
// writer needs no copy of a pasted result either; null when there is none.
const Raster* HeldComposite(const DocState& state, bool keepTransparency, int& channels);

// Groups: the position of the group holding the layer at `position` (-1 at the top
// level), and the lowest position of the layers inside the group at `position` (the
// position itself for a layer that is no group, or an empty group). A layer and
// everything inside it occupy [GroupBottom, position].
int ParentPosition(const DocState& state, int position);
int GroupBottom(const DocState& state, int position);
// Whether the layer shows: it and every group holding it are visible.
bool ShownInComposite(const DocState& state, int position);
// The group a layer inserted at `position` belongs in: the group right above that
// place, or the one holding the layer there; 0 at the top of the stack.
uint32_t GroupForInsert(const DocState& state, int position);

// The stack as layer indexes count it, bottom first: every layer, and below the
// members of each group its end marker (an outer group's below an inner one's).
struct IndexedItem {
  int position;  // the layer's, or for an end marker its group's
  bool endMarker;
};
std::vector<IndexedItem> IndexedLayers(const DocState& state);

// The state reduced to one background layer holding the composite over white;
// alpha channels and the selection stay.
DocState Flattened(const DocState& state, uint32_t backgroundId);

// The state for writers that keep pixel layers only: the layers from the bottom
// up to the topmost visible adjustment layer, fill layer or member of a group
// become one pixel layer holding their composite (the background when they include
// a visible one), so the image looks the same; hidden pixel layers among them stay,
// hidden, just above it, and hidden adjustment layers, fill layers and groups go
// (the pixel layers of a hidden group stay, hidden, out of it). A state of plain
// pixel layers comes back as it is.
DocState PixelLayersOnly(const DocState& state);

struct HistoryState {
  std::string name;
  DocState state;
  uint64_t serial = 0;  // increases with every state made
};

struct Snapshot {
  std::string name;
  DocState state;
};

enum class FileFormat { None, PNG, TIFF, JPEG, PSD };
const char* FormatName(FileFormat format);  // "PNG", "TIFF", "JPEG", "Photoshop"

class Document {
 public:
  // firstState names the first history state ("Open", "Duplicate Image", ...).
  Document(uint32_t id, DocState initial, const std::string& firstState);

  uint32_t id() const { return id_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& path() const { return path_; }  // empty until saved or when new
  void setPath(std::string path) { path_ = std::move(path); }
  FileFormat format() const { return format_; }
  void setFormat(FileFormat format) { format_ = format; }
  bool dirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }
  // EXIF data as a TIFF-structured block (what follows "Exif\0\0" in a JPEG).
  const SharedBytes& exif() const { return metadata_.exif; }
  void setExif(SharedBytes exif) { metadata_.exif = std::move(exif); }
  // The XMP packet and IPTC records, carried like the EXIF data.
  const SharedBytes& xmp() const { return metadata_.xmp; }
  void setXmp(SharedBytes xmp) { metadata_.xmp = std::move(xmp); }
  const SharedBytes& iptc() const { return metadata_.iptc; }
  void setIptc(SharedBytes iptc) { metadata_.iptc = std::move(iptc); }
  const Metadata& metadata() const { return metadata_; }
  void setMetadata(Metadata metadata) { metadata_ = std::move(metadata); }

  const DocState& state() const { return state_; }
  // A fresh identifier for a layer or alpha channel of this document.
  uint32_t NewId() { return nextId_++; }
  // Makes sure identifiers below `next` are never handed out again.
  void ReserveIds(uint32_t next) { nextId_ = next > nextId_ ? next : nextId_; }

  // Makes `next` the current state and records one history state `name`; marks
  // the document dirty. Inside a suspended stretch the stretch's single state is
  // updated instead.
  void Commit(DocState next, const std::string& name);
  // Changes the history does not record: which layer or channel is targeted,
  // the visibility switched on with a selection. Does not make the document dirty.
  void Retarget(DocState next) { state_ = std::move(next); }
  // As Commit, and remembers the state before it so that a fade can blend with it.
  void CommitFilter(DocState next, const std::string& name);
  // The state before the last filter, or null when something else changed the
  // document since that filter.
  const DocState* BeforeLastFilter() const;
  const std::string& LastFilterName() const { return lastFilterName_; }

  // History.
  const std::vector<HistoryState>& history() const { return history_; }
  int currentHistory() const { return current_; }  // -1 while a snapshot is selected
  void SelectHistoryState(int index);               // throws HostFailure when out of range
  // Keeps only the current state (or, on a snapshot, one state showing it).
  void ClearHistory();
  // Everything committed between Begin and End becomes one state named `name`.
  // Stretches nest; only the outermost one names the state.
  void BeginSuspend(const std::string& name);
  void EndSuspend();
  bool suspended() const { return suspendDepth_ > 0; }
  // The oldest states go when more than this many are kept.
  void setHistoryLimit(size_t states) { historyLimit_ = states; }

  // Snapshots (several may share a name; lookups take the first).
  const std::vector<Snapshot>& snapshots() const { return snapshots_; }
  void AddSnapshot(std::string name, DocState state);
  bool DeleteSnapshot(const std::string& name);
  void SelectSnapshot(const std::string& name);  // throws HostFailure when missing
  std::string NextSnapshotName() const;          // "Snapshot 1", "Snapshot 2", ...
  std::string NextLayerName() const;             // "Layer 1", ...
  // "Curves 1", "Curves 2", ...: numbered per kind, after the highest number a
  // layer of that name carries.
  std::string NextLayerName(const std::string& base) const;
  std::string NextChannelName() const;           // "Alpha 1", ...

 private:
  void Push(const std::string& name, DocState next);
  void Trim();

  uint32_t id_;
  std::string title_, path_;
  FileFormat format_ = FileFormat::None;
  bool dirty_ = false;
  Metadata metadata_;
  DocState state_;
  uint32_t nextId_ = 1;

  std::vector<HistoryState> history_;
  int current_ = 0;
  uint64_t serial_ = 0;
  size_t historyLimit_ = 20;
  int suspendDepth_ = 0;
  uint64_t suspendFrom_ = 0;  // states with a larger serial belong to the stretch
  std::string suspendName_;

  std::vector<Snapshot> snapshots_;
  std::string selectedSnapshot_;
  uint64_t changeCount_ = 0;         // increases with every change of state_
  uint64_t lastFilterChange_ = ~0ull;
  std::unique_ptr<DocState> beforeLastFilter_;
  std::string lastFilterName_;
};

}  // namespace tessela::hostapp
