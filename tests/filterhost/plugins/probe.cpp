// A filter plug-in for the filter host's tests. The play descriptor says what to do
// ('Cmnd'); what it reads is put into the registry entry "filterProbe" for the test
// to compare with the document.
//
//   1 read     one rectangle through advanceState ('Left' 'Top ' 'Wdth' 'Hght' in
//              image coordinates, planes 'LoPl'..'HiPl', 'Wide' for 32-bit
//              coordinates); reply 'RwBt' 'Plns' 'Dpth' 'Data', the filter rectangle
//              'FRct', 'Big ', and the mask rows 'MRwB' 'Mask' when 'Mask' is set.
//   2 ports    every channel of the document information, read through the channel
//              ports tile by tile; reply 'Chns': a list of objects per channel.
//   3 invert   the filter rectangle tile by tile ('Tile' pixels square) through
//              advanceState, colour planes inverted, transparency kept.
//   4 stream   the same through the continue selector instead of advanceState.
//   5 echo     hands back a descriptor with 'Echo' one more than given; no pixels.
// Every command ends with the result 'Rslt' (default: 1 for read and ports, else 0).
#include <cstring>
#include <vector>

#include "tessela/frame.h"

namespace {

using namespace tessela::frame;

constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

struct Request {
  int32_t command = 0, left = 0, top = 0, width = 0, height = 0, lo = 0, hi = 0, tile = 16, result = -1;
  int32_t echo = 0;
  bool wide = false, mask = false;
};

int32_t GetInt(PIActionDescriptor d, TypeID key, int32_t fallback) {
  int32_t v = fallback;
  int32_t has = 0;
  if (Descriptors().HasKey(d, key, &has) == 0 && has) Descriptors().GetInteger(d, key, &v);
  return v;
}

Request ReadRequest(FilterRecord* r) {
  Request q;
  if (r->descriptorParameters == nullptr || r->descriptorParameters->descriptor == nullptr) return q;
  PIActionDescriptor d = nullptr;
  CheckOp(Descriptors().HandleToDescriptor(r->descriptorParameters->descriptor, &d));
  q.command = GetInt(d, C("Cmnd"), 0);
  q.left = GetInt(d, C("Left"), 0);
  q.top = GetInt(d, C("Top "), 0);
  q.width = GetInt(d, C("Wdth"), 0);
  q.height = GetInt(d, C("Hght"), 0);
  q.lo = GetInt(d, C("LoPl"), 0);
  q.hi = GetInt(d, C("HiPl"), r->planes - 1);
  q.tile = GetInt(d, C("Tile"), 16);
  q.result = GetInt(d, C("Rslt"), -1);
  q.echo = GetInt(d, C("Echo"), 0);
  q.wide = GetInt(d, C("Wide"), 0) != 0;
  q.mask = GetInt(d, C("Mask"), 0) != 0;
  Descriptors().Free(d);
  return q;
}

// The rectangles in the coordinates the request chose.
void SetRects(FilterRecord* r, bool wide, VRect in, VRect out, VRect mask) {
  if (wide) {
    r->bigDocumentData->PluginUsing32BitCoordinates = 1;
    r->bigDocumentData->inRect32 = in;
    r->bigDocumentData->outRect32 = out;
    r->bigDocumentData->maskRect32 = mask;
  } else {
    auto small = [](VRect v) {
      return Rect16{int16_t(v.top), int16_t(v.left), int16_t(v.bottom), int16_t(v.right)};
    };
    r->inRect = small(in);
    r->outRect = small(out);
    r->maskRect = small(mask);
  }
}

VRect FilterRect(FilterRecord* r, bool wide) {
  if (wide) return r->bigDocumentData->filterRect32;
  return VRect{r->filterRect.top, r->filterRect.left, r->filterRect.bottom, r->filterRect.right};
}

void Register(PIActionDescriptor reply) {
  Registry().Register("filterProbe", reply, 0);
  Descriptors().Free(reply);
}

void PutRect(PIActionDescriptor d, TypeID key, VRect v) {
  PIActionList l = nullptr;
  Lists().Make(&l);
  for (int32_t x : {v.top, v.left, v.bottom, v.right}) Lists().PutInteger(l, x);
  Descriptors().PutList(d, key, l);
  Lists().Free(l);
}

int16_t Read(FilterRecord* r, const Request& q) {
  const VRect rect{q.top, q.left, q.top + q.height, q.left + q.width};
  r->inLoPlane = int16_t(q.lo);
  r->inHiPlane = int16_t(q.hi);
  SetRects(r, q.wide, rect, VRect{}, q.mask ? rect : VRect{});
  OSErr e = r->advanceState();
  PIActionDescriptor reply = nullptr;
  Descriptors().Make(&reply);
  Descriptors().PutInteger(reply, C("Advc"), e);
  Descriptors().PutInteger(reply, C("RwBt"), r->inRowBytes);
  Descriptors().PutInteger(reply, C("Plns"), r->planes);
  Descriptors().PutInteger(reply, C("Dpth"), r->depth);
  Descriptors().PutInteger(reply, C("Big "), r->bigDocumentData != nullptr);
  PutRect(reply, C("FRct"), FilterRect(r, q.wide));
  if (r->inData != nullptr)
    Descriptors().PutData(reply, C("Data"), r->inRowBytes * q.height, r->inData);
  if (q.mask && r->maskData != nullptr) {
    Descriptors().PutInteger(reply, C("MRwB"), r->maskRowBytes);
    Descriptors().PutData(reply, C("Mask"), r->maskRowBytes * q.height, r->maskData);
  }
  Register(reply);
  SetRects(r, q.wide, VRect{}, VRect{}, VRect{});
  r->advanceState();
  return int16_t(q.result >= 0 ? q.result : 1);
}

int16_t Ports(FilterRecord* r, const Request& q) {
  PIActionList channels = nullptr;
  Lists().Make(&channels);
  const ReadImageDocumentDesc* info = r->documentInfo;
  ReadChannelDesc* const lists[] = {info->targetCompositeChannels, info->targetTransparency,
                                    info->targetLayerMask, info->compositeChannels, info->transparency,
                                    info->sourceAlphaChannels, info->selection};
  for (int li = 0; li < 7; ++li)
    for (ReadChannelDesc* c = lists[li]; c != nullptr; c = c->next) {
      PIActionDescriptor d = nullptr;
      Descriptors().Make(&d);
      Descriptors().PutInteger(d, C("List"), li);
      Descriptors().PutInteger(d, C("Type"), c->channelType);
      Descriptors().PutInteger(d, C("Dpth"), c->depth);
      Descriptors().PutInteger(d, C("Trgt"), c->target);
      Descriptors().PutString(d, C("Nm  "), c->name ? c->name : "");
      PutRect(d, C("Bnds"), c->bounds);
      PIActionList tile = nullptr;
      Lists().Make(&tile);
      Lists().PutInteger(tile, c->tileSize.v);
      Lists().PutInteger(tile, c->tileSize.h);
      Descriptors().PutList(d, C("Tile"), tile);
      Lists().Free(tile);
      // The whole channel, packed, read one tile at a time into a tile-sized buffer.
      const VRect b = c->bounds;
      const int w = b.right - b.left, h = b.bottom - b.top, bytes = c->depth / 8;
      std::vector<uint8_t> all(size_t(w) * h * bytes);
      std::vector<uint8_t> buffer(size_t(c->tileSize.h) * c->tileSize.v * bytes);
      int32_t status = 0;
      for (int ty = b.top; ty < b.bottom; ty += c->tileSize.v)
        for (int tx = b.left; tx < b.right; tx += c->tileSize.h) {
          VRect rect{ty, tx, ty + c->tileSize.v, tx + c->tileSize.h};
          PixelMemoryDesc mem{buffer.data(), c->tileSize.h * c->depth, c->depth, 0, c->depth};
          status |= ChannelPorts().ReadPixelsFromLevel(c->port, 0, &rect, &mem);
          for (int y = rect.top; y < rect.bottom; ++y)
            std::memcpy(&all[(size_t(y - b.top) * w + (rect.left - b.left)) * bytes],
                        &buffer[size_t(y - ty) * c->tileSize.h * bytes], size_t(rect.right - rect.left) * bytes);
        }
      Descriptors().PutInteger(d, C("Stts"), status);
      Descriptors().PutData(d, C("Data"), int32_t(all.size()), all.data());
      Lists().PutObject(channels, C("Chnl"), d);
      Descriptors().Free(d);
    }
  PIActionDescriptor reply = nullptr;
  Descriptors().Make(&reply);
  Descriptors().PutList(reply, C("Chns"), channels);
  Lists().Free(channels);
  Register(reply);
  return int16_t(q.result >= 0 ? q.result : 1);
}

// Inverts the colour planes of the tile the record's buffers hold; transparency is
// copied through.
void InvertBuffers(FilterRecord* r, VRect tile) {
  const int planes = r->planes;
  const bool alpha = planes == 2 || planes == 4;
  const int colors = alpha ? planes - 1 : planes;
  const int32_t full = r->depth == 16 ? 32768 : 255;
  for (int y = 0; y < tile.bottom - tile.top; ++y)
    for (int x = 0; x < tile.right - tile.left; ++x)
      for (int p = 0; p < planes; ++p) {
        size_t i = size_t(x) * planes + p;
        if (r->depth == 16) {
          const uint16_t* in = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(r->inData) + y * r->inRowBytes);
          uint16_t* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(r->outData) + y * r->outRowBytes);
          out[i] = uint16_t(p < colors ? full - in[i] : in[i]);
        } else {
          const uint8_t* in = static_cast<uint8_t*>(r->inData) + y * r->inRowBytes;
          uint8_t* out = static_cast<uint8_t*>(r->outData) + y * r->outRowBytes;
          out[i] = uint8_t(p < colors ? full - in[i] : in[i]);
        }
      }
}

// Tiles of the filter rectangle, row by row.
struct Walk {
  VRect area{};
  int tile = 16;
  VRect current{};
  bool Next() {
    if (current.right == 0 && current.bottom == 0) {
      current = VRect{area.top, area.left, 0, 0};
    } else {
      current.left += tile;
      if (current.left >= area.right) {
        current.left = area.left;
        current.top += tile;
      }
    }
    if (current.top >= area.bottom) return false;
    current.bottom = current.top + tile < area.bottom ? current.top + tile : area.bottom;
    current.right = current.left + tile < area.right ? current.left + tile : area.right;
    return true;
  }
};

void AskForTile(FilterRecord* r, bool wide, VRect tile) {
  r->inLoPlane = r->outLoPlane = 0;
  r->inHiPlane = r->outHiPlane = int16_t(r->planes - 1);
  SetRects(r, wide, tile, tile, VRect{});
}

int16_t Invert(FilterRecord* r, const Request& q) {
  Walk walk{FilterRect(r, q.wide), q.tile > 0 ? q.tile : 16};
  while (walk.Next()) {
    AskForTile(r, q.wide, walk.current);
    if (OSErr e = r->advanceState()) return e;
    InvertBuffers(r, walk.current);
  }
  SetRects(r, q.wide, VRect{}, VRect{}, VRect{});
  r->advanceState();
  return int16_t(q.result >= 0 ? q.result : 0);
}

// The continue protocol keeps its walk between selectors.
Walk g_stream;
bool g_streamWide = false;

int16_t Echo(FilterRecord* r, const Request& q) {
  PIActionDescriptor d = nullptr;
  Descriptors().Make(&d);
  Descriptors().PutInteger(d, C("Echo"), q.echo + 1);
  Handle h = nullptr;
  CheckOp(Descriptors().AsHandle(d, &h));
  Descriptors().Free(d);
  r->descriptorParameters->descriptor = h;  // the host takes it and the one it gave
  return int16_t(q.result >= 0 ? q.result : 0);
}

}  // namespace

TS_EXPORT void PluginMain(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result) {
  EntryScope scope(record->sSPBasic, reinterpret_cast<SPPluginRef>(record->plugInRef));
  try {
    if (selector == filterSelectorStart) {
      Request q = ReadRequest(record);
      switch (q.command) {
        case 1: *result = Read(record, q); break;
        case 2: *result = Ports(record, q); break;
        case 3: *result = Invert(record, q); break;
        case 4:
          g_stream = Walk{FilterRect(record, q.wide), q.tile > 0 ? q.tile : 16};
          g_streamWide = q.wide;
          if (g_stream.Next()) AskForTile(record, q.wide, g_stream.current);
          *result = 0;
          break;
        case 5: *result = Echo(record, q); break;
        default: *result = 0; break;
      }
    } else if (selector == filterSelectorContinue) {
      // The host filled the buffers for the tile asked for last.
      InvertBuffers(record, g_stream.current);
      if (g_stream.Next())
        AskForTile(record, g_streamWide, g_stream.current);
      else
        SetRects(record, g_streamWide, VRect{}, VRect{}, VRect{});
      *result = 0;
    }
  } catch (const HostError& e) {
    *result = int16_t(e.code());
  }
  (void)data;
}
