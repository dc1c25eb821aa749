// Blending a source onto a backdrop in every mode, as fades, fills and layer
// compositing do, against a slow reference in doubles: 8 and 16 bits, every
// instruction set, opacity none, partial and full, transparency on either side,
// masks of either depth, and samples at the modes' own boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "../../hostapp/pixels/blend_rows.h"
#include "reference.h"
#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/document.h"

namespace tessela::test {
namespace {

using namespace hostapp;

std::vector<BlendMode> AllModes() {
  std::vector<BlendMode> modes;
  for (int m = static_cast<int>(BlendMode::Normal); m <= static_cast<int>(BlendMode::Luminosity); ++m)
    modes.push_back(static_cast<BlendMode>(m));
  return modes;
}

bool WholePixelMode(BlendMode m) {
  return m == BlendMode::DarkerColor || m == BlendMode::LighterColor || m == BlendMode::Hue ||
         m == BlendMode::Saturation || m == BlendMode::Color || m == BlendMode::Luminosity;
}

// The levels where the modes change their formula or clip: the ends, either side
// of half scale, one level in from each end.
std::vector<uint32_t> EdgeLevels(int depth) {
  const uint32_t f = Raster::MaxValue(depth), h = f / 2;
  return {0, 1, h - 1, h, h + 1, f - 1, f};
}

// Backdrop and source of width w x 3 rows, with cc colours and the asked
// transparency: row 0 pairs every edge level with every other (and pairs summing
// to exactly full scale, and colours of equal sum), the other rows are random.
struct Pair {
  Raster base, top;
};

Pair MakePair(int depth, int cc, bool baseAlpha, bool topAlpha, unsigned seed) {
  const std::vector<uint32_t> levels = EdgeLevels(depth);
  const uint32_t f = Raster::MaxValue(depth);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t b : levels)
    for (uint32_t s : levels) pairs.push_back({b, s});
  for (uint32_t b : {1u, 100u, f / 2, f / 3}) pairs.push_back({b, f - b}), pairs.push_back({b, f - b - 1});
  const int w = static_cast<int>(pairs.size()) + 2;
  Pair p{RandomRaster(w, 3, cc + (baseAlpha ? 1 : 0), depth, seed),
         RandomRaster(w, 3, cc + (topAlpha ? 1 : 0), depth, seed + 1)};
  for (int x = 0; x < static_cast<int>(pairs.size()); ++x)
    for (int c = 0; c < cc; ++c) {
      // Rotate the pairs across channels so that each channel sees each pair and
      // whole pixels mix edge levels too.
      const auto& [b, s] = pairs[(x + 7 * c) % pairs.size()];
      p.base.set(x, 0, c, b);
      p.top.set(x, 0, c, s);
    }
  // The last two pixels of row 0: colours of equal sum, and one colour on both sides.
  const int tie = w - 2;
  for (int c = 0; c < cc; ++c) {
    p.base.set(tie, 0, c, 10 + 20 * c);
    p.top.set(tie, 0, c, 10 + 20 * (cc - 1 - c));
    p.base.set(tie + 1, 0, c, f / 4 + c);
    p.top.set(tie + 1, 0, c, f / 4 + c);
  }
  // Transparency at its own edges along row 1.
  const uint32_t alphas[] = {0, 1, f / 2, f - 1, f};
  for (int x = 0; x < w; ++x) {
    if (baseAlpha) p.base.set(x, 1, cc, alphas[x % 5]);
    if (topAlpha) p.top.set(x, 1, cc, alphas[(x / 5) % 5]);
  }
  return p;
}

Raster MakeMask(int w, int h, int depth, unsigned seed) {
  Raster m = RandomRaster(w, h, 1, depth, seed);
  const uint32_t f = Raster::MaxValue(depth);
  const uint32_t edges[] = {0, 1, f / 2, f - 1, f};
  for (int x = 0; x < w; ++x) m.set(x, 0, 0, edges[(x / 3) % 5]);
  return m;
}

// Whether a rounded level is the reference's value v rounded to the nearest: where
// v lies within tol of a half level, float arithmetic may land either side.
bool IsNearest(uint32_t got, double v, double tol, double full) {
  const double lo = std::clamp(std::floor(v - tol + 0.5), 0.0, full);
  const double hi = std::clamp(std::floor(v + tol + 0.5), 0.0, full);
  return got >= lo && got <= hi;
}

// How far float arithmetic may stray from the exact value, in levels.
double Tolerance(int depth, BlendMode mode) {
  if (WholePixelMode(mode)) return depth == 16 ? 0.05 : 0.002;
  return depth == 16 ? 0.02 : 0.001;
}

// Compares `out` with the reference of base + top in mode; returns the first
// disagreement in words, empty when none.
std::string CheckAgainstReference(const Raster& base, const Raster& top, int cc, BlendMode mode, double opacity,
                                  const Raster* mask, const Raster& out) {
  const double f = Raster::MaxValue(base.depth());
  const bool baseAlpha = base.channels() > cc, topAlpha = top.channels() > cc;
  const double tol = Tolerance(base.depth(), mode);
  for (int y = 0; y < base.height(); ++y)
    for (int x = 0; x < base.width(); ++x) {
      double b[4], s[4], o[4], ao;
      for (int c = 0; c < cc; ++c) b[c] = base.at(x, y, c) / f, s[c] = top.at(x, y, c) / f;
      const double ab = baseAlpha ? base.at(x, y, cc) / f : 1.0;
      double w = (topAlpha ? top.at(x, y, cc) / f : 1.0) * opacity;
      if (mask) w *= mask->at(x, y, 0) / static_cast<double>(Raster::MaxValue(mask->depth()));
      BlendOver(mode, b, ab, s, w, cc, o, ao);
      for (int c = 0; c <= cc; ++c) {
        if (c == cc && !baseAlpha) break;
        if (c < cc && ao <= 0) continue;  // nothing shows: the colour is nobody's
        const double v = (c == cc ? ao : o[c]) * f;
        const uint32_t got = out.at(x, y, c);
        if (!IsNearest(got, v, tol, f)) {
          std::ostringstream m;
          m << BlendModeInfo(mode).title << " depth " << base.depth() << " opacity " << opacity << " pixel (" << x
            << ", " << y << ") channel " << c << ": got " << got << ", exact " << v << " (backdrop "
            << base.at(x, y, c) << ", source " << top.at(x, y, c) << ", weight " << w << ")";
          return m.str();
        }
      }
    }
  return {};
}

struct Layout {
  bool baseAlpha, topAlpha;
  int maskDepth;  // 0: no mask
};
const Layout kLayouts[] = {
    {false, false, 0}, {false, false, 8}, {false, true, 16}, {true, true, 0}, {true, false, 8}, {true, true, 16},
};

TEST(BlendRaster, EveryModeMatchesTheReferenceOnEveryInstructionSet) {
  for (InstructionSet set : AvailableInstructionSets()) {
    LimitInstructionSet(set);
    for (BlendMode mode : AllModes()) {
      if (mode == BlendMode::Dissolve) continue;  // a pattern of its own, below
      for (int depth : {8, 16})
        for (int cc : {3, 1})
          for (const Layout& l : kLayouts) {
            const Pair p = MakePair(depth, cc, l.baseAlpha, l.topAlpha, 5 + depth + cc);
            const Raster mask = l.maskDepth ? MakeMask(p.base.width(), 3, l.maskDepth, 9) : Raster();
            for (double opacity : {0.0, 0.37, 1.0}) {
              Raster out(p.base.width(), p.base.height(), p.base.channels(), depth);
              BlendRaster(p.base, p.top, cc, mode, opacity, l.maskDepth ? &mask : nullptr, out);
              const std::string fault =
                  CheckAgainstReference(p.base, p.top, cc, mode, opacity, l.maskDepth ? &mask : nullptr, out);
              ASSERT_TRUE(fault.empty()) << fault << " colours " << cc << " backdrop transparency " << l.baseAlpha
                                         << " source transparency " << l.topAlpha << " mask " << l.maskDepth
                                         << " instruction set " << static_cast<int>(set);
            }
          }
    }
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

// Results that must come out exactly, whatever the arithmetic's precision.
TEST(BlendRaster, ExactAtTheModesEdges) {
  struct Case {
    BlendMode mode;
    uint32_t b, s, expected;
  };
  for (InstructionSet set : AvailableInstructionSets()) {
    LimitInstructionSet(set);
    for (int depth : {8, 16}) {
      const uint32_t f = Raster::MaxValue(depth), h = f / 2;
      const Case cases[] = {
          {BlendMode::HardMix, 100, f - 100, f},      // a sum of exactly full scale is full
          {BlendMode::HardMix, 100, f - 101, 0},      // one level less is nothing
          {BlendMode::ColorBurn, f, 0, f},            // a white backdrop stays white even under black
          {BlendMode::ColorBurn, f - 1, 0, 0},
          {BlendMode::ColorDodge, 0, f, 0},           // a black backdrop stays black even under white
          {BlendMode::ColorDodge, 1, f, f},
          {BlendMode::Divide, 0, 0, 0},
          {BlendMode::Divide, 1, 0, f},
          {BlendMode::LinearBurn, h, f - h, 0},
          {BlendMode::LinearDodge, h, f - h, f},
          {BlendMode::Subtract, 5, 6, 0},
          {BlendMode::Darken, 5, 6, 5},
          {BlendMode::Lighten, 5, 6, 6},
          {BlendMode::Difference, 6, 5, 1},
          {BlendMode::Multiply, f, 7, 7},
          {BlendMode::Screen, 0, 7, 7},
          {BlendMode::VividLight, 9, 0, 0},
          {BlendMode::PinLight, 9, 0, 0},
          {BlendMode::LinearLight, f, f, f},
      };
      for (const Case& c : cases) {
        Raster base(1, 1, 1, depth), top(1, 1, 1, depth), out(1, 1, 1, depth);
        base.set(0, 0, 0, c.b);
        top.set(0, 0, 0, c.s);
        BlendRaster(base, top, 1, c.mode, 1.0, nullptr, out);
        EXPECT_EQ(out.at(0, 0, 0), c.expected) << BlendModeInfo(c.mode).title << " depth " << depth << " b "
                                               << c.b << " s " << c.s << " set " << static_cast<int>(set);
      }
      // Darker and lighter colour keep the backdrop when the sums tie.
      Raster base(1, 1, 3, depth), top(1, 1, 3, depth), out(1, 1, 3, depth);
      for (int c = 0; c < 3; ++c) base.set(0, 0, c, 10 + 10 * c), top.set(0, 0, c, 30 - 10 * c);
      for (BlendMode m : {BlendMode::DarkerColor, BlendMode::LighterColor}) {
        BlendRaster(base, top, 3, m, 1.0, nullptr, out);
        EXPECT_EQ(out.at(0, 0, 0), 10u) << BlendModeInfo(m).title;
      }
      top.set(0, 0, 0, 29);
      BlendRaster(base, top, 3, BlendMode::DarkerColor, 1.0, nullptr, out);
      EXPECT_EQ(out.at(0, 0, 0), 29u);
      // Half way between two levels rounds up: 0 and 1 at half opacity.
      Raster zero(1, 1, 1, depth), one(1, 1, 1, depth), mid(1, 1, 1, depth);
      zero.set(0, 0, 0, 0);
      one.set(0, 0, 0, 1);
      BlendRaster(zero, one, 1, BlendMode::Normal, 0.5, nullptr, mid);
      EXPECT_EQ(mid.at(0, 0, 0), 1u);
      BlendRaster(zero, one, 1, BlendMode::Normal, 0.49, nullptr, mid);
      EXPECT_EQ(mid.at(0, 0, 0), 0u);
    }
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

TEST(BlendRaster, WorksInPlaceAndRefusesMismatchedRasters) {
  const Pair p = MakePair(16, 3, false, false, 3);
  Raster expected(p.base.width(), p.base.height(), 3, 16);
  BlendRaster(p.base, p.top, 3, BlendMode::Overlay, 0.6, nullptr, expected);
  Raster inPlace = p.base.Clone();
  BlendRaster(inPlace, p.top, 3, BlendMode::Overlay, 0.6, nullptr, inPlace);
  EXPECT_EQ(MaxDifference(inPlace, ToPlane(expected)), 0);
  Raster narrow(p.base.width() - 1, p.base.height(), 3, 16), eight(p.base.width(), p.base.height(), 3, 8);
  EXPECT_THROW(BlendRaster(p.base, narrow, 3, BlendMode::Normal, 1, nullptr, expected), std::invalid_argument);
  EXPECT_THROW(BlendRaster(p.base, eight, 3, BlendMode::Normal, 1, nullptr, expected), std::invalid_argument);
  EXPECT_THROW(BlendRaster(p.base, p.top, 3, BlendMode::Normal, 1, &narrow, expected), std::invalid_argument);
}

// Dissolve shows each pixel of the source whole or not at all, in as many pixels
// as its weight asks, in the same pattern every time and on every instruction set.
TEST(BlendRaster, DissolveShowsWholePixelsInProportion) {
  const int w = 200, h = 60;
  for (int depth : {8, 16}) {
    Raster base(w, h, 3, depth), top(w, h, 4, depth);
    base.Fill(0);
    top.Fill(Raster::MaxValue(depth));
    Raster first;
    for (InstructionSet set : AvailableInstructionSets()) {
      LimitInstructionSet(set);
      Raster out(w, h, 3, depth);
      BlendRaster(base, top, 3, BlendMode::Dissolve, 0.3, nullptr, out);
      int shown = 0, partly = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t v = out.at(x, y, 0);
          shown += v != 0;
          for (int c = 0; c < 3; ++c) partly += out.at(x, y, c) != v || (v != 0 && v != Raster::MaxValue(depth));
        }
      EXPECT_EQ(partly, 0) << "where shown, the source is shown whole";
      EXPECT_NEAR(shown / double(w * h), 0.3, 0.03) << depth;
      if (first.empty())
        first = std::move(out);
      else
        EXPECT_EQ(MaxDifference(out, ToPlane(first)), 0) << "set " << static_cast<int>(set);
    }
    // A transparent source shows nowhere.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) top.set(x, y, 3, 0);
    Raster out(w, h, 3, depth);
    BlendRaster(base, top, 3, BlendMode::Dissolve, 1.0, nullptr, out);
    EXPECT_EQ(MaxDifference(out, ToPlane(base)), 0);
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

// Layer compositing blends with the same arithmetic: a layer with transparency,
// opacity, a mask and a mode over a background, and over a transparent layer.
TEST(Compositing, LayersMatchTheReferenceInEveryMode) {
  for (InstructionSet set : AvailableInstructionSets()) {
    LimitInstructionSet(set);
    for (BlendMode mode : AllModes()) {
      if (mode == BlendMode::Dissolve) continue;
      for (int depth : {8, 16})
        for (bool background : {true, false}) {
          const Pair p = MakePair(depth, 3, !background, true, 21);
          const Raster mask = MakeMask(p.base.width(), 3, depth, 4);
          DocState st;
          st.width = p.base.width();
          st.height = p.base.height();
          st.mode = ColorMode::RGB;
          st.depth = depth;
          Layer below = MakeLayer(st, 1, background ? "Background" : "Layer 0", background);
          below.pixels = MakeShared(p.base.Clone());
          Layer above = MakeLayer(st, 2, "Layer 1", false);
          above.pixels = MakeShared(p.top.Clone());
          above.mask = MakeShared(mask.Clone());
          above.opacity = 63;
          above.blend = mode;
          st.layers = {below, above};
          const Raster out = CompositeImage(st, true);
          ASSERT_EQ(out.channels(), background ? 3 : 4);
          const std::string fault = CheckAgainstReference(p.base, p.top, 3, mode, 0.63, &mask, out);
          ASSERT_TRUE(fault.empty()) << fault << " background " << background << " set " << static_cast<int>(set);
        }
    }
  }
  LimitInstructionSet(InstructionSet::Avx512);
}


// Row lengths around the vector widths (4, 8 and 16 pixels), so that every kernel
// runs its whole vectors and its last partial one, and a row longer than the parts
// pixels of unusual sizes are blended in.
const int kRowLengths[] = {1, 3, 7, 8, 9, 15, 17, 33, 47, 300};

// Fades of every length, every colour count and every mode straight from the
// samples and through floats, against the reference; in place they must give the
// same.
TEST(BlendRaster, RowsOfAnyLengthMatchTheReference) {
  struct Case {
    int cc;
    bool baseAlpha, topAlpha;
    int maskDepth;
  };
  const Case cases[] = {{3, false, false, 0}, {3, false, false, 8}, {3, false, false, 16}, {3, false, true, 0},
                        {1, false, false, 8}, {1, false, false, 0}, {4, false, false, 16}, {4, true, false, 0},
                        {2, false, true, 8},  {2, true, true, 0}};
  for (InstructionSet set : AvailableInstructionSets()) {
    LimitInstructionSet(set);
    for (int w : kRowLengths)
      for (int depth : {8, 16})
        for (const Case& k : cases) {
          const Raster base = RandomRaster(w, 2, k.cc + k.baseAlpha, depth, 31 + w);
          const Raster top = RandomRaster(w, 2, k.cc + k.topAlpha, depth, 57 + w);
          const Raster mask = k.maskDepth ? MakeMask(w, 2, k.maskDepth, 3 + w) : Raster();
          const Raster* m = k.maskDepth ? &mask : nullptr;
          for (BlendMode mode : AllModes()) {
            if (mode == BlendMode::Dissolve) continue;
            Raster out(w, 2, base.channels(), depth);
            BlendRaster(base, top, k.cc, mode, 0.71, m, out);
            const std::string fault = CheckAgainstReference(base, top, k.cc, mode, 0.71, m, out);
            ASSERT_TRUE(fault.empty()) << fault << " width " << w << " colours " << k.cc << " mask "
                                       << k.maskDepth << " set " << static_cast<int>(set);
            Raster inPlace = base.Clone();
            BlendRaster(inPlace, top, k.cc, mode, 0.71, m, inPlace);
            ASSERT_EQ(MaxDifference(inPlace, ToPlane(out)), 0)
                << BlendModeInfo(mode).title << " in place, width " << w << " colours " << k.cc;
          }
        }
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

// Layers with transparency of every length, RGB and grey, over a background and
// over a transparent layer, kept transparent and flattened: their samples are
// split into colours and transparency a vector at a time.
TEST(Compositing, TransparentLayersOfAnyLengthMatchTheReference) {
  for (InstructionSet set : AvailableInstructionSets()) {
    LimitInstructionSet(set);
    for (int w : kRowLengths)
      for (int depth : {8, 16})
        for (int cc : {3, 1})
          for (bool background : {true, false}) {
            const Raster base = RandomRaster(w, 3, cc + !background, depth, 11 + w);
            Raster top = RandomRaster(w, 3, cc + 1, depth, 12 + w);
            const uint32_t f = Raster::MaxValue(depth);
            for (int x = 0; x < w; ++x) top.set(x, 0, cc, (x % 3) * f / 2);  // none, half and whole
            const Raster mask = MakeMask(w, 3, depth, 13 + w);
            for (BlendMode mode : AllModes()) {
              if (mode == BlendMode::Dissolve) continue;
              DocState st;
              st.width = w;
              st.height = 3;
              st.mode = cc == 3 ? ColorMode::RGB : ColorMode::Grayscale;
              st.depth = depth;
              Layer below = MakeLayer(st, 1, background ? "Background" : "Layer 0", background);
              below.pixels = MakeShared(base.Clone());
              Layer above = MakeLayer(st, 2, "Layer 1", false);
              above.pixels = MakeShared(top.Clone());
              above.mask = MakeShared(mask.Clone());
              above.opacity = 80;
              above.blend = mode;
              st.layers = {below, above};
              const Raster out = CompositeImage(st, true);
              ASSERT_EQ(out.channels(), cc + !background);
              const std::string fault = CheckAgainstReference(base, top, cc, mode, 0.8, &mask, out);
              ASSERT_TRUE(fault.empty()) << fault << " width " << w << " colours " << cc << " background "
                                         << background << " set " << static_cast<int>(set);
              if (background) continue;
              // Flattened, what stays transparent shows white.
              const Raster flat = CompositeImage(st, false);
              ASSERT_EQ(flat.channels(), cc);
              for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x) {
                  double b[4], s[4], o[4], ao;
                  for (int c = 0; c < cc; ++c) b[c] = base.at(x, y, c) / double(f), s[c] = top.at(x, y, c) / double(f);
                  const double wt = top.at(x, y, cc) / double(f) * 0.8 * mask.at(x, y, 0) / double(f);
                  BlendOver(mode, b, base.at(x, y, cc) / double(f), s, wt, cc, o, ao);
                  for (int c = 0; c < cc; ++c) {
                    const double v = (o[c] * ao + 1 - ao) * f;
                    ASSERT_TRUE(IsNearest(flat.at(x, y, c), v, Tolerance(depth, mode), f))
                        << BlendModeInfo(mode).title << " flattened pixel (" << x << ", " << y << ") channel " << c
                        << ": got " << flat.at(x, y, c) << ", exact " << v << " width " << w << " set "
                        << static_cast<int>(set);
                  }
                }
            }
          }
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

// Dissolve's threshold of a pixel, as saved documents and goldens have it: a hash
// of the position scaled to 0..1.
uint32_t DissolveHash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h >> 8;
}
float DissolveThreshold(int x, int y) { return static_cast<float>(DissolveHash(x, y)) / 16777216.0f; }

// The pattern is pinned: a pixel shows exactly where its weight is above its
// threshold, whatever the span's start and length and the instruction set.
TEST(Dissolve, ShowsExactlyWhereTheWeightBeatsThePixelsThreshold) {
  struct Pinned {
    int x, y;
    uint32_t hash;
  };
  const Pinned pinned[] = {{0, 0, 0u},           {1, 0, 2121476u},        {2, 3, 13673112u},
                           {17, 5, 5567139u},    {1000, 2000, 14703497u}, {5999, 3999, 12193125u}};
  for (const Pinned& p : pinned) ASSERT_EQ(DissolveHash(p.x, p.y), p.hash) << p.x << ", " << p.y;

  const float full = 255;
  for (InstructionSet set : AvailableInstructionSets()) {
    LimitInstructionSet(set);
    for (int n : {1, 5, 16, 17, 37})
      for (int x0 : {0, 1, 3, 17, 4093})
        for (int y : {0, 7, 3999}) {
          // Weights right at the threshold (hidden), just above it (shown), and
          // the middle of the range.
          std::vector<float> dc(3 * n, 0.f), da(n, 1.f), sc(3 * n, full), sa(n);
          for (int i = 0; i < n; ++i) {
            const float t = DissolveThreshold(x0 + i, y);
            sa[i] = i % 3 == 0 ? t : i % 3 == 1 ? std::nextafter(t, 2.f) : 0.5f;
          }
          CompositeSpan(BlendMode::Dissolve, full, dc.data(), da.data(), sc.data(), sa.data(), n, 3, x0, y);
          for (int i = 0; i < n; ++i) {
            const bool shown = sa[i] > DissolveThreshold(x0 + i, y);
            for (int c = 0; c < 3; ++c)
              ASSERT_EQ(dc[3 * i + c], shown ? full : 0.f)
                  << "pixel " << x0 + i << ", " << y << " weight " << sa[i] << " span " << n << " set "
                  << static_cast<int>(set);
          }
        }
    // A fade in dissolve shows the same pattern, row by row from x 0.
    for (int w : kRowLengths)
      for (int depth : {8, 16}) {
        const uint32_t f = Raster::MaxValue(depth);
        Raster base(w, 5, 3, depth), top(w, 5, 3, depth), out(w, 5, 3, depth);
        base.Fill(0);
        top.Fill(f);
        BlendRaster(base, top, 3, BlendMode::Dissolve, 0.5, nullptr, out);
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
              ASSERT_EQ(out.at(x, y, c), 0.5f > DissolveThreshold(x, y) ? f : 0u)
                  << "pixel " << x << ", " << y << " width " << w << " set " << static_cast<int>(set);
      }
  }
  LimitInstructionSet(InstructionSet::Avx512);
}

}  // namespace
}  // namespace tessela::test
