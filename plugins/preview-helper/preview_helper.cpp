// Varnex Preview: a hidden filter that answers another plug-in's questions about
// the current document (its size, a rectangle of its pixels, the mean level of its
// first plane) through the host's descriptor registry. Automation plug-ins cannot
// read pixels themselves, so they play this filter's event and collect the reply.
//
// The start selector always reports 1: the outcome has been dealt with here, so
// the host shows no message, writes nothing back and records no history state.
// Callers judge success by the registry entry alone.
#include <cstdint>
#include <limits>
#include <optional>

#include "level_counts.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/protocol/preview_helper.h"

namespace {

using namespace tessela::frame;
using tessela::preview_helper::LevelCounts;
using tessela::preview_helper::TileSpans;

// Bounded host buffer of the mean-level walk: any document size can be measured.
constexpr int32_t kTileSize = 256;

namespace helper = tessela::protocol::preview_helper;

// The rectangles of the filter record, read from and written to the 32-bit fields
// when the host offers them, else the 16-bit ones.
class FilterArea {
 public:
  explicit FilterArea(FilterRecord& record) : record_(record), big_(record.bigDocumentData) {}

  VRect Filter() const {
    if (big_ != nullptr) return big_->filterRect32;
    return Widen(record_.filterRect);
  }
  void SetInput(const VRect& rect) {
    if (big_ != nullptr) {
      big_->PluginUsing32BitCoordinates = 1;
      big_->inRect32 = rect;
    } else {
      record_.inRect = Narrow(rect);
    }
  }
  void SetMask(const VRect& rect) {
    if (big_ != nullptr) {
      big_->PluginUsing32BitCoordinates = 1;
      big_->maskRect32 = rect;
    } else {
      record_.maskRect = Narrow(rect);
    }
  }

 private:
  static VRect Widen(const Rect16& r) { return VRect{r.top, r.left, r.bottom, r.right}; }
  // Only called without the 32-bit record, where the host's own area fits 16 bits.
  static Rect16 Narrow(const VRect& r) {
    return Rect16{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left),
                  static_cast<int16_t>(r.bottom), static_cast<int16_t>(r.right)};
  }

  FilterRecord& record_;
  BigDocumentStruct* big_;
};

TypeID Key(const char* stringID) {
  TypeID id = 0;
  BasicActionControl().StringIDToTypeID(stringID, &id);
  return id;
}

std::optional<int32_t> ReadInteger(PIActionDescriptor request, const char* stringID) {
  int32_t value = 0;
  if (request == nullptr || Descriptors().GetInteger(request, Key(stringID), &value) != 0)
    return std::nullopt;
  return value;
}

void Publish(const char* registryKey, const DescriptorOwner& reply) {
  Registry().Register(registryKey, reply.get(), /*persistent=*/0);
}

bool Advance(FilterRecord& record) {
  return record.advanceState != nullptr && record.advanceState() == 0;
}

// Lets the host drop whatever buffer the last request made it hold.
void DropInput(FilterRecord& record, FilterArea& area) {
  area.SetInput(VRect{0, 0, 0, 0});
  record.inLoPlane = 0;
  record.inHiPlane = 0;
  Advance(record);
}

void SizeQuery(FilterRecord& record, FilterArea& area, PIActionDescriptor) {
  const VRect filter = area.Filter();
  DescriptorOwner reply = MakeDescriptor();
  Descriptors().PutInteger(reply.get(), Key(helper::kWidthKey), filter.right - filter.left);
  Descriptors().PutInteger(reply.get(), Key(helper::kHeightKey), filter.bottom - filter.top);
  Descriptors().PutInteger(reply.get(), Key(helper::kDepthKey), record.depth);
  Publish(helper::kImageReply, reply);
}

void PixelFetch(FilterRecord& record, FilterArea& area, PIActionDescriptor request) {
  const auto offsetX = ReadInteger(request, helper::kOffsetXKey);
  const auto offsetY = ReadInteger(request, helper::kOffsetYKey);
  const auto width = ReadInteger(request, helper::kWidthKey);
  const auto height = ReadInteger(request, helper::kHeightKey);
  const VRect filter = area.Filter();
  // A rectangle that is incomplete or not inside the filter area gets no reply, so
  // the caller never mistakes a clipped or foreign buffer for the pixels it asked for.
  if (!offsetX || !offsetY || !width || !height) return;
  if (*offsetX < 0 || *offsetY < 0 || *width <= 0 || *height <= 0) return;
  if (int64_t{*offsetX} + *width > int64_t{filter.right} - filter.left) return;
  if (int64_t{*offsetY} + *height > int64_t{filter.bottom} - filter.top) return;

  VRect rect;
  rect.top = filter.top + *offsetY;
  rect.left = filter.left + *offsetX;
  rect.bottom = rect.top + *height;
  rect.right = rect.left + *width;
  area.SetInput(rect);
  area.SetMask(rect);
  record.inLoPlane = 0;
  record.inHiPlane = static_cast<int16_t>(record.planes - 1);
  const bool filled = Advance(record);

  DescriptorOwner reply = MakeDescriptor();
  Descriptors().PutInteger(reply.get(), Key(helper::kRowBytesKey), record.inRowBytes);
  Descriptors().PutInteger(reply.get(), Key(helper::kPlanesKey), record.planes);
  const int64_t length = int64_t{record.inRowBytes} * *height;
  if (filled && record.inData != nullptr && length > 0 &&
      length <= std::numeric_limits<int32_t>::max()) {
    Descriptors().PutData(reply.get(), Key(helper::kDataKey), static_cast<int32_t>(length),
                          record.inData);
  }
  Publish(helper::kImageReply, reply);
  DropInput(record, area);
}

void MeanLevel(FilterRecord& record, FilterArea& area, PIActionDescriptor) {
  const VRect filter = area.Filter();
  record.inLoPlane = 0;
  record.inHiPlane = 0;
  LevelCounts counts;
  const bool wide = record.depth == 16;
  for (const auto& rows : TileSpans(filter.top, filter.bottom, kTileSize)) {
    for (const auto& columns : TileSpans(filter.left, filter.right, kTileSize)) {
      area.SetInput(VRect{rows.start, columns.start, rows.end, columns.end});
      if (!Advance(record) || record.inData == nullptr) continue;
      const auto* data = static_cast<const uint8_t*>(record.inData);
      const size_t rowBytes = static_cast<size_t>(record.inRowBytes);
      const size_t width = static_cast<size_t>(columns.end - columns.start);
      const size_t height = static_cast<size_t>(rows.end - rows.start);
      if (wide)
        counts.AddBlock16(data, rowBytes, width, height);
      else
        counts.AddBlock8(data, rowBytes, width, height);
    }
  }
  double mean = 0.0;
  if (counts.Mean(mean)) {
    DescriptorOwner reply = MakeDescriptor();
    Descriptors().PutFloat(reply.get(), Key(helper::kMeanKey), mean);
    Publish(helper::kMeanReply, reply);
  }
  DropInput(record, area);
}

struct Command {
  int32_t value;
  void (*run)(FilterRecord&, FilterArea&, PIActionDescriptor);
};

constexpr Command kCommands[] = {
    {helper::kSizeQuery, SizeQuery},
    {helper::kPixelFetch, PixelFetch},
    {helper::kMeanLevel, MeanLevel},
};

void Start(FilterRecord& record) {
  DescriptorOwner request;
  if (record.descriptorParameters != nullptr && record.descriptorParameters->descriptor != nullptr)
    Descriptors().HandleToDescriptor(record.descriptorParameters->descriptor, request.out());
  const int32_t command = ReadInteger(request.get(), helper::kCommandKey).value_or(0);
  FilterArea area(record);
  for (const Command& entry : kCommands) {
    if (entry.value == command) {
      entry.run(record, area, request.get());
      return;
    }
  }
}

}  // namespace

TS_EXPORT void PluginMain(int16_t selector, FilterRecord* record, intptr_t* /*data*/,
                          int16_t* result) {
  if (selector != filterSelectorStart) return;
  // A request that fails leaves no reply, which is exactly what the caller checks
  // for; only a start without a record is answered with the frame's refusal.
  const int16_t outcome = FilterEntry(record, [&] {
    Start(*record);
    return SPErr{0};
  });
  if (result != nullptr) *result = record == nullptr ? outcome : 1;
}
