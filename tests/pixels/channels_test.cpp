// Whole-channel copies and fills against the samples they should leave.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "reference.h"
#include "tessela/hostapp/channel_ops.h"

namespace tessela::test {
namespace {

TEST(Channels, CopiesLandInTheirChannelsAndLeaveTheOthers) {
  const struct {
    int srcChannels, from, dstChannels, to, count;
  } cases[] = {
      {4, 3, 1, 0, 1},  // transparency into a selection
      {3, 1, 1, 0, 1},  // a colour channel into a selection
      {3, 0, 4, 0, 3},  // colours of a background into a layer
      {4, 0, 3, 0, 3},  // colours of a layer into a composite
      {2, 0, 5, 2, 2},  // an odd count to odd places
      {3, 0, 3, 0, 3},  // everything
  };
  for (int depth : {8, 16})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(depth) + " bits, " + std::to_string(c.count) + " from " + std::to_string(c.from) +
                   " of " + std::to_string(c.srcChannels) + " to " + std::to_string(c.to) + " of " +
                   std::to_string(c.dstChannels));
      const Raster src = RandomRaster(41, 13, c.srcChannels, depth, 3);
      const Raster before = RandomRaster(41, 13, c.dstChannels, depth, 4);
      Raster dst = before.Clone();
      hostapp::CopyChannels(src, c.from, dst, c.to, c.count);
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 41; ++x)
          for (int ch = 0; ch < c.dstChannels; ++ch) {
            const bool copied = ch >= c.to && ch < c.to + c.count;
            ASSERT_EQ(dst.at(x, y, ch), copied ? src.at(x, y, c.from + ch - c.to) : before.at(x, y, ch))
                << x << "," << y << " channel " << ch;
          }
    }
}

TEST(Channels, FillsSetOneChannelOrWholePixels) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    const uint32_t full = Raster::MaxValue(depth);
    const Raster before = RandomRaster(29, 11, 4, depth, 5);
    Raster one = before.Clone();
    hostapp::FillChannel(one, 2, full / 3);
    const uint32_t pixel[4] = {full, 0, full / 2, 7};
    Raster whole = before.Clone();
    hostapp::FillPixels(whole, pixel);
    const uint32_t grey[4] = {9, 9, 9, 9};  // alike: one value everywhere
    Raster flat = before.Clone();
    hostapp::FillPixels(flat, grey);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 29; ++x)
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(one.at(x, y, c), c == 2 ? full / 3 : before.at(x, y, c)) << x << "," << y << " channel " << c;
          ASSERT_EQ(whole.at(x, y, c), pixel[c]) << x << "," << y << " channel " << c;
          ASSERT_EQ(flat.at(x, y, c), 9u) << x << "," << y << " channel " << c;
        }
    Raster single(5, 3, 1, depth);
    hostapp::FillChannel(single, 0, full);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(single.at(x, y, 0), full);
  }
}

// The box of the non-zero samples of one channel: the other channels, however
// full, do not widen it, and pixels at every edge are inside it.
TEST(Channels, NonZeroBoundsHoldEveryNonZeroSampleOfTheChannel) {
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> set;  // pixels whose channel 1 is set
    int left, top, right, bottom;
    bool any;
  } cases[] = {
      {"none", {}, 0, 0, 0, 0, false},
      {"one pixel inside", {{5, 3}}, 5, 3, 6, 4, true},
      {"the corners", {{0, 0}, {12, 6}}, 0, 0, 13, 7, true},
      {"the last column only", {{12, 2}, {12, 4}}, 12, 2, 13, 5, true},
      {"the first row only", {{3, 0}, {9, 0}}, 3, 0, 10, 1, true},
  };
  for (int depth : {8, 16})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(depth) + " bits");
      Raster r(13, 7, 3, depth);
      r.Fill(0);
      hostapp::FillChannel(r, 0, Raster::MaxValue(depth));
      hostapp::FillChannel(r, 2, 1);
      for (const auto& [x, y] : c.set) r.set(x, y, 1, 1);
      int left = -1, top = -1, right = -1, bottom = -1;
      EXPECT_EQ(hostapp::NonZeroBounds(r, 1, left, top, right, bottom), c.any);
      EXPECT_EQ(left, c.left);
      EXPECT_EQ(top, c.top);
      EXPECT_EQ(right, c.right);
      EXPECT_EQ(bottom, c.bottom);
    }
}

TEST(Channels, MismatchesAreRefusedInWords) {
  const Raster rgb = RandomRaster(8, 6, 3, 8, 1);
  Raster grey(8, 6, 1, 8), wide(8, 6, 1, 16), small(7, 6, 1, 8);
  const struct {
    const char* what;
    std::function<void()> run;
    const char* says;
  } cases[] = {
      {"a channel beyond the source", [&] { hostapp::CopyChannels(rgb, 3, grey, 0); }, "do not lie within the image's 3"},
      {"a channel beyond the result", [&] { hostapp::CopyChannels(rgb, 0, grey, 0, 2); }, "do not lie within the image's 1"},
      {"another depth", [&] { hostapp::CopyChannels(rgb, 0, wide, 0); }, "differ in size or depth"},
      {"another size", [&] { hostapp::CopyChannels(rgb, 0, small, 0); }, "differ in size or depth"},
      {"one raster for both", [&] { hostapp::CopyChannels(grey, 0, grey, 0); }, "must differ"},
      {"a fill beyond the channels", [&] { hostapp::FillChannel(grey, 1, 0); }, "Fill channel"},
      {"bounds beyond the channels", [&] { int l, t, r, b; hostapp::NonZeroBounds(grey, 1, l, t, r, b); }, "Bounds"},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tessela::test
