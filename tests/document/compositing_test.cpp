// Compositing of the layer stack: each blend mode against its textbook formula,
// opacity, layer masks, transparency, in 8 and 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/document.h"

namespace tessela::hostapp {
namespace {

// Compares composited pixels with values worked out in floating point. Several tests get a
// one-pixel document from TwoLayers, pass it to CompositeImage and check the raster that comes
// back, some of them changing the mask, visibility or blend mode between calls. Colours are
// written as fractions and Scale turns them into raster units, 255 for 8 bits and 32768 for 16.
// The last two tests leave the layer stack aside and call BlendRaster and the blend mode lookups
// directly.
double Scale(int depth) { return Raster::MaxValue(depth); }

// A one-pixel document: an opaque background of colour b and one layer of colour s.
DocState TwoLayers(int depth, ColorMode mode, const double* b, const double* s, double layerAlpha,
                   BlendMode blend, double opacity) {
  DocState st;
  st.width = st.height = 1;
  st.mode = mode;
  st.depth = depth;
  // The colour channel count is also the index of the transparency channel that follows the
  // colours: 1 for grey, 3 for RGB.
  const int cc = ColorChannelCount(mode);
  Layer bg = MakeLayer(st, 1, "Background", true);
  Layer top = MakeLayer(st, 2, "Layer 1", false);
  for (int c = 0; c < cc; ++c) {
    bg.pixels->set(0, 0, c, static_cast<uint32_t>(std::lround(b[c] * Scale(depth))));
    top.pixels->set(0, 0, c, static_cast<uint32_t>(std::lround(s[c] * Scale(depth))));
  }
  // Only the top layer gets a transparency value; the background is made as an opaque one and has
  // no such channel to write.
  top.pixels->set(0, 0, cc, static_cast<uint32_t>(std::lround(layerAlpha * Scale(depth))));
  top.blend = blend;
  // Layer opacity is a percentage from 0 to 100, unlike the fraction BlendRaster takes.
  top.opacity = opacity;
  st.layers = {bg, top};
  return st;
}

// Formulas take and return fractions, so one table serves both depths.
struct ModeCase {
  BlendMode mode;
  std::function<double(double b, double s)> formula;
};

// Doubled multiply up to s = 0.5, doubled screen above it. Overlay is the same function with the
// arguments swapped, so the backdrop picks the branch: for b = 0.2 and s = 0.8 hard light gives 1
// - 2 * 0.8 * 0.2 = 0.68, overlay 2 * 0.8 * 0.2 = 0.32.
double Hard(double b, double s) { return s <= 0.5 ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s); }

// Dodge and burn test s first because their divisors reach zero at s = 1 and s = 0. The sums and
// differences are clamped since they can leave the range: linear burn of 0.2 and 0.3 would be
// -0.5.
const ModeCase kSeparable[] = {
    {BlendMode::Normal, [](double, double s) { return s; }},
    {BlendMode::Multiply, [](double b, double s) { return b * s; }},
    {BlendMode::Screen, [](double b, double s) { return b + s - b * s; }},
    {BlendMode::Overlay, [](double b, double s) { return Hard(s, b); }},
    {BlendMode::HardLight, Hard},
    {BlendMode::SoftLight,
     [](double b, double s) { return s <= 0.5 ? 2 * b * s + b * b * (1 - 2 * s) : 2 * b * (1 - s) + std::sqrt(b) * (2 * s - 1); }},
    {BlendMode::Darken, [](double b, double s) { return std::min(b, s); }},
    {BlendMode::Lighten, [](double b, double s) { return std::max(b, s); }},
    {BlendMode::Difference, [](double b, double s) { return std::fabs(b - s); }},
    {BlendMode::Exclusion, [](double b, double s) { return b + s - 2 * b * s; }},
    {BlendMode::ColorDodge, [](double b, double s) { return s >= 1 ? 1 : std::min(1.0, b / (1 - s)); }},
    {BlendMode::ColorBurn, [](double b, double s) { return s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s); }},
    {BlendMode::LinearDodge, [](double b, double s) { return std::min(1.0, b + s); }},
    {BlendMode::LinearBurn, [](double b, double s) { return std::max(0.0, b + s - 1); }},
    {BlendMode::LinearLight, [](double b, double s) { return std::clamp(b + 2 * s - 1, 0.0, 1.0); }},
    {BlendMode::PinLight, [](double b, double s) { return s <= 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * s - 1); }},
    {BlendMode::Subtract, [](double b, double s) { return std::max(0.0, b - s); }},
};

TEST(Compositing, SeparableModesFollowTheirFormulas) {
  // The sources lie on both sides of 0.5 and on it, so both branches of the split formulas run;
  // 0.7 with 0.9 also drives linear dodge into its upper clamp.
  const double pairs[][2] = {{0.2, 0.3}, {0.2, 0.8}, {0.7, 0.3}, {0.7, 0.9}, {0.5, 0.5}, {1.0, 0.25}};
  for (int depth : {8, 16})
    for (const auto& mc : kSeparable)
      for (const auto& p : pairs) {
        double b[1] = {p[0]}, s[1] = {p[1]};
        DocState st = TwoLayers(depth, ColorMode::Grayscale, b, s, 1.0, mc.mode, 100);
        Raster out = CompositeImage(st);
        ASSERT_EQ(out.channels(), 1);  // an opaque background: no transparency
        // The inputs were rounded to the raster's scale; compute from those.
        double bq = std::lround(b[0] * Scale(depth)) / Scale(depth), sq = std::lround(s[0] * Scale(depth)) / Scale(depth);
        double expected = mc.formula(bq, sq) * Scale(depth);
        // Correct rounding alone is off by up to 0.5, hence 0.6 at 8 bits; 16 bits are allowed one
        // more unit of 32768.
        EXPECT_NEAR(out.at(0, 0, 0), expected, 0.6 + (depth == 16 ? 1.0 : 0.0))
            << BlendModeInfo(mc.mode).title << " depth " << depth << " b " << p[0] << " s " << p[1];
      }
}

TEST(Compositing, OpacityAndTransparencyWeighTheBlend) {
  for (int depth : {8, 16}) {
    double b[1] = {0.8}, s[1] = {0.4};
    for (double opacity : {100.0, 50.0, 0.0})
      for (double alpha : {1.0, 0.5, 0.0}) {
        DocState st = TwoLayers(depth, ColorMode::Grayscale, b, s, alpha, BlendMode::Multiply, opacity);
        Raster out = CompositeImage(st);
        double bq = std::lround(0.8 * Scale(depth)) / Scale(depth), sq = std::lround(0.4 * Scale(depth)) / Scale(depth);
        double aq = std::lround(alpha * Scale(depth)) / Scale(depth);
        // Layer transparency and opacity multiply into one weight. At 8 bits, alpha 0.5 is stored
        // as 128, so with opacity 50 the weight is 128 / 255 * 0.5 = 0.251 and the result (0.251 *
        // 0.32 + 0.749 * 0.8) * 255, about 173. A weight of 0 must leave the backdrop's 204.
        double w = aq * opacity / 100.0;
        double expected = (w * bq * sq + (1 - w) * bq) * Scale(depth);
        EXPECT_NEAR(out.at(0, 0, 0), expected, 1.0) << "opacity " << opacity << " alpha " << alpha;
      }
  }
}

TEST(Compositing, LayerMaskHidesAndDisabledMaskDoesNot) {
  double b[3] = {0.1, 0.2, 0.3}, s[3] = {0.9, 0.8, 0.7};
  DocState st = TwoLayers(8, ColorMode::RGB, b, s, 1.0, BlendMode::Normal, 100);
  Raster mask(1, 1, 1, 8);
  mask.Fill(0);
  st.layers[1].mask = MakeShared(std::move(mask));
  Raster hidden = CompositeImage(st);
  // 0.1 * 255 = 25.5 is stored as 26, and the layer's 0.9 as 230.
  EXPECT_EQ(hidden.at(0, 0, 0), 26u);  // the background shows
  st.layers[1].mask->Fill(128);
  Raster half = CompositeImage(st);
  EXPECT_NEAR(half.at(0, 0, 0), 26 + (230 - 26) * 128.0 / 255.0, 1.0);
  // The mask goes back to hiding everything, so the 230 below can only come from the mask being
  // switched off.
  st.layers[1].mask->Fill(0);
  st.layers[1].maskEnabled = false;
  EXPECT_EQ(CompositeImage(st).at(0, 0, 0), 230u);
  // The mask is still disabled here, which leaves visibility as the one reason for the background
  // to show.
  st.layers[1].visible = false;
  EXPECT_EQ(CompositeImage(st).at(0, 0, 0), 26u);
}

TEST(Compositing, LuminosityAndColorKeepTheirComponents) {
  double b[3] = {0.2, 0.4, 0.6}, s[3] = {0.5, 0.5, 0.5};
  DocState st = TwoLayers(16, ColorMode::RGB, b, s, 1.0, BlendMode::Luminosity, 100);
  Raster out = CompositeImage(st);
  // The backdrop's colour lifted to the source's luminosity (no clipping here).
  const double lumB = 0.3 * 0.2 + 0.59 * 0.4 + 0.11 * 0.6, d = 0.5 - lumB;
  // The backdrop's luminosity is 0.362, so d is 0.138 and the channels become 0.338, 0.538 and
  // 0.738. Other colours could leave the range from 0 to 1, and this plain shift would then no
  // longer be the expected result.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.at(0, 0, c) / 32768.0, b[c] + d, 2e-4) << c;
  // Colour: the source's hue and saturation, the backdrop's luminosity.
  st.layers[1].blend = BlendMode::Color;
  out = CompositeImage(st);
  // A grey source has no saturation, so all three channels fall together on the backdrop's
  // luminosity, 0.362.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.at(0, 0, c) / 32768.0, lumB, 2e-4) << c;
}

TEST(Compositing, TransparentDocumentKeepsItsTransparency) {
  DocState st;
  st.width = 2, st.height = 1, st.depth = 8, st.mode = ColorMode::RGB;
  Layer a = MakeLayer(st, 1, "A", false);
  Layer b = MakeLayer(st, 2, "B", false);
  // A: red at half transparency on the left pixel; B: blue, opaque, on the right one.
  a.pixels->set(0, 0, 0, 255), a.pixels->set(0, 0, 3, 128);
  // The pixels left unwritten, A's right and B's left, must count as fully transparent for the
  // values below to hold.
  b.pixels->set(1, 0, 2, 255), b.pixels->set(1, 0, 3, 255);
  st.layers = {a, b};
  Raster out = CompositeImage(st, true);
  ASSERT_EQ(out.channels(), 4);
  // Colour is not multiplied by transparency: red stays 255 although its alpha is 128.
  EXPECT_EQ(out.at(0, 0, 0), 255u);
  EXPECT_EQ(out.at(0, 0, 3), 128u);
  EXPECT_EQ(out.at(1, 0, 2), 255u);
  EXPECT_EQ(out.at(1, 0, 3), 255u);
  // Without transparency what shows through is white.
  Raster flat = CompositeImage(st, false);
  ASSERT_EQ(flat.channels(), 3);
  EXPECT_EQ(flat.at(0, 0, 0), 255u);
  // White shows through with weight 1 - 128 / 255, which gives green 127; red is full in both the
  // layer and the white.
  EXPECT_NEAR(flat.at(0, 0, 1), 127, 1);
}

TEST(Compositing, BlendRasterFadesWithModeAndMask) {
  // What a fade does: the filtered pixels over the earlier ones.
  Raster before(2, 1, 3, 16), after(2, 1, 3, 16), mask(2, 1, 1, 16);
  before.Fill(16384);
  after.Fill(8192);
  mask.set(0, 0, 0, 32768), mask.set(1, 0, 0, 0);
  // Blending goes into a copy, so before keeps its pixels as the backdrop.
  Raster out = before.Clone();
  BlendRaster(before, after, 3, BlendMode::Screen, 0.5, &mask, out);
  const double b = 0.5, s = 0.25, screen = b + s - b * s;
  // Screen of 0.5 and 0.25 is 0.625; half of it over the backdrop gives 0.5625, or 18432 in raster
  // units.
  EXPECT_NEAR(out.at(0, 0, 0) / 32768.0, 0.5 * screen + 0.5 * b, 1e-4);
  EXPECT_EQ(out.at(1, 0, 0), 16384u);  // masked out
  // One pixel wider than before: rasters of different sizes are refused with an exception.
  Raster wrong(3, 1, 3, 16);
  EXPECT_THROW(BlendRaster(before, wrong, 3, BlendMode::Normal, 1.0, nullptr, out), std::invalid_argument);
}

TEST(BlendModes, CodesAndStringIDsNameEveryMode) {
  BlendMode m;
  EXPECT_TRUE(BlendModeFromCode(0x4D6C7470, m));  // 'Mltp'
  EXPECT_EQ(m, BlendMode::Multiply);
  EXPECT_TRUE(BlendModeFromStringID("linearLight", m));
  EXPECT_EQ(m, BlendMode::LinearLight);
  // An unknown name or code is reported by the return value, not by an exception.
  EXPECT_FALSE(BlendModeFromStringID("noSuchMode", m));
  EXPECT_FALSE(BlendModeFromCode(0, m));
}

}  // namespace
}  // namespace tessela::hostapp
