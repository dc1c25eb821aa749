// advanceState: the input, output and mask buffers of the filter record.
#include <algorithm>
#include <cstring>
#include <new>

#include "filter_session.h"

namespace tessela::hostapp {

namespace {

// Planes run from lo to hi inclusive; the default of 0 to -1 is an empty range.
struct Area {
  VRect rect{};
  int lo = 0, hi = -1;
};

int Width(const VRect& r) { return r.right - r.left; }
int Height(const VRect& r) { return r.bottom - r.top; }

VRect FromRect16(const Rect16& r) { return VRect{r.top, r.left, r.bottom, r.right}; }

// The rectangles the plug-in asks for now, from the 32-bit fields when it says it
// uses them.
void RequestedAreas(const FilterSession& s, Area& in, Area& out, VRect& mask) {
  const FilterRecord& r = s.record;
  const bool wide = r.bigDocumentData != nullptr && r.bigDocumentData->PluginUsing32BitCoordinates != 0;
  in.rect = wide ? r.bigDocumentData->inRect32 : FromRect16(r.inRect);
  out.rect = wide ? r.bigDocumentData->outRect32 : FromRect16(r.outRect);
  mask = wide ? r.bigDocumentData->maskRect32 : FromRect16(r.maskRect);
  // Plane numbers have a single set of fields, used with either rectangle width.
  in.lo = r.inLoPlane;
  in.hi = r.inHiPlane;
  out.lo = r.outLoPlane;
  out.hi = r.outHiPlane;
}

// Row length of a buffer for a rectangle: packed samples rounded up to the
// configured alignment.
size_t RowBytes(int width, int planes, int bytesPerSample) {
  size_t packed = static_cast<size_t>(width) * planes * bytesPerSample;
  // At least 1, so an unset or negative option cannot cause a division by zero.
  size_t align = static_cast<size_t>(std::max(1, FilterOptions().rowAlignment));
  // Ten pixels of three 8-bit planes take 30 bytes; an alignment of 4 makes that 32.
  return (packed + align - 1) / align * align;
}

bool IsMat(int handling) { return handling == kBlackMat || handling == kGrayMat || handling == kWhiteMat; }
bool IsZap(int handling) {
  return handling == kBlackZap || handling == kGrayZap || handling == kWhiteZap ||
         handling == kBackgroundZap || handling == kForegroundZap;
}

// Colour c of a pixel as the plug-in sees it under an input handling: matted
// (composited over the mat by its transparency) or zapped (the mat where fully
// transparent).
inline uint32_t HandleInput(uint32_t color, uint32_t alpha, uint32_t full, int handling, uint32_t mat) {
  if (IsMat(handling)) {
    // Half of full is added to round. In 8 bits, colour 200 at alpha 128 over a white mat becomes
    // (25600 + 32385 + 127) / 255 = 227.
    uint64_t v = (uint64_t(color) * alpha + uint64_t(mat) * (full - alpha) + full / 2) / full;
    return static_cast<uint32_t>(v);
  }
  if (IsZap(handling) && alpha == 0) return mat;
  return color;
}

// The stored colour for what the plug-in wrote under an output handling: the mat
// taken out again where the pixel is partly transparent.
inline uint32_t HandleOutput(uint32_t written, uint32_t alpha, uint32_t full, int handling,
                             uint32_t mat, uint32_t previous) {
  if (!IsMat(handling) || alpha == full) return written;
  // At zero alpha the written value is all mat and holds no colour to recover, so the stored one
  // stays; this also keeps alpha from being a zero divisor below.
  if (alpha == 0) return previous;
  // Inverse of the matting in HandleInput: 227 at alpha 128 over white gives (57885 - 32385 + 64)
  // / 128 = 199, one off the original 200 through rounding. Signed, because a plug-in may write
  // less than the mat's share, and the clamp then yields 0.
  int64_t v = (int64_t(written) * full - int64_t(mat) * (full - alpha)) ;
  v = (v + int64_t(alpha) / 2) / int64_t(alpha);
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, full));
}

// Packs planes lo to hi of `from` side by side, pixel by pixel, into data. T must match the
// raster's depth. matIndex picks the mats: 0 for input, 1 for output. The selection goes through
// here too, with kStraight, so its single plane is never looked up for transparency.
template <typename T>
void FillPlanes(const Raster& from, const VRect& rect, int lo, int hi, uint8_t* data, size_t rowBytes,
                const FilterSession& s, int handling, int matIndex) {
  const int np = hi - lo + 1;
  const uint32_t full = Raster::MaxValue(from.depth());
  const bool handle = s.transparency && handling != kStraight && handling != kDefringe;
  const int alphaPlane = s.planes - 1;
  const int ch = from.channels();
  for (int y = rect.top; y < rect.bottom; ++y) {
    T* row = reinterpret_cast<T*>(data + static_cast<size_t>(y - rect.top) * rowBytes);
    // Outside the image its border repeats.
    const T* source = reinterpret_cast<const T*>(from.row(std::clamp(y, 0, from.height() - 1)));
    for (int x = rect.left; x < rect.right; ++x) {
      T* px = row + static_cast<size_t>(x - rect.left) * np;
      const T* sp = source + static_cast<size_t>(std::clamp(x, 0, from.width() - 1)) * ch;
      const uint32_t alpha = handle ? sp[alphaPlane] : full;
      for (int p = lo; p <= hi; ++p) {
        uint32_t v = sp[p];
        // Only colour planes are matted or zapped; the transparency plane is passed on as stored.
        if (handle && p < s.colorPlanes) v = HandleInput(v, alpha, full, handling, s.matColor[matIndex][p]);
        px[p - lo] = static_cast<T>(v);
      }
    }
  }
}

// Takes the plug-in's buffer back into the raster. Planes outside lo to hi keep their values, as
// do pixels outside rect.
template <typename T>
void WritePlanes(Raster& to, const VRect& rect, int lo, int hi, const uint8_t* data, size_t rowBytes,
                 const FilterSession& s, int handling) {
  const int np = hi - lo + 1;
  const uint32_t full = Raster::MaxValue(to.depth());
  const bool handle = s.transparency && IsMat(handling);
  const int alphaPlane = s.planes - 1;
  // The part of the buffer beyond the image is dropped. Buffer columns still count from rect.left,
  // so with left at -2 image column 0 comes from buffer column 2.
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, to.height());
  const int left = std::max(rect.left, 0), right = std::min(rect.right, to.width());
  const int ch = to.channels();
  for (int y = top; y < bottom; ++y) {
    const T* row = reinterpret_cast<const T*>(data + static_cast<size_t>(y - rect.top) * rowBytes);
    T* target = reinterpret_cast<T*>(to.row(y));
    for (int x = left; x < right; ++x) {
      const T* px = row + static_cast<size_t>(x - rect.left) * np;
      T* tp = target + static_cast<size_t>(x) * ch;
      // Transparency first: the colours are unmatted by the new transparency.
      if (alphaPlane >= lo && alphaPlane <= hi && s.transparency)
        tp[alphaPlane] = static_cast<T>(std::min<uint32_t>(px[alphaPlane - lo], full));
      // Read from the target, so it is the new transparency when the plug-in wrote that plane and
      // the stored one when the request left it out.
      const uint32_t alpha = handle ? tp[alphaPlane] : full;
      for (int p = lo; p <= hi; ++p) {
        if (s.transparency && p == alphaPlane) continue;
        uint32_t v = std::min<uint32_t>(px[p - lo], full);
        // tp[p] still holds the old colour at this point, which HandleOutput returns for fully
        // transparent pixels.
        if (handle && p < s.colorPlanes) v = HandleOutput(v, alpha, full, handling, s.matColor[1][p], tp[p]);
        tp[p] = static_cast<T>(v);
      }
    }
  }
}

// A buffer of at least `bytes`, kept between steps when it is big enough.
uint8_t* Buffer(PixelBuffer& buffer, size_t bytes) {
  // Growing replaces the buffer and frees the old memory, so pointers taken earlier from it must
  // no longer be in use. Contents are not carried over; callers fill it anew.
  if (buffer.data() == nullptr || buffer.size() < bytes) buffer = PixelBuffer(bytes);
  return buffer.data();
}

}  // namespace

// Looks at what the record asks for now, not at what was last handed out; CallSelectors ends its
// continue loop on this.
bool FilterSession::RectsEmpty() const {
  Area in, out;
  VRect mask;
  RequestedAreas(*this, in, out, mask);
  return EmptyRect(in.rect) && EmptyRect(out.rect) && EmptyRect(mask);
}

// Uses the rectangle and planes remembered by Advance, because by now the plug-in has usually set
// the record's fields for its next request. Runs at the start of each Advance and once more after
// the finish selector.
void FilterSession::FlushOutput() {
  if (!EmptyRect(outRect) && record.outData != nullptr && destMade) {
    if (source->depth() == 8)
      WritePlanes<uint8_t>(dest, outRect, outLo, outHi, static_cast<const uint8_t*>(record.outData),
                           static_cast<size_t>(record.outRowBytes), *this, caseInfo.outputHandling);
    else
      WritePlanes<uint16_t>(dest, outRect, outLo, outHi, static_cast<const uint8_t*>(record.outData),
                            static_cast<size_t>(record.outRowBytes), *this, caseInfo.outputHandling);
    // RunFilterPlugin commits a new document state only when this is set.
    wrote = true;
  }
  // Forgetting the rectangle makes a second flush without a new output request do nothing.
  outRect = VRect{};
  record.outData = nullptr;
  record.outRowBytes = 0;
}

OSErr FilterSession::Advance() {
  // Must come first: the steps below may reuse or replace outBuffer, and refilling from dest has
  // to show what was just written where rectangles overlap.
  FlushOutput();
  record.inData = nullptr;
  record.inRowBytes = 0;
  record.maskData = nullptr;
  record.maskRowBytes = 0;

  Area in, out;
  VRect mask;
  RequestedAreas(*this, in, out, mask);
  const int bps = source->bytesPerSample();
  const int64_t limit = FilterOptions().maxBufferBytes;
  auto valid = [&](const Area& a) {
    return a.lo >= 0 && a.hi < planes && a.lo <= a.hi && a.rect.top <= a.rect.bottom && a.rect.left <= a.rect.right;
  };
  auto size = [&](const VRect& r, int np) {
    return static_cast<int64_t>(RowBytes(Width(r), np, bps)) * Height(r);
  };
  const bool wantIn = !EmptyRect(in.rect), wantOut = !EmptyRect(out.rect), wantMask = !EmptyRect(mask);
  // Plane ranges matter only for areas actually wanted. On this return the earlier output is
  // already stored and the buffer pointers are null.
  if ((wantIn && !valid(in)) || (wantOut && !valid(out))) return kParamErr;
  // The limit applies to each buffer separately, and is checked before any of them is allocated.
  if ((wantIn && size(in.rect, in.hi - in.lo + 1) > limit) ||
      (wantOut && size(out.rect, out.hi - out.lo + 1) > limit) || (wantMask && size(mask, 1) > limit))
    return kMemFullErr;

  try {
    if (wantIn) {
      const size_t rowBytes = RowBytes(Width(in.rect), in.hi - in.lo + 1, bps);
      uint8_t* data = Buffer(inBuffer, rowBytes * Height(in.rect));
      // Input comes from source, which output never touches, so a filter sees the original pixels
      // even where it has already written.
      if (bps == 1)
        FillPlanes<uint8_t>(*source, in.rect, in.lo, in.hi, data, rowBytes, *this, caseInfo.inputHandling, 0);
      else
        FillPlanes<uint16_t>(*source, in.rect, in.lo, in.hi, data, rowBytes, *this, caseInfo.inputHandling, 0);
      record.inData = data;
      record.inRowBytes = static_cast<int32_t>(rowBytes);
    }
    if (wantOut) {
      // Cloned on the first output request, so pixels the filter never writes keep their source
      // values.
      if (!destMade) {
        dest = source->Clone();
        destMade = true;
      }
      const size_t rowBytes = RowBytes(Width(out.rect), out.hi - out.lo + 1, bps);
      uint8_t* data = Buffer(outBuffer, rowBytes * Height(out.rect));
      // Prefilled with the current result under the output handling, so pixels a plug-in leaves
      // alone are not garbage when the whole rectangle is written back.
      if (bps == 1)
        FillPlanes<uint8_t>(dest, out.rect, out.lo, out.hi, data, rowBytes, *this, caseInfo.outputHandling, 1);
      else
        FillPlanes<uint16_t>(dest, out.rect, out.lo, out.hi, data, rowBytes, *this, caseInfo.outputHandling, 1);
      record.outData = data;
      record.outRowBytes = static_cast<int32_t>(rowBytes);
      outRect = out.rect;
      outLo = out.lo;
      outHi = out.hi;
    }
    // Without a selection maskData stays null, even when a mask rectangle was asked for.
    if (wantMask && selection != nullptr) {
      // The selection has its own sample size, which need not be that of the source.
      const int mbps = selection->bytesPerSample();
      const size_t rowBytes = RowBytes(Width(mask), 1, mbps);
      uint8_t* data = Buffer(maskBuffer, rowBytes * Height(mask));
      if (mbps == 1)
        FillPlanes<uint8_t>(*selection, mask, 0, 0, data, rowBytes, *this, kStraight, 0);
      else
        FillPlanes<uint16_t>(*selection, mask, 0, 0, data, rowBytes, *this, kStraight, 0);
      record.maskData = data;
      record.maskRowBytes = static_cast<int32_t>(rowBytes);
    }
  } catch (const std::bad_alloc&) {
    // Drops buffers already filled in this step as well; with outRect empty, a later flush cannot
    // write from a half-prepared one.
    record.inData = record.outData = record.maskData = nullptr;
    record.inRowBytes = record.outRowBytes = record.maskRowBytes = 0;
    outRect = VRect{};
    return kMemFullErr;
  }
  return kNoErr;
}

}  // namespace tessela::hostapp
