// The yardstick of the helpers benchmark: a hidden filter that reads every colour
// channel of the target layer through the channel ports, one host tile at a time,
// and does nothing else. The Histogram filter and the preview helper's mean level
// are measured against it. Played with any descriptor it reads nothing, which
// times the filter call alone.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tessela/frame.h"

namespace {

using namespace tessela::frame;

bool IsColour(int16_t type) {
  return type == ctRed || type == ctGreen || type == ctBlue || type == ctBlack;
}

int16_t ReadAll(const FilterRecord& record) {
  if (record.documentInfo == nullptr) return kParamErr;
  std::vector<uint8_t> buffer;
  uint64_t checksum = 0;
  for (const ReadChannelDesc* channel = record.documentInfo->targetCompositeChannels; channel != nullptr;
       channel = channel->next) {
    if (!IsColour(channel->channelType)) continue;
    const VRect bounds = channel->bounds;
    const int32_t tileHeight = channel->tileSize.v > 0 ? channel->tileSize.v : 256;
    const int32_t tileWidth = channel->tileSize.h > 0 ? channel->tileSize.h : 256;
    for (int32_t top = bounds.top; top < bounds.bottom; top += tileHeight) {
      for (int32_t left = bounds.left; left < bounds.right; left += tileWidth) {
        VRect tile{top, left, std::min(top + tileHeight, bounds.bottom), std::min(left + tileWidth, bounds.right)};
        const int32_t width = tile.right - tile.left;
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(tile.bottom - tile.top) *
                             static_cast<size_t>(channel->depth / 8);
        if (buffer.size() < bytes) buffer.resize(bytes);
        PixelMemoryDesc dest{buffer.data(), width * channel->depth, channel->depth, 0, channel->depth};
        if (ChannelPorts().ReadPixelsFromLevel(channel->port, 0, &tile, &dest) != 0) return kParamErr;
        checksum += buffer[0];
      }
    }
  }
  // Keeps the reads observable.
  return checksum == UINT64_MAX ? 1 : 0;
}

}  // namespace

TS_EXPORT void PluginMain(int16_t selector, FilterRecord* record, intptr_t*, int16_t* result) {
  int16_t outcome = 0;
  if (selector == filterSelectorStart && record != nullptr) {
    EntryScope scope(record->sSPBasic, static_cast<SPPluginRef>(record->plugInRef));
    try {
      const bool callOnly = record->descriptorParameters != nullptr && record->descriptorParameters->descriptor != nullptr;
      outcome = callOnly ? 0 : ReadAll(*record);
    } catch (const HostError&) {
      outcome = kParamErr;
    }
  }
  if (result != nullptr) *result = outcome;
}
