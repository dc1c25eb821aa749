// The document information of the filter record and the channel ports suite that
// reads its channels.
#include <algorithm>
#include <cstring>

#include "filter_session.h"
#include "tessela/hostapp/host.h"

namespace tessela::hostapp {

namespace {

// Callers keep c below the state's colour channel count; an index past the third gets the generic
// name instead of reading beyond the table.
const char* ColorName(ColorMode mode, int c) {
  if (mode == ColorMode::Grayscale) return "Gray";
  static const char* const kRGB[] = {"Red", "Green", "Blue"};
  return c < 3 ? kRGB[c] : "Colour";
}

int16_t ColorType(ColorMode mode, int c) {
  if (mode == ColorMode::Grayscale) return static_cast<int16_t>(ctBlack);
  static const int16_t kRGB[] = {ctRed, ctGreen, ctBlue};
  return c < 3 ? kRGB[c] : static_cast<int16_t>(ctUnspecified);
}

// Reads one sample of a port's raster, converting between 8 and 16 bits.
inline uint32_t Convert(uint32_t v, int from, int to) {
  if (from == to) return v;
  // Full scale is 255 in 8 bits and 32768 in 16, and adding 127 rounds to nearest: 255 gives
  // 32768, 128 gives 16448.
  if (to == 16) return (v * 32768u + 127u) / 255u;
  // The cap comes first because a 16-bit sample can hold more than 32768; 65535 would otherwise
  // scale to 510 and wrap in a byte. 16384 gives 128.
  return (std::min<uint32_t>(v, 32768u) * 255u + 16384u) / 32768u;
}

// Channel c of r over the rectangle `clipped` into the caller's memory as D
// samples, its rows and columns counted from (left, top).
template <typename S, typename D>
void ReadChannel(const Raster& r, int c, const VRect& clipped, int left, int top, uint8_t* base, size_t rowBytes,
                 size_t colBytes) {
  const int ch = r.channels(), to = static_cast<int>(sizeof(D)) * 8;
  for (int y = clipped.top; y < clipped.bottom; ++y) {
    // p starts at channel c of the row's first pixel, so stepping by ch samples stays on that
    // channel; c must be below the raster's channel count.
    const S* p = reinterpret_cast<const S*>(r.row(y)) + c;
    uint8_t* row = base + static_cast<size_t>(y - top) * rowBytes;
    for (int x = clipped.left; x < clipped.right; ++x) {
      const D v = static_cast<D>(Convert(p[static_cast<size_t>(x) * ch], r.depth(), to));
      // Copied bytewise because the caller's offsets and strides need not align to D. Bytes
      // between samples, when colBytes exceeds the sample size, are left untouched.
      std::memcpy(row + static_cast<size_t>(x - left) * colBytes, &v, sizeof v);
    }
  }
}

// Each port has the one level, which is why the other procs refuse a level other than 0.
SPErr CountLevels(PIChannelPort port, int32_t* levels) {
  FilterSession* s = CurrentFilterSession();
  if (levels == nullptr || s == nullptr || !s->OwnsPort(port)) return kBadParameter;
  *levels = 1;
  return kNoErr;
}

SPErr GetDepth(PIChannelPort port, int32_t level, int32_t* depth) {
  FilterSession* s = CurrentFilterSession();
  if (depth == nullptr || s == nullptr || !s->OwnsPort(port) || level != 0) return kBadParameter;
  *depth = s->source->depth();
  return kNoErr;
}

SPErr GetDataBounds(PIChannelPort port, int32_t level, VRect* bounds) {
  FilterSession* s = CurrentFilterSession();
  if (bounds == nullptr || s == nullptr || !s->OwnsPort(port) || level != 0) return kBadParameter;
  *bounds = port->bounds;
  return kNoErr;
}

// rect is both request and answer: on success it holds the part actually read, on failure it is
// left as it came. The raster may differ in depth from dest, and samples are converted on the way.
SPErr ReadPixelsFromLevel(PIChannelPort port, int32_t level, VRect* rect, const PixelMemoryDesc* dest) {
  FilterSession* s = CurrentFilterSession();
  if (rect == nullptr || dest == nullptr || dest->data == nullptr || s == nullptr || !s->OwnsPort(port))
    return kBadParameter;
  if (level != 0) return kParamErr;
  // Samples must start on whole bytes and a column step must hold at least one sample, so
  // neighbours in a row cannot overwrite each other. Depth 16 with colBits 24 passes, with colBits
  // 8 it does not.
  if ((dest->depth != 8 && dest->depth != 16) || dest->colBits < dest->depth || dest->colBits % 8 != 0 ||
      dest->rowBits % 8 != 0 || dest->bitOffset % 8 != 0 || dest->bitOffset < 0 || dest->rowBits < 0)
    return kParamErr;
  try {
    // Fetched inside the try because the first read of a merged port builds the composite, which
    // can run out of memory.
    const Raster& r = port->raster != nullptr ? *port->raster : s->CompositeRaster();
    // With bounds 0 to 100, a request from left -4 to right 20 is cut to 0 to 20. Its first sample
    // still lands in column 4 of the caller's memory, as offsets count from the requested left.
    VRect clipped{std::max(rect->top, port->bounds.top), std::max(rect->left, port->bounds.left),
                  std::min(rect->bottom, port->bounds.bottom), std::min(rect->right, port->bounds.right)};
    // A request wholly outside the bounds succeeds with an empty rectangle at its own corner; the
    // read loops then do nothing.
    if (EmptyRect(clipped)) clipped = VRect{rect->top, rect->left, rect->top, rect->left};
    // Rows and columns count from the requested corner, as the caller laid out its memory.
    const size_t rowBytes = static_cast<size_t>(dest->rowBits) / 8;
    const size_t colBytes = static_cast<size_t>(dest->colBits) / 8;
    uint8_t* base = static_cast<uint8_t*>(dest->data) + dest->bitOffset / 8;
    const int c = port->channel, left = rect->left, top = rect->top;
    if (r.depth() == 8 && dest->depth == 8)
      ReadChannel<uint8_t, uint8_t>(r, c, clipped, left, top, base, rowBytes, colBytes);
    else if (r.depth() == 8)
      ReadChannel<uint8_t, uint16_t>(r, c, clipped, left, top, base, rowBytes, colBytes);
    else if (dest->depth == 8)
      ReadChannel<uint16_t, uint8_t>(r, c, clipped, left, top, base, rowBytes, colBytes);
    else
      ReadChannel<uint16_t, uint16_t>(r, c, clipped, left, top, base, rowBytes, colBytes);
    *rect = clipped;
    return kNoErr;
  } catch (const std::bad_alloc&) {
    // Exceptions end here as codes, since the caller is a plug-in reaching this through a table of
    // function pointers.
    return kMemFullErr;
  } catch (...) {
    return kHostInternalError;
  }
}

SPErr Unimplemented() { return kNotImplemented; }

// Filled by position, so the order must follow the members of PSChannelPortsProcs; Unimplemented
// holds the place of the fourth.
const PSChannelPortsProcs kPorts = {CountLevels, GetDepth, GetDataBounds, Unimplemented, ReadPixelsFromLevel};

// Initialised for its side effect: the suite is registered during static initialisation, before
// anything asks for it by name.
[[maybe_unused]] const bool kRegistered =
    RegisterHostSuite(kPSChannelPortsSuite, kPSChannelPortsSuiteVersion, &kPorts);

}  // namespace

const PSChannelPortsProcs* ChannelPortsProcs() { return &kPorts; }

// Compares addresses without reading through port, so a stale or null pointer is simply not found.
// Following previous lets a filter run inside another still use the outer session's ports.
bool FilterSession::OwnsPort(const TsChannelPort* port) const {
  for (const FilterSession* s = this; s != nullptr; s = s->previous)
    for (const TsChannelPort& p : s->ports)
      if (&p == port) return true;
  return false;
}

// Merged on first use and kept, so filters that read no merged channel skip the cost and later
// reads share one raster. The reference lasts as long as the session keeps composite.
const Raster& FilterSession::CompositeRaster() {
  if (!composite) composite = std::make_unique<Raster>(CompositeImage(state, true));
  return *composite;
}

void FilterSession::BuildDocumentInfo() {
  const VRect whole{0, 0, state.height, state.width};
  const FilterHostOptions& options = FilterOptions();
  // Channel descriptions in lists; each keeps its port and name alive with the session.
  auto add = [&](ReadChannelDesc*& list, const Raster* raster, int channel, int16_t type,
                 const std::string& name, bool target) {
    // Addresses of this port, its description and its name are handed out below, so ports,
    // channelDescs and names must be containers that leave elements in place while growing.
    TsChannelPort& port = ports.emplace_back();
    port.raster = raster;
    port.channel = channel;
    port.bounds = whole;
    ReadChannelDesc& d = channelDescs.emplace_back();
    d.minVersion = 0;
    d.maxVersion = 1;
    d.port = &port;
    d.bounds = whole;
    d.depth = state.depth;
    d.tileSize = VPoint{std::max(1, options.tileHeight), std::max(1, options.tileWidth)};
    d.tileOrigin = VPoint{0, 0};
    d.target = target ? 1 : 0;
    d.shown = 1;
    d.channelType = type;
    d.name = names.emplace_back(name).c_str();
    // Appending at the tail keeps list order equal to call order, such as Red, Green, Blue.
    // Starting from the head pointer itself makes an empty list no special case.
    ReadChannelDesc** tail = &list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = &d;
  };

  ReadImageDocumentDesc& info = documentInfo;
  info.minVersion = 0;
  info.maxVersion = 1;
  info.imageMode = state.mode == ColorMode::Grayscale ? 1 : 3;
  info.depth = state.depth;
  info.bounds = whole;
  info.hResolution = info.vResolution = state.resolution;

  const Layer& layer = state.target_layer();
  const int colors = state.colorChannels();
  const Raster* layerPixels = layer.pixels.get();
  for (int c = 0; c < colors && layerPixels != nullptr; ++c)  // adjustment layers have none
    add(info.targetCompositeChannels, layerPixels, c, ColorType(state.mode, c), ColorName(state.mode, c),
        state.target == EditTarget::Composite);
  // Transparency sits right after the colours, at index 3 for RGB; the channel count is checked
  // too, so the port cannot name a plane the raster lacks.
  if (layer.hasTransparency() && layerPixels != nullptr && layerPixels->channels() > colors)
    add(info.targetTransparency, layerPixels, colors, ctTransparency, "Transparency", false);
  if (layer.mask)
    add(info.targetLayerMask, layer.mask.get(), 0, ctLayerMask, "Layer Mask",
        state.target == EditTarget::LayerMask);
  // The merged image: a port without a raster of its own reads the composite.
  for (int c = 0; c < colors; ++c)
    add(info.compositeChannels, nullptr, c, ColorType(state.mode, c), ColorName(state.mode, c), false);
  // No raster here either, so this port reads the plane after the colours in the merged image.
  if (!state.hasBackground())
    add(info.transparency, nullptr, colors, ctTransparency, "Transparency", false);
  for (size_t i = 0; i < state.alphas.size(); ++i)
    add(info.sourceAlphaChannels, state.alphas[i].pixels.get(), 0, ctUnspecified, state.alphas[i].name,
        state.target == EditTarget::Alpha && state.alphaIndex == static_cast<int>(i));
  if (state.selection)
    add(info.selection, state.selection.get(), 0, ctSelectionMask, "Selection", false);
}

}  // namespace tessela::hostapp
