// Fuzz target for HistogramCurves' mapping texts ("channel,input,output", one per
// line here), read against levels the Histogram filter measured. Every point read
// must write back to a text that reads to the same point, and the curves built from
// all of them hold levels only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "mapping.h"
#include "tessela/codes.h"

namespace code = tessela::code;

using namespace tessela::curves;

namespace {

Dictionary Measured() {
  Dictionary d;
  d.levels["Shadow"] = 12;
  d.channels["Shadow"] = code::keyBlue;
  d.levels["Highlight"] = 240;
  d.channels["Highlight"] = code::keyRed;
  d.levels["Mid"] = 120;  // measured without a usable channel letter
  d.levels["Bad"] = -3;
  d.channels["Bad"] = code::keyGreen;
  return d;
}

void CheckLevels(const ChannelMap& map) {
  for (const auto& [input, output] : map)
    if (input < 0 || input > 255 || output < 0 || output > 255) __builtin_trap();
  if (!map.empty() && (map.count(0) == 0 || map.count(255) == 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Dictionary dictionary = Measured();
  std::vector<MappingPoint> points;
  for (const std::string& line : tessela::fuzz::SplitLines(data, size)) {
    const ParsedMapping parsed = ParseMappingElement(line, dictionary);
    if (std::holds_alternative<std::string>(parsed)) {
      if (std::get<std::string>(parsed).empty()) __builtin_trap();  // a refusal says why
      continue;
    }
    const MappingPoint& point = std::get<MappingPoint>(parsed);
    const ParsedMapping again = ParseMappingElement(FormatMapping(point), dictionary);
    if (!std::holds_alternative<MappingPoint>(again) || !(std::get<MappingPoint>(again) == point))
      __builtin_trap();
    points.push_back(point);
  }
  const ChannelCurves curves = BuildChannelMaps(points);
  CheckLevels(curves.red);
  CheckLevels(curves.green);
  CheckLevels(curves.blue);
  return 0;
}
