// The mean-level arithmetic of the preview helper, apart from the host.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "level_counts.h"

namespace {

using tessela::preview_helper::LevelCounts;
using tessela::preview_helper::Span;
using tessela::preview_helper::TileSpans;

// Checks how an area is cut into tiles and how samples are counted and averaged. Spans are
// half-open and the last one is shortened to fit, so neighbours never overlap; an empty or
// reversed range gives none.
TEST(PreviewHelperTiles, StepFromTheStartAndEndAtTheEdge) {
  struct Case {
    int32_t begin, end, step;
    std::vector<Span> expected;
  };
  const Case cases[] = {
      {0, 700, 256, {{0, 256}, {256, 512}, {512, 700}}},
      {0, 300, 256, {{0, 256}, {256, 300}}},
      {10, 266, 256, {{10, 266}}},
      {-5, 3, 4, {{-5, -1}, {-1, 3}}},
      {5, 5, 256, {}},
      {7, 3, 256, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TileSpans(c.begin, c.end, c.step), c.expected) << c.begin << ".." << c.end;
}

TEST(PreviewHelperLevels, PaddingBytesAreNotCounted) {
  // Three pixels per row, rows five bytes apart; the two padding bytes are 255.
  const uint8_t rows[] = {10, 20, 30, 255, 255, 40, 50, 60, 255, 255};
  LevelCounts counts;
  // Rows start 5 bytes apart but only 3 are samples: 210 / 6 = 35. Reading straight through would
  // take in the 255s.
  counts.AddBlock8(rows, 5, 3, 2);
  EXPECT_EQ(counts.Total(), 6u);
  EXPECT_EQ(counts.Count(255), 0u);
  double mean = 0;
  ASSERT_TRUE(counts.Mean(mean));
  EXPECT_DOUBLE_EQ(mean, 35.0);
}

TEST(PreviewHelperLevels, SixteenBitSamplesFoldOntoLevels) {
  const uint16_t samples[] = {0, 32768, 16384, 128};
  uint8_t bytes[sizeof samples];
  std::memcpy(bytes, samples, sizeof samples);
  LevelCounts counts;
  // The block is passed as bytes, with the row distance in bytes as well. 32768 is full scale and
  // lands exactly on 255.
  counts.AddBlock16(bytes, sizeof bytes, 4, 1);
  EXPECT_EQ(counts.Count(0), 1u);
  EXPECT_EQ(counts.Count(255), 1u);
  EXPECT_EQ(counts.Count(128), 1u);  // 16384 * 255 / 32768 = 127.5, rounds up
  EXPECT_EQ(counts.Count(1), 1u);    // 128 * 255 / 32768 = 0.996
}

TEST(PreviewHelperLevels, NothingCountedHasNoMean) {
  LevelCounts counts;
  // An impossible mean, to show that a failed call leaves the argument untouched.
  double mean = -7;
  EXPECT_FALSE(counts.Mean(mean));
  EXPECT_EQ(mean, -7);
}

}  // namespace
