// Level mappings of the HistogramCurves step without host calls: reading one
// "channel,input,output" text against the measured levels, the per-channel curve
// points they make, and the normalised text a recording keeps.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tessela/host_api.h"
#include "tessela/codes.h"

namespace tessela::curves {

// Longest field texts a mapping may carry.
constexpr size_t kMaxChannelField = 31;
constexpr size_t kMaxInputField = 31;
constexpr size_t kMaxOutputField = 39;

// What the Histogram filter measured: level and (when it had one) channel per name.
struct Dictionary {
  std::map<std::string, int32_t> levels;
  std::map<std::string, TypeID> channels;
};

struct MappingPoint {
  std::string channelName;  // empty when written as Red, Green or Blue
  TypeID channel = 0;
  std::string inputName;    // empty for a number
  int32_t input = 0;
  std::string outputName;   // empty for a number
  int32_t output = 0;
  bool operator==(const MappingPoint&) const = default;
};

// One mapping text; on failure the text says which field is at fault and why.
using ParsedMapping = std::variant<MappingPoint, std::string>;
ParsedMapping ParseMappingElement(std::string_view text, const Dictionary& dictionary);

// Input level -> output level, ascending by input.
using ChannelMap = std::map<int32_t, int32_t>;

struct ChannelCurves {
  ChannelMap red, green, blue;
};

// The points of each channel in list order (a later point at the same input wins),
// then pinned at (0, 0) and (255, 255) for every channel that has points.
ChannelCurves BuildChannelMaps(const std::vector<MappingPoint>& points);

// "channel,input,output" with the names where the point was written with names.
std::string FormatMapping(const MappingPoint& point);

}  // namespace tessela::curves
