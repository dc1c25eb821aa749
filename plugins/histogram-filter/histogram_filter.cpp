// The Histogram filter: measures named levels of the target layer of an RGB
// document (inside the selection when there is one) and leaves them in the
// host's registry entry "CVDictionary", where a later HistogramCurves step of the
// same action finds them. It writes no pixels; its recorded parameters are the
// requests in normalised form plus the ranking it found.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "histogram.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace {

using namespace tessela::frame;
using namespace tessela::histogram;

constexpr const char kDictionaryKey[] = "CVDictionary";
// Texts are read with this many bytes, terminator included.
constexpr uint32_t kTextLimit = 256;
// The host's code for a filter called on a document mode it does not handle.
constexpr int16_t kFilterBadMode = -30101;

std::vector<HiddenDataEntry> ReadRequests(const FilterRecord& record) {
  std::vector<HiddenDataEntry> entries;
  if (record.descriptorParameters == nullptr || record.descriptorParameters->descriptor == nullptr)
    return entries;
  DescriptorOwner request;
  if (Descriptors().HandleToDescriptor(record.descriptorParameters->descriptor, request.out()) != 0 ||
      !request)
    return entries;
  ListOwner list;
  if (Descriptors().GetList(request.get(), code::keyValues, list.out()) != 0 || !list) return entries;
  uint32_t count = 0;
  Lists().GetCount(list.get(), &count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    if (!ReadListString(list.get(), i, kTextLimit, text)) continue;
    entries.push_back(ParseRequest(text));
  }
  return entries;
}

// The first channel of the type, searched in the lists where a filter finds the
// target layer's channels first.
const ReadChannelDesc* FindChannel(const ReadImageDocumentDesc& info, int16_t type) {
  const ReadChannelDesc* lists[] = {info.targetCompositeChannels, info.targetLayerMask,
                                    info.targetTransparency, info.sourceAlphaChannels,
                                    info.selection};
  for (const ReadChannelDesc* channel : lists) {
    for (; channel != nullptr; channel = channel->next)
      if (channel->channelType == type) return channel;
  }
  return nullptr;
}

struct Channels {
  const ReadChannelDesc* red = nullptr;
  const ReadChannelDesc* green = nullptr;
  const ReadChannelDesc* blue = nullptr;
  const ReadChannelDesc* mask = nullptr;
};

VRect Intersect(const VRect& a, const VRect& b) {
  return VRect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
               std::min(a.right, b.right)};
}

// One tile of one channel, packed without row padding at the channel's own depth.
void ReadTile(const ReadChannelDesc& channel, const VRect& tile, std::vector<uint8_t>& buffer) {
  const int32_t width = tile.right - tile.left;
  const int32_t height = tile.bottom - tile.top;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                       static_cast<size_t>(channel.depth / 8);
  if (buffer.size() < bytes) buffer.resize(bytes);
  PixelMemoryDesc dest{buffer.data(), width * channel.depth, channel.depth, 0, channel.depth};
  VRect rect = tile;
  CheckOp(ChannelPorts().ReadPixelsFromLevel(channel.port, 0, &rect, &dest));
  // Counting a clipped read would count stale bytes; the walk stays inside every
  // channel's bounds, so this only happens when the host misbehaves.
  if (rect.top != tile.top || rect.left != tile.left || rect.bottom != tile.bottom ||
      rect.right != tile.right)
    throw HostError::FromOperation(kParamErr);
}

HistogramSet BuildHistograms(const Channels& channels) {
  const ReadChannelDesc& geometry = channels.mask != nullptr ? *channels.mask : *channels.red;
  VRect bounds = Intersect(geometry.bounds, channels.red->bounds);
  bounds = Intersect(bounds, channels.green->bounds);
  bounds = Intersect(bounds, channels.blue->bounds);
  const int32_t tileHeight = geometry.tileSize.v > 0 ? geometry.tileSize.v : 256;
  const int32_t tileWidth = geometry.tileSize.h > 0 ? geometry.tileSize.h : 256;

  HistogramSet set(channels.red->depth);
  std::vector<uint8_t> red, green, blue, mask;
  for (int64_t top = bounds.top; top < bounds.bottom; top += tileHeight) {
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(top + tileHeight, bounds.bottom));
    for (int64_t left = bounds.left; left < bounds.right; left += tileWidth) {
      const int32_t right = static_cast<int32_t>(std::min<int64_t>(left + tileWidth, bounds.right));
      const VRect tile{static_cast<int32_t>(top), static_cast<int32_t>(left), bottom, right};
      ReadTile(*channels.red, tile, red);
      ReadTile(*channels.green, tile, green);
      ReadTile(*channels.blue, tile, blue);
      if (channels.mask != nullptr) ReadTile(*channels.mask, tile, mask);
      const size_t pixels = static_cast<size_t>(right - tile.left) * static_cast<size_t>(bottom - tile.top);
      CountTile(set, red.data(), green.data(), blue.data(),
                channels.mask != nullptr ? mask.data() : nullptr,
                channels.mask != nullptr ? channels.mask->depth : 8, pixels);
    }
  }
  return set;
}

TypeID ChannelCode(char letter) {
  switch (letter) {
    case 'R': return code::keyRed;
    case 'G': return code::keyGreen;
    case 'B': return code::keyBlue;
    default: return 0;
  }
}

// The new answers first, then the earlier ones whose names were not measured again,
// so the dictionary keeps every name until the host quits.
void PublishDictionary(const std::vector<HiddenDataEntry>& entries) {
  ListOwner list = MakeList();
  for (const HiddenDataEntry& entry : entries) {
    DescriptorOwner object = MakeDescriptor();
    Descriptors().PutString(object.get(), code::keyName, entry.name.c_str());
    Descriptors().PutInteger(object.get(), code::keyValue, entry.value);
    if (const TypeID code = ChannelCode(entry.resolvedChannel); code != 0)
      Descriptors().PutEnumerated(object.get(), code::keyChannel, code::keyChannel, code);
    Lists().PutObject(list.get(), code::keyValues, object.get());
  }

  DescriptorOwner previous;
  if (Registry().Get(kDictionaryKey, previous.out()) == 0 && previous) {
    ListOwner old;
    if (Descriptors().GetList(previous.get(), code::keyValues, old.out()) == 0 && old) {
      uint32_t count = 0;
      Lists().GetCount(old.get(), &count);
      for (uint32_t i = 0; i < count; ++i) {
        TypeID cls = 0;
        DescriptorOwner object;
        if (Lists().GetObject(old.get(), i, &cls, object.out()) != 0 || !object) continue;
        std::string name;
        ReadString(object.get(), code::keyName, kTextLimit, name);
        bool replaced = false;
        for (const HiddenDataEntry& entry : entries) replaced = replaced || entry.name == name;
        if (!replaced) Lists().PutObject(list.get(), cls, object.get());
      }
    }
  }

  DescriptorOwner dictionary = MakeDescriptor();
  Descriptors().PutList(dictionary.get(), code::keyValues, list.get());
  Registry().Register(kDictionaryKey, dictionary.get(), /*persistent=*/0);
}

void WriteHistogramParameters(FilterRecord& record, const HistogramSet& set,
                              const std::vector<HiddenDataEntry>& entries) {
  if (record.descriptorParameters == nullptr) return;
  DescriptorOwner parameters = MakeDescriptor();
  const std::string ranking(set.ranking.begin(), set.ranking.end());
  Descriptors().PutString(parameters.get(), code::keyRanking, ranking.c_str());
  ListOwner list = MakeList();
  for (const HiddenDataEntry& entry : entries) Lists().PutString(list.get(), FormatRequest(entry).c_str());
  Descriptors().PutList(parameters.get(), code::keyValues, list.get());
  Handle handle = nullptr;
  if (Descriptors().AsHandle(parameters.get(), &handle) != 0 || handle == nullptr) return;
  // The host keeps the handle it passed in and takes this one as the filter's result.
  record.descriptorParameters->descriptor = handle;
}

int16_t Start(FilterRecord& record) {
  std::vector<HiddenDataEntry> entries = ReadRequests(record);
  if (record.documentInfo == nullptr) return kFilterBadMode;
  Channels channels;
  channels.red = FindChannel(*record.documentInfo, ctRed);
  channels.green = FindChannel(*record.documentInfo, ctGreen);
  channels.blue = FindChannel(*record.documentInfo, ctBlue);
  channels.mask = FindChannel(*record.documentInfo, ctSelectionMask);
  // Only RGB documents have levels to rank; the host's enable rule should keep
  // other modes away, and if it does not, the user hears about it.
  if (channels.red == nullptr || channels.green == nullptr || channels.blue == nullptr)
    return kFilterBadMode;

  HistogramSet set = BuildHistograms(channels);
  Rank(set);
  for (HiddenDataEntry& entry : entries) LevelAtPercent(set, entry);
  PublishDictionary(entries);
  WriteHistogramParameters(record, set, entries);
  return 0;
}

}  // namespace

TS_EXPORT void PluginMain(int16_t selector, FilterRecord* record, intptr_t* /*data*/,
                          int16_t* result) {
  int16_t outcome = 0;
  if (selector == filterSelectorStart) outcome = FilterEntry(record, [&] { return Start(*record); });
  if (result != nullptr) *result = outcome;
}
