// The tile walk and level counting behind the helper's mean-level answer. Kept free
// of host calls so the arithmetic can be checked on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessela::preview_helper {

// One tile edge pair along an axis: [start, end).
struct Span {
  int32_t start;
  int32_t end;
  bool operator==(const Span&) const = default;
};

// Splits [begin, end) into spans that start at begin and step by `step`; the last
// span ends at `end`. Empty when end <= begin.
std::vector<Span> TileSpans(int32_t begin, int32_t end, int32_t step);

// 256 counts, one per 8-bit level.
class LevelCounts {
 public:
  // A block of `height` rows of `width` 8-bit samples, one sample per pixel, rows
  // `rowBytes` apart.
  void AddBlock8(const uint8_t* data, size_t rowBytes, size_t width, size_t height);
  // The same for 16-bit samples (0..32768), each folded onto the 8-bit level that
  // stands for the same fraction of full scale.
  void AddBlock16(const uint8_t* data, size_t rowBytes, size_t width, size_t height);

  uint64_t Total() const;
  uint32_t Count(int level) const { return counts_[static_cast<size_t>(level)]; }
  // Mean level; false when nothing was counted (the mean of nothing is undefined).
  bool Mean(double& mean) const;

 private:
  std::array<uint32_t, 256> counts_{};
};

}  // namespace tessela::preview_helper
