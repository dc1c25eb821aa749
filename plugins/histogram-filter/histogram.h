// The measuring side of the Histogram filter without host calls: request texts,
// per-channel counts, the ranking of the channels by mean level and the level at a
// percentage. The filter's entry feeds it tiles read through the channel ports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessela::histogram {

// Longest request name kept; longer names are cut.
constexpr size_t kMaxNameLength = 255;

// Answers that are not levels.
constexpr int32_t kUnusableChannel = -1;
constexpr int32_t kUnusablePercent = -3;
// Stands for a percentage the request text did not carry; answered as unusable.
constexpr int32_t kMissingPercent = -1;

struct HiddenDataEntry {
  std::string name;
  char channel = '?';  // as requested: R, G, B, L, M or H (anything else is unusable)
  int32_t percent = kMissingPercent;
  int32_t value = 0;
  char resolvedChannel = ' ';
};

// Reads "name=<letter><percent>": the name is everything before the first '=' (cut
// to kMaxNameLength), the letter is the character after it, the percentage a
// decimal number after optional blanks and sign. A missing letter reads as '?',
// a missing number as kMissingPercent.
HiddenDataEntry ParseRequest(std::string_view text);

// The normalised text a recording keeps: name, letter, percentage with three digits.
std::string FormatRequest(const HiddenDataEntry& entry);

struct HistogramSet {
  explicit HistogramSet(int depth);
  int depth;  // 8 or 16
  std::array<char, 3> ranking{'G', 'R', 'B'};
  std::vector<uint32_t> red, green, blue;  // 2^depth counts each
  uint64_t total = 0;
};

// One tile of `pixels` samples per channel, packed without padding, at the set's
// depth (16-bit samples in host order). mask, when not null, holds one sample per
// pixel at maskDepth; a pixel counts only when its mask sample is at least half of
// full scale.
void CountTile(HistogramSet& set, const void* red, const void* green, const void* blue,
               const void* mask, int maskDepth, size_t pixels);

// The letters R, G, B from the lowest to the highest mean level; these exact
// comparisons settle ties.
std::array<char, 3> RankChannels(double meanR, double meanG, double meanB);

// Mean level of each channel of the set and the ranking from them (0 for all when
// nothing was counted).
void Rank(HistogramSet& set);

// Resolves L/M/H by the ranking and answers the entry with a level 0..255, or
// kUnusableChannel / kUnusablePercent.
void LevelAtPercent(const HistogramSet& set, HiddenDataEntry& entry);

}  // namespace tessela::histogram
