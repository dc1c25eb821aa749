/*
 * Cuts an area into tiles and tallies their samples in one 256-level table that yields a mean.
 * Counts add up over successive blocks and are not reset, so each measurement needs a fresh
 * object, with the mean read last.
 */
#include "level_counts.h"

#include <cstring>

namespace tessela::preview_helper {

std::vector<Span> TileSpans(int32_t begin, int32_t end, int32_t step) {
  std::vector<Span> spans;
  if (step <= 0) return spans;
  // The 64-bit start keeps start + step from overflowing near the int32 limit; 0 to 600 by 256
  // gives 0-256, 256-512 and 512-600.
  for (int64_t start = begin; start < end; start += step) {
    const int64_t stop = start + step < end ? start + step : end;
    spans.push_back({static_cast<int32_t>(start), static_cast<int32_t>(stop)});
  }
  return spans;
}

void LevelCounts::AddBlock8(const uint8_t* data, size_t rowBytes, size_t width,
                            size_t height) {
  // Four partial tables keep runs of equal bytes (flat image areas) from stalling
  // on one counter.
  uint32_t part[4][256] = {};
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = data + y * rowBytes;
    size_t i = 0;
    for (; i + 4 <= width; i += 4) {
      ++part[0][row[i]];
      ++part[1][row[i + 1]];
      ++part[2][row[i + 2]];
      ++part[3][row[i + 3]];
    }
    for (; i < width; ++i) ++part[0][row[i]];
  }
  for (size_t level = 0; level < 256; ++level)
    counts_[level] += part[0][level] + part[1][level] + part[2][level] + part[3][level];
}

void LevelCounts::AddBlock16(const uint8_t* data, size_t rowBytes, size_t width,
                             size_t height) {
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = data + y * rowBytes;
    for (size_t i = 0; i < width; ++i) {
      uint16_t sample;
      // Copying the bytes avoids assuming that the row is aligned for 16-bit reads.
      std::memcpy(&sample, row + 2 * i, sizeof sample);
      // Without this cap, 65535 would index level 510, past the table.
      const uint32_t v = sample > 32768 ? 32768u : sample;
      // Adding half the divisor rounds to nearest: 16384 becomes 128, 32768 becomes 255.
      ++counts_[(v * 255u + 16384u) / 32768u];
    }
  }
}

uint64_t LevelCounts::Total() const {
  uint64_t total = 0;
  for (uint32_t c : counts_) total += c;
  return total;
}

bool LevelCounts::Mean(double& mean) const {
  const uint64_t total = Total();
  // Leaves mean untouched and avoids dividing by zero.
  if (total == 0) return false;
  double sum = 0.0;
  for (size_t level = 0; level < 256; ++level)
    sum += static_cast<double>(static_cast<uint64_t>(level) * counts_[level]);
  mean = sum / static_cast<double>(total);
  return true;
}

}  // namespace tessela::preview_helper
