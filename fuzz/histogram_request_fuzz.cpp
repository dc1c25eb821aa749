// Fuzz target for the Histogram filter's request texts ("name=<letter><percent>"),
// as recorded steps and module sets carry them. A request must write back to a text
// that reads to the same request, and be answered with a level or an unusable code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "histogram.h"

using namespace tessela::histogram;

namespace {

HistogramSet MeasuredSet(int depth) {
  HistogramSet set(depth);
  const size_t levels = set.red.size();
  for (size_t i = 0; i < levels; i += 3) {
    set.red[i] += 1;
    set.green[levels - 1 - i] += 2;
    set.blue[(i * 7) % levels] += 1;
  }
  for (uint32_t n : set.red) set.total += n;
  Rank(set);
  return set;
}

void CheckAnswer(const HiddenDataEntry& entry) {
  if (entry.value == kUnusableChannel || entry.value == kUnusablePercent) return;
  if (entry.value < 0 || entry.value > 255) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const HistogramSet sets[] = {MeasuredSet(8), MeasuredSet(16)};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HiddenDataEntry entry = ParseRequest(text);
  if (entry.name.size() > kMaxNameLength) __builtin_trap();
  const std::string written = FormatRequest(entry);
  const HiddenDataEntry again = ParseRequest(written);
  if (again.name != entry.name || again.channel != entry.channel || again.percent != entry.percent)
    __builtin_trap();
  if (FormatRequest(again) != written) __builtin_trap();
  for (const HistogramSet& set : sets) {
    LevelAtPercent(set, entry);
    CheckAnswer(entry);
  }
  return 0;
}
