// Request texts, ranking and levels of the Histogram filter, apart from the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "histogram.h"

namespace {

using namespace tessela::histogram;

// Checks the filter's arithmetic directly on its functions: ParseRequest turns a text into an
// entry, CountTile fills a set of histograms, Rank orders the channels by mean, and LevelAtPercent
// writes the answer into the entry. The order matters, since ranking and levels are both drawn
// from the counts, and the letters L, M and H can only be resolved once the set is ranked.
TEST(HistogramRequest, ParsesNameLetterAndPercent) {
  struct Case {
    const char* text;
    std::string name;
    char channel;
    int32_t percent;
  };
  // The first equals sign ends the name and the next character is the channel, taken as it stands
  // even if unusable. Thus "Two=Words=G5" gives channel W, and "ords=G5" holds no number. Blanks
  // and a sign may precede the digits, text after them is ignored, and numbers too large for 32
  // bits stop at the limits.
  const Case cases[] = {
      {"Shadow=L2", "Shadow", 'L', 2},
      {"Highlight=H098", "Highlight", 'H', 98},
      {"X=Q050", "X", 'Q', 50},
      {"A=R 10", "A", 'R', 10},
      {"A=R+5", "A", 'R', 5},
      {"A=R-4", "A", 'R', -4},
      {"A=B10x", "A", 'B', 10},
      {"Two=Words=G5", "Two", 'W', kMissingPercent},
      {"A=R99999999999", "A", 'R', 2147483647},
      {"A=R-99999999999", "A", 'R', -2147483647 - 1},
      {"NoEquals", "NoEquals", '?', kMissingPercent},
      {"Name=", "Name", '?', kMissingPercent},
      {"Name=G", "Name", 'G', kMissingPercent},
      {"=R10", "", 'R', 10},
  };
  for (const Case& c : cases) {
    const HiddenDataEntry entry = ParseRequest(c.text);
    EXPECT_EQ(entry.name, c.name) << c.text;
    EXPECT_EQ(entry.channel, c.channel) << c.text;
    EXPECT_EQ(entry.percent, c.percent) << c.text;
    // Parsing leaves the answer fields at their starting values; LevelAtPercent fills them later.
    EXPECT_EQ(entry.value, 0) << c.text;
    EXPECT_EQ(entry.resolvedChannel, ' ') << c.text;
  }
}

TEST(HistogramRequest, LongNameIsCutNotOverflowed) {
  const std::string name(400, 'n');
  // Only the name is shortened. The channel and percentage behind it are still read, unlike in the
  // host test, where the whole text is cut before it reaches the equals sign.
  const HiddenDataEntry entry = ParseRequest(name + "=R10");
  EXPECT_EQ(entry.name, std::string(kMaxNameLength, 'n'));
  EXPECT_EQ(entry.channel, 'R');
  EXPECT_EQ(entry.percent, 10);
}

TEST(HistogramRequest, WrittenBackWithThreeDigits) {
  EXPECT_EQ(FormatRequest(ParseRequest("Shadow=L2")), "Shadow=L002");
  EXPECT_EQ(FormatRequest(ParseRequest("X=R101")), "X=R101");
  // A request without a number keeps standing for an unusable one when replayed.
  const HiddenDataEntry missing = ParseRequest("Name=G");
  // The written form must parse back to the same missing marker; otherwise replaying a recording
  // would turn an unusable request into a real percentage.
  EXPECT_EQ(ParseRequest(FormatRequest(missing)).percent, missing.percent);
}

TEST(HistogramRanking, OrdersByMeanAndSettlesTies) {
  struct Case {
    double r, g, b;
    const char* expected;
  };
  // Channels go from lowest to highest mean. Ties are settled as green, then red, then blue: 10,
  // 10, 20 puts green before red, and 20, 10, 20 puts red before blue.
  const Case cases[] = {
      {10, 20, 30, "RGB"}, {10, 30, 20, "RBG"}, {20, 10, 30, "GRB"}, {20, 30, 10, "BRG"},
      {30, 10, 20, "GBR"}, {30, 20, 10, "BGR"},
      {128, 128, 128, "GRB"},  // all equal
      {10, 10, 20, "GRB"},     {20, 20, 10, "BGR"}, {10, 20, 10, "RBG"},
      {20, 10, 20, "GRB"},     {10, 20, 20, "RGB"}, {20, 10, 10, "GBR"},
  };
  for (const Case& c : cases) {
    const auto ranking = RankChannels(c.r, c.g, c.b);
    // The ranking is a sequence of letters without a terminating zero, so the string is built from
    // its iterators.
    EXPECT_EQ(std::string(ranking.begin(), ranking.end()), c.expected) << c.r << " " << c.g << " " << c.b;
  }
}

HistogramSet Uniform(uint8_t level, size_t pixels) {
  HistogramSet set(8);
  std::vector<uint8_t> samples(pixels, level);
  // A null mask counts every pixel. The same samples serve as all three channels, which makes the
  // means equal and the ranking GRB.
  CountTile(set, samples.data(), samples.data(), samples.data(), nullptr, 8, pixels);
  Rank(set);
  return set;
}

TEST(HistogramLevels, UniformGreyAnswersItsLevelAtEveryPercent) {
  const HistogramSet set = Uniform(128, 100);
  EXPECT_EQ(std::string(set.ranking.begin(), set.ranking.end()), "GRB");
  // Starts at 1 because zero percent needs no pixels and is met at level 0 before any grey is
  // reached; that case is checked on its own below.
  for (int percent = 1; percent <= 100; ++percent) {
    for (char letter : {'R', 'G', 'B', 'L', 'M', 'H'}) {
      HiddenDataEntry entry;
      entry.channel = letter;
      entry.percent = percent;
      LevelAtPercent(set, entry);
      ASSERT_EQ(entry.value, 128) << letter << percent;
    }
  }
  HiddenDataEntry zero;
  zero.channel = 'R';
  zero.percent = 0;
  LevelAtPercent(set, zero);
  EXPECT_EQ(zero.value, 0);
}

TEST(HistogramLevels, UnusableRequests) {
  const HistogramSet set = Uniform(50, 10);
  struct Case {
    char channel;
    int32_t percent;
    int32_t value;
    char resolved;
  };
  // The channel is judged before the percentage, so Q with 101 reports the channel. L with 101 is
  // first resolved to green, the darkest in this tie, and then fails on the percentage. Letters
  // are case-sensitive, and an unusable one is handed back unchanged.
  const Case cases[] = {
      {'Q', 50, kUnusableChannel, 'Q'}, {'r', 50, kUnusableChannel, 'r'},
      {'R', 101, kUnusablePercent, 'R'}, {'R', -1, kUnusablePercent, 'R'},
      {'L', 101, kUnusablePercent, 'G'}, {'Q', 101, kUnusableChannel, 'Q'},
  };
  for (const Case& c : cases) {
    HiddenDataEntry entry;
    entry.channel = c.channel;
    entry.percent = c.percent;
    LevelAtPercent(set, entry);
    EXPECT_EQ(entry.value, c.value) << c.channel << c.percent;
    EXPECT_EQ(entry.resolvedChannel, c.resolved) << c.channel << c.percent;
  }
}

TEST(HistogramLevels, ThresholdIsTheFloorOfTheShare) {
  // 10 pixels: levels 0..9 once each. 25 % of 10 is 2.5, floored to 2: the second
  // pixel (level 1) reaches it.
  HistogramSet set(8);
  uint8_t samples[10];
  for (uint8_t i = 0; i < 10; ++i) samples[i] = i;
  // No Rank call is needed here, because G names its channel without consulting the ranking.
  CountTile(set, samples, samples, samples, nullptr, 8, 10);
  HiddenDataEntry entry;
  entry.channel = 'G';
  entry.percent = 25;
  LevelAtPercent(set, entry);
  EXPECT_EQ(entry.value, 1);
  entry.percent = 100;
  LevelAtPercent(set, entry);
  EXPECT_EQ(entry.value, 9);
}

TEST(HistogramLevels, SixteenBitLevelsAreScaledAndCapped) {
  // Half the pixels at 16384, half at 32768.
  HistogramSet set(16);
  const uint16_t samples[] = {16384, 16384, 32768, 32768};
  // The 8 is the depth of the mask, not of the samples, and has no effect without a mask. Half of
  // 4 pixels is 2, reached at 16384, which is 128 times 128.
  CountTile(set, samples, samples, samples, nullptr, 8, 4);
  HiddenDataEntry entry;
  entry.channel = 'B';
  entry.percent = 50;
  LevelAtPercent(set, entry);
  EXPECT_EQ(entry.value, 128);
  entry.percent = 75;
  LevelAtPercent(set, entry);
  EXPECT_EQ(entry.value, 255);  // 32768 / 128 = 256, capped
}

TEST(HistogramCounting, SelectionMaskCountsFromHalfOfFullScale) {
  const uint8_t red[] = {10, 20, 30, 40};
  const uint8_t mask8[] = {0, 127, 128, 255};
  HistogramSet set8(8);
  CountTile(set8, red, red, red, mask8, 8, 4);
  EXPECT_EQ(set8.total, 2u);
  EXPECT_EQ(set8.red[30], 1u);
  EXPECT_EQ(set8.red[40], 1u);
  EXPECT_EQ(set8.red[20], 0u);

  // The mask has its own depth, independent of the image: here 8-bit samples are counted through a
  // 16-bit mask, where half of full scale is 16384. Unselected pixels are left out of the total
  // too, so percentages refer to the selection alone.
  const uint16_t mask16[] = {0, 16383, 16384, 32768};
  HistogramSet set16(8);
  CountTile(set16, red, red, red, mask16, 16, 4);
  EXPECT_EQ(set16.total, 2u);
  EXPECT_EQ(set16.red[30], 1u);
  EXPECT_EQ(set16.red[40], 1u);
}

}  // namespace
