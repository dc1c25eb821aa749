// Curve evaluation of the processor, apart from the host.
#include <gtest/gtest.h>

#if TESSELA_HAVE_PROCESSOR
#include <vector>

#include "curve.h"

namespace {

using namespace Corvane;

TEST(ProcessorCurve, LinearBetweenPointsAndFlatOutside) {
  const std::vector<double> xs{100, 300}, ys{1.0, 2.0};
  struct Case {
    double x, expected;
  };
  for (const Case c : {Case{50, 1.0}, Case{100, 1.0}, Case{200, 1.5}, Case{300, 2.0}, Case{1000, 2.0}})
    EXPECT_DOUBLE_EQ(LinearAt(xs, ys, c.x), c.expected) << c.x;
}

TEST(ProcessorCurve, IntegerSegmentsRoundHalfUp) {
  const std::vector<double> xs{0, 10};
  const std::vector<int32_t> ys{0, 5};
  struct Case {
    double x;
    int32_t expected;
  };
  for (const Case c : {Case{-4, 0}, Case{3, 2}, Case{5, 3}, Case{2.9, 1}, Case{10, 5}, Case{11, 5}})
    EXPECT_EQ(RoundedAt(xs, ys, c.x), c.expected) << c.x;
  // Toward zero after adding one half: -1.5 + 0.5 is -1.
  const std::vector<int32_t> down{0, -5};
  EXPECT_EQ(RoundedAt(xs, down, 3), -1);
}

TEST(ProcessorCurve, NearestPointKeepsTheEarlierOnATie) {
  const std::vector<double> xs{10, 20};
  EXPECT_EQ(NearestIndex(xs, 15), 0u);
  EXPECT_EQ(NearestIndex(xs, 15.01), 1u);
  EXPECT_EQ(NearestIndex(xs, -100), 0u);
  EXPECT_EQ(NearestIndex(xs, 100), 1u);
}

TEST(ProcessorCurve, OnePointGivesItsValueEverywhereAndNoPointsGiveZero) {
  const std::vector<double> xs{42}, ys{7.5};
  const std::vector<int32_t> ints{9};
  for (double x : {-1e9, 0.0, 42.0, 1e9}) {
    EXPECT_DOUBLE_EQ(LinearAt(xs, ys, x), 7.5);
    EXPECT_EQ(RoundedAt(xs, ints, x), 9);
    EXPECT_EQ(NearestIndex(xs, x), 0u);
  }
  EXPECT_DOUBLE_EQ(LinearAt({}, {}, 5), 0.0);
  EXPECT_EQ(RoundedAt({}, {}, 5), 0);
}

TEST(ProcessorCurve, PointsOutOfOrderAreEvaluatedAsStored) {
  // Stored descending: x below the first point takes the first y, anything else
  // finds no later point above it and takes the last y.
  const std::vector<double> xs{300, 100}, ys{2.0, 1.0};
  EXPECT_DOUBLE_EQ(LinearAt(xs, ys, 200), 2.0);
  EXPECT_DOUBLE_EQ(LinearAt(xs, ys, 50), 2.0);
  EXPECT_DOUBLE_EQ(LinearAt(xs, ys, 400), 1.0);
  // A later segment that does hold x is still interpolated.
  const std::vector<double> zig{0, 100, 50, 200}, zag{0, 10, 20, 30};
  // x = 150: the first later point above it is (200, 30), interpolated from (50, 20).
  EXPECT_DOUBLE_EQ(LinearAt(zig, zag, 150), 20.0 + 10.0 * 100.0 / 150.0);
}

}  // namespace
#endif
