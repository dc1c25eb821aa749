// The filter and adjustment commands played through the host on real documents:
// what they change, what they keep, their history, fade, and bad descriptors.
#include <gtest/gtest.h>

#include "reference.h"
#include "tessela/hostapp/blend.h"
#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/pixel_ops.h"

namespace tessela::test {
namespace {

using namespace hostapp;

// The parameter is an array of five characters, four plus the terminator, so a key of the wrong
// length does not compile. Shorter keys must be padded with spaces, as in "Rds ".
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

Value Px(double v) { return Value::UnitFloat(C("#Pxl"), v); }
Value Percent(double v) { return Value::UnitFloat(C("#Prc"), v); }

// GoogleTest builds a new fixture for each test, so each starts with its own host. Within one test
// the documents pile up in that host, and commands are expected to act on the one opened last.
class CommandsTest : public ::testing::Test {
 protected:
  // An empty log function keeps the host's messages, including those of the refusals provoked on
  // purpose, out of the test output.
  void SetUp() override { host_.log = [](const std::string&) {}; }

  // A document of one layer (a background, or a layer with transparency).
  Document& Open(int depth, bool transparency, ColorMode mode = ColorMode::RGB, int w = 31, int h = 21) {
    DocState st;
    st.width = w;
    st.height = h;
    st.mode = mode;
    st.depth = depth;
    Layer layer = MakeLayer(st, 1, transparency ? "Layer 1" : "Background", !transparency);
    // Random pixels replace those MakeLayer supplied. Transparency, when present, is one extra
    // channel after the colours: index 3 in RGB, index 1 in grayscale.
    layer.pixels = MakeShared(RandomRaster(w, h, st.colorChannels() + (transparency ? 1 : 0), depth, 17));
    st.layers.push_back(layer);
    // The host owns the document; callers get a reference to it and never delete it. Its history
    // begins with the state named "Open".
    return host_.documents().Add(std::make_unique<Document>(host_.documents().NewDocumentId(), st, "Open"));
  }

  void Select(Document& doc, const Raster& selection) {
    // The state is copied, edited and committed, so selecting adds a history state of its own.
    // Tests that count states must therefore read the count after calling this.
    DocState st = doc.state();
    st.selection = MakeShared(selection.Clone());
    doc.Commit(st, "Select");
  }

  // Runs a command without dialogs on whatever document the host targets; no document is passed.
  // Failures come back as a code, and the text for them is read from the "Msge" key of the result
  // when the caller asks for it.
  SPErr Play(TypeID event, const Descriptor& args, std::string* message = nullptr) {
    Descriptor result;
    SPErr code = host_.Play(event, &args, kDialogSilent, result);
    if (message) result.GetString(C("Msge"), *message);
    return code;
  }

  // The reference does not share ownership of the raster. Call this after the command under test,
  // and hold a SharedRaster for pixels that must outlive a later command.
  static const Raster& LayerOf(const Document& doc) { return *doc.state().layers[0].pixels; }

  Host host_;
};

// Elements of an initializer_list are const and cannot be moved out, so each value is cloned into
// the descriptor.
Descriptor Args(std::initializer_list<std::pair<TypeID, Value>> items) {
  Descriptor d;
  for (const auto& [k, v] : items) d.Put(k, v.Clone());
  return d;
}

// Each filter command gives what its operation gives on the layer, inside the
// selection, keeping transparency, as one history state the fade can blend with.
TEST_F(CommandsTest, FiltersChangeTheTargetAsOneHistoryState) {
  // Pairs a command's descriptor with a direct call of the pixel operation behind it. The numbers
  // in both must agree, since the test compares the two results exactly.
  struct Case {
    TypeID event;
    const char* name;
    Descriptor args;
    std::function<void(const Raster&, Raster&, const PixelScope&)> expected;
  };
  // A 5 by 5 kernel with 20 at the centre (index 12) and -5 above, left, right and below it, at
  // indices 7, 11, 13 and 17. The weights sum to 20 - 4 * 5 = 0.
  List matrix;
  for (int w : {0, 0, 0, 0, 0, 0, 0, -5, 0, 0, 0, -5, 20, -5, 0, 0, 0, -5, 0, 0, 0, 0, 0, 0, 0})
    matrix.Append(Value::Integer(w));
  CustomKernel edge;
  // The direct call's weights are read back from the list sent to the command, so the two kernels
  // cannot drift apart.
  for (int i = 0; i < 25; ++i) edge.weights[i] = matrix.At(i).integer;
  edge.scale = 1;
  edge.offset = 1;
  const Case cases[] = {
      {C("GsnB"), "Gaussian Blur", Args({{C("Rds "), Px(2.5)}}),
       [](const Raster& s, Raster& d, const PixelScope& sc) { GaussianBlur(s, d, 2.5, sc); }},
      {C("HghP"), "High Pass", Args({{C("Rds "), Px(4)}}),
       [](const Raster& s, Raster& d, const PixelScope& sc) { HighPass(s, d, 4, sc); }},
      {C("UnsM"), "Unsharp Mask", Args({{C("Amnt"), Percent(120)}, {C("Rds "), Px(1.2)}, {C("Thsh"), Value::Integer(3)}}),
       [](const Raster& s, Raster& d, const PixelScope& sc) { UnsharpMask(s, d, 120, 1.2, 3, sc); }},
      {C("Cstm"), "Custom", Args({{C("Mtrx"), Value::ListOf(matrix)}, {C("Scl "), Value::Integer(1)}, {C("Ofst"), Value::Integer(1)}}),
       [edge](const Raster& s, Raster& d, const PixelScope& sc) { CustomFilter(s, d, edge, sc); }},
      {C("Dstt"), "Desaturate", Descriptor{},
       [](const Raster& s, Raster& d, const PixelScope& sc) { Desaturate(s, d, sc); }},
  };
  // The selection stays 8 bits deep even for the 16-bit documents, so the mixed-depth combination
  // is covered too.
  const Raster selection = SoftSelection(31, 21, 8);
  for (const Case& c : cases)
    for (int depth : {8, 16})
      for (bool transparency : {false, true})
        for (bool selected : {false, true}) {
          // A fresh document for each combination, so no earlier filter is left in its history or
          // available to fade.
          Document& doc = Open(depth, transparency);
          if (selected) Select(doc, selection);
          // Holding the shared raster keeps the pixels from before the command for the direct call
          // and for the identity check below.
          const SharedRaster before = doc.state().layers[0].pixels;
          const size_t states = doc.history().size();
          ASSERT_EQ(Play(c.event, c.args), kNoErr) << c.name;
          // The scope given to the direct operation mirrors what the command has to work out from
          // the document: whether the layer has transparency, and its selection if there is one.
          PixelScope scope;
          scope.transparency = transparency;
          scope.selection = selected ? &selection : nullptr;
          Raster expected;
          c.expected(*before, expected, scope);
          EXPECT_EQ(MaxDifference(LayerOf(doc), ToPlane(expected)), 0)
              << c.name << " depth " << depth << " transparency " << transparency << " selection " << selected;
          ASSERT_EQ(doc.history().size(), states + 1);
          EXPECT_EQ(doc.history().back().name, c.name);
          ASSERT_NE(doc.BeforeLastFilter(), nullptr);
          // The fade's starting point must be the very raster the layer held before the filter,
          // not an equal copy.
          EXPECT_EQ(doc.BeforeLastFilter()->layers[0].pixels, before);
        }
}

// Invert is used because its result is known for every sample, 255 - v, so a change in an
// untargeted channel cannot be mistaken for rounding.
TEST_F(CommandsTest, ChannelsOutsideTheTargetedComponentsStay) {
  Document& doc = Open(8, false);
  DocState st = doc.state();
  // The components are a bit mask by channel index: bit 1 alone selects channel 1 and leaves 0 and
  // 2 untargeted.
  st.components = 1u << 1;  // green only
  doc.Commit(st, "Target green");
  const SharedRaster before = st.layers[0].pixels;
  ASSERT_EQ(Play(C("Invr"), Descriptor{}), kNoErr);
  const Raster& after = LayerOf(doc);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 31; ++x) {
      ASSERT_EQ(after.at(x, y, 0), before->at(x, y, 0));
      ASSERT_EQ(after.at(x, y, 1), 255 - before->at(x, y, 1));
      ASSERT_EQ(after.at(x, y, 2), before->at(x, y, 2));
    }
}

// Compares the fade with the plain average of the layer before and after the blur, for each sample
// at both depths.
TEST_F(CommandsTest, FadeAtHalfLandsHalfwayBetweenTheStates) {
  for (int depth : {8, 16}) {
    Document& doc = Open(depth, false);
    const SharedRaster before = doc.state().layers[0].pixels;
    ASSERT_EQ(Play(C("GsnB"), Args({{C("Rds "), Px(3)}})), kNoErr);
    // Must be taken between the two commands, as the fade replaces the layer's pixels.
    const SharedRaster filtered = doc.state().layers[0].pixels;
    ASSERT_EQ(Play(C("Fade"), Args({{C("Opct"), Percent(50)}})), kNoErr);
    const Raster& faded = LayerOf(doc);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 31; ++x)
        for (int c = 0; c < 3; ++c) {
          double mid = (double(before->at(x, y, c)) + filtered->at(x, y, c)) / 2;
          // Half a level allows for rounding either way: between 100 and 103 the middle is 101.5,
          // and both 101 and 102 pass. The tiny extra term absorbs floating-point error.
          ASSERT_LE(std::abs(faded.at(x, y, c) - mid), 0.5 + 1e-9) << depth;
        }
    EXPECT_EQ(doc.history().back().name, "Fade Gaussian Blur");
    // The fade is no filter of its own: there is nothing left to fade.
    std::string message;
    EXPECT_EQ(Play(C("Fade"), Args({{C("Opct"), Percent(50)}}), &message), kNotAvailableErr);
    EXPECT_NE(message.find("Fade"), std::string::npos);
  }
}

// The state before the filter is the backdrop and the filtered one the source. Overlay is not
// symmetric, so swapping them would fail here, which the even mix at 50 percent cannot detect.
TEST_F(CommandsTest, FadeWithABlendMode) {
  Document& doc = Open(8, false);
  const SharedRaster before = doc.state().layers[0].pixels;
  ASSERT_EQ(Play(C("HghP"), Args({{C("Rds "), Px(2)}})), kNoErr);
  const SharedRaster filtered = doc.state().layers[0].pixels;
  Descriptor args = Args({{C("Opct"), Percent(100)}, {C("Md  "), Value::Enumerated(C("BlnM"), C("Ovrl"))}});
  ASSERT_EQ(Play(C("Fade"), args), kNoErr);
  const Raster& faded = LayerOf(doc);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 31; ++x)
      for (int c = 0; c < 3; ++c) {
        double b = before->at(x, y, c) / 255.0, s = filtered->at(x, y, c) / 255.0;
        // With s = 0.6, a dark backdrop b = 0.2 gives 2 * 0.2 * 0.6 = 0.24, or 61.2 levels; a
        // light one, b = 0.8, gives 1 - 2 * 0.2 * 0.4 = 0.84, or 214.2 levels.
        double overlay = b <= 0.5 ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
        ASSERT_LE(std::abs(faded.at(x, y, c) - overlay * 255), 1.0);
      }
}

// A fade in a mode other than normal leaves what lay outside the filter's
// selection alone (multiply would otherwise darken it with itself); inside, it is
// the mode's blend of the two states at the opacity.
TEST_F(CommandsTest, FadeStaysInsideTheSelection) {
  for (int depth : {8, 16})
    for (bool transparency : {false, true}) {
      Document& doc = Open(depth, transparency);
      const Raster selection = SoftSelection(31, 21, depth);
      Select(doc, selection);
      const SharedRaster before = doc.state().layers[0].pixels;
      ASSERT_EQ(Play(C("GsnB"), Args({{C("Rds "), Px(2)}})), kNoErr);
      const SharedRaster filtered = doc.state().layers[0].pixels;
      ASSERT_EQ(Play(C("Fade"), Args({{C("Opct"), Percent(70)}, {C("Md  "), Value::Enumerated(C("BlnM"), C("Mltp"))}})),
                kNoErr);
      const Raster& faded = LayerOf(doc);
      const double f = Max(depth);
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 31; ++x) {
          // Any selection value above zero counts as inside, including the partly selected edge.
          const bool inside = selection.at(x, y, 0) > 0;
          const double ab = transparency ? before->at(x, y, 3) / f : 1.0;
          // The source weight is the fade's 70 percent times the filtered opacity. The selection's
          // value is not multiplied in, because the filtered state already holds the filter's
          // result mixed by the selection; weighting again would apply it twice.
          const double w = 0.7 * (transparency ? filtered->at(x, y, 3) / f : 1.0);
          double b[3], s[3], o[3], ao;
          for (int c = 0; c < 3; ++c) b[c] = before->at(x, y, c) / f, s[c] = filtered->at(x, y, c) / f;
          // Computes the expected colour o and opacity ao in the range 0 to 1, which the
          // comparison scales back to levels with f.
          BlendOver(BlendMode::Multiply, b, ab, s, w, 3, o, ao);
          for (int c = 0; c < 3; ++c) {
            // Outside, equality is exact: even a rounding difference would mean the fade had
            // touched the pixel.
            if (!inside) {
              ASSERT_EQ(faded.at(x, y, c), before->at(x, y, c)) << "outside at " << x << ", " << y;
            } else if (ao > 0) {
              ASSERT_NEAR(faded.at(x, y, c), o[c] * f, 0.5 + (depth == 16 ? 0.02 : 0.001)) << x << ", " << y;
            }
          }
        }
    }
}

// Builds one entry of the "Adjs" list: a channel named by an enumerated reference, and its points
// as input (horizontal) and output (vertical). Points are on the 0 to 255 scale for 16-bit
// documents too.
Value Curve(TypeID channel, std::initializer_list<std::pair<double, double>> points) {
  List curve;
  for (const auto& [in, out] : points) {
    Descriptor p;
    p.Put(C("Hrzn"), Value::Float(in));
    p.Put(C("Vrtc"), Value::Float(out));
    curve.Append(Value::Object(C("Pnt "), p));
  }
  Reference ref;
  RefElement e;
  e.form = formEnumerated;
  e.desiredClass = C("Chnl");
  e.enumType = C("Chnl");
  e.enumValue = channel;
  ref.Append(e);
  Descriptor a;
  a.Put(C("Chnl"), Value::Ref(ref));
  a.Put(C("Crv "), Value::ListOf(curve));
  return Value::Object(C("CrvA"), a);
}

// Red passes through its own table and then the composite's; green only through the composite's.
// The order shows: red at 64 becomes 96 and then about 20 + 96 * 215 / 255 = 101, whereas
// composite first would send 64 to about 74 before the red curve.
TEST_F(CommandsTest, CurvesApplyChannelCurvesThenTheComposite) {
  for (int depth : {8, 16}) {
    Document& doc = Open(depth, true);
    const SharedRaster before = doc.state().layers[0].pixels;
    List adjustments;
    adjustments.Append(Curve(C("Rd  "), {{0, 0}, {64, 96}, {255, 255}}));
    adjustments.Append(Curve(C("Cmps"), {{0, 20}, {255, 235}}));
    ASSERT_EQ(Play(C("Crvs"), Args({{C("Adjs"), Value::ListOf(adjustments)}})), kNoErr);
    // The expected tables come from the same points at the document's depth, so the test checks
    // which tables are applied and in what order, not the shape of the curve.
    const ToneTable red = CurveTable({{0, 0}, {64, 96}, {255, 255}}, depth);
    const ToneTable all = CurveTable({{0, 20}, {255, 235}}, depth);
    const Raster& after = LayerOf(doc);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 31; ++x) {
        ASSERT_EQ(after.at(x, y, 0), all[red[before->at(x, y, 0)]]);
        ASSERT_EQ(after.at(x, y, 1), all[before->at(x, y, 1)]);
        ASSERT_EQ(after.at(x, y, 3), before->at(x, y, 3));  // transparency kept
      }
    EXPECT_EQ(doc.history().back().name, "Curves");
  }
}

// Three adjustments in turn: Levels and then Invert on one grayscale document, and Hue/Saturation
// on a second, 16-bit RGB one.
TEST_F(CommandsTest, LevelsHueSaturationAndInvert) {
  Document& doc = Open(8, false, ColorMode::Grayscale);
  const SharedRaster before = doc.state().layers[0].pixels;
  Descriptor level;
  Reference ref;
  RefElement e;
  e.form = formEnumerated;
  e.desiredClass = C("Chnl");
  e.enumType = C("Chnl");
  e.enumValue = C("Cmps");
  ref.Append(e);
  level.Put(C("Chnl"), Value::Ref(ref));
  List in, out;
  // Input 10 to 200 is stretched to output 0 to 255, and gamma 1 keeps the mapping straight.
  in.Append(Value::Integer(10));
  in.Append(Value::Integer(200));
  out.Append(Value::Integer(0));
  out.Append(Value::Integer(255));
  level.Put(C("Inpt"), Value::ListOf(in));
  level.Put(C("Otpt"), Value::ListOf(out));
  level.Put(C("Gmm "), Value::Float(1.0));
  List adjustments;
  adjustments.Append(Value::Object(C("LvlA"), level));
  ASSERT_EQ(Play(C("Lvls"), Args({{C("Adjs"), Value::ListOf(adjustments)}})), kNoErr);
  for (int x = 0; x < 31; ++x) {
    // Inputs at or below 10 give 0 and those at or above 200 give 255. Between them, 105 gives 95
    // / 190 * 255 = 127.5, so 127 and 128 both pass.
    double v = std::clamp((before->at(x, 5, 0) - 10) / 190.0, 0.0, 1.0) * 255;
    ASSERT_LE(std::abs(LayerOf(doc).at(x, 5, 0) - v), 0.5 + 1e-9);
  }
  ASSERT_EQ(Play(C("Invr"), Descriptor{}), kNoErr);
  EXPECT_EQ(doc.history().back().name, "Invert");

  // Opening this document makes it the target of the next command; the grayscale one stays in the
  // host.
  Document& rgb = Open(16, false);
  Descriptor master;
  master.Put(C("H   "), Value::Integer(0));
  // Saturation at -100 removes all colour, so the three channels must come out equal. Which grey
  // they share is not checked.
  master.Put(C("Strt"), Value::Integer(-100));
  master.Put(C("Lght"), Value::Integer(0));
  List hs;
  hs.Append(Value::Object(C("Hst2"), master));
  ASSERT_EQ(Play(C("HStr"), Args({{C("Adjs"), Value::ListOf(hs)}})), kNoErr);
  const Raster& grey = LayerOf(rgb);
  for (int x = 0; x < 31; ++x) {
    ASSERT_EQ(grey.at(x, 3, 0), grey.at(x, 3, 1));
    ASSERT_EQ(grey.at(x, 3, 1), grey.at(x, 3, 2));
  }
}

// Image size and the mode and depth conversions give what the definitions of their
// operations give, on layers with and without transparency, whatever is selected.
TEST_F(CommandsTest, ImageSizeAndConversionsFollowTheirDefinitions) {
  struct Case {
    const char* name;
    TypeID event;
    ColorMode mode;
    // A function of the depth, because the depth conversion asks for whichever depth the document
    // does not have.
    std::function<Descriptor(int depth)> args;
    // The layer expected from the one before; `rounded`: unrounded values, compared
    // within half a level (plus float error), else exact.
    std::function<Plane(const Raster& before, bool transparency)> expected;
    bool rounded;
  };
  const Case cases[] = {
      {"bicubic reduction", C("ImgS"), ColorMode::RGB,
       [](int) {
         return Args({{C("Wdth"), Px(12)}, {C("Hght"), Px(8)}, {C("Intr"), Value::Enumerated(C("Intp"), C("Bcbc"))}});
       },
       [](const Raster& b, bool t) {
         Plane p = CubicReduction(ToPlane(b), 12, 8, Max(b.depth()), t);
         // The cubic's negative lobes can overshoot the range, which a raster cannot store, so the
         // expected values are limited before comparing.
         for (double& v : p.v) v = std::clamp(v, 0.0, Max(b.depth()));
         return p;
       },
       true},
      {"grayscale", C("CnvM"), ColorMode::RGB, [](int) { return Args({{C("T   "), Value::Class(C("Grys"))}}); },
       [](const Raster& b, bool t) {
         Plane p{b.width(), b.height(), t ? 2 : 1, {}};
         p.v.resize(static_cast<size_t>(p.width) * p.height * p.channels);
         for (int y = 0; y < b.height(); ++y)
           for (int x = 0; x < b.width(); ++x) {
             p.at(x, y, 0) = Luma(b.at(x, y, 0), b.at(x, y, 1), b.at(x, y, 2));
             if (t) p.at(x, y, 1) = b.at(x, y, 3);
           }
         return p;
       },
       false},
      {"RGB from grayscale", C("CnvM"), ColorMode::Grayscale,
       [](int) { return Args({{C("T   "), Value::Class(C("RGBM"))}}); },
       [](const Raster& b, bool t) {
         Plane p{b.width(), b.height(), t ? 4 : 3, {}};
         p.v.resize(static_cast<size_t>(p.width) * p.height * p.channels);
         for (int y = 0; y < b.height(); ++y)
           for (int x = 0; x < b.width(); ++x)
             for (int c = 0; c < p.channels; ++c) p.at(x, y, c) = b.at(x, y, c < 3 ? 0 : 1);
         return p;
       },
       false},
      {"the other depth", C("CnvM"), ColorMode::RGB,
       [](int depth) { return Args({{C("Dpth"), Value::Integer(depth == 8 ? 16 : 8)}}); },
       [](const Raster& b, bool) {
         Plane p = ToPlane(b);
         for (double& v : p.v)
           v = b.depth() == 8 ? std::floor(v * 32768 / 255 + 0.5) : std::floor(v * 255 / 32768 + 0.5);
         return p;
       },
       false},
  };
  for (const Case& c : cases)
    for (int depth : {8, 16})
      for (bool transparency : {false, true})
        for (bool selected : {false, true}) {
          Document& doc = Open(depth, transparency, c.mode);
          // The expected functions take no selection, so these runs show that one does not limit
          // the operation: the whole layer is converted.
          if (selected) Select(doc, SoftSelection(31, 21, 8));
          const SharedRaster before = doc.state().layers[0].pixels;
          ASSERT_EQ(Play(c.event, c.args(depth)), kNoErr) << c.name;
          const Plane expected = c.expected(*before, transparency);
          const Raster& after = LayerOf(doc);
          // Size and channel count are asserted first, so the sample comparison below runs only on
          // matching shapes.
          ASSERT_EQ(after.width(), expected.width) << c.name;
          ASSERT_EQ(after.height(), expected.height) << c.name;
          ASSERT_EQ(after.channels(), expected.channels) << c.name;
          // For the bicubic case this is about 0.5008 levels at 8 bits and 0.598 at 16 bits; the
          // other cases must match exactly.
          const double tolerance = c.rounded ? 0.5 + 3e-6 * Max(depth) : 0;
          EXPECT_LE(MaxDifference(after, expected), tolerance)
              << c.name << " depth " << depth << " transparency " << transparency << " selection " << selected;
        }
}

// Bad descriptors fail with a code and a message naming the command and the key,
// and leave the document as it was.
TEST_F(CommandsTest, BadDescriptorsAreRefusedWithAMessage) {
  Document& doc = Open(8, false);
  List shortMatrix;
  // One entry short of the 25 a kernel needs.
  for (int i = 0; i < 24; ++i) shortMatrix.Append(Value::Integer(1));
  List badCurve;
  // The input 300 lies beyond the 0 to 255 scale of curve points.
  badCurve.Append(Curve(C("Rd  "), {{0, 0}, {300, 10}}));
  struct Case {
    TypeID event;
    Descriptor args;
    SPErr code;
    const char* mentions;
  };
  // Where the matrix is short and the scale is zero as well, the message is expected to name the
  // scale. The fade comes last and depends on the refusals before it: had one of those filters
  // run, there would be something to fade.
  const Case cases[] = {
      {C("GsnB"), Descriptor{}, kNoSuchKey, "Rds"},
      {C("GsnB"), Args({{C("Rds "), Px(300)}}), kParamErr, "Rds"},
      {C("GsnB"), Args({{C("Rds "), Value::String("wide")}}), kWrongType, "Rds"},
      {C("UnsM"), Args({{C("Amnt"), Percent(50)}, {C("Rds "), Px(1)}, {C("Thsh"), Value::Integer(300)}}), kParamErr, "Thsh"},
      {C("Cstm"), Args({{C("Mtrx"), Value::ListOf(shortMatrix)}}), kParamErr, "Mtrx"},
      {C("Cstm"), Args({{C("Mtrx"), Value::ListOf(shortMatrix)}, {C("Scl "), Value::Integer(0)}}), kParamErr, "Scl"},
      {C("Crvs"), Args({{C("Adjs"), Value::ListOf(badCurve)}}), kParamErr, "0..255"},
      {C("Fade"), Args({{C("Opct"), Percent(50)}}), kNotAvailableErr, "no filter"},
  };
  // All cases share one document, so an unchanged number of history states after each shows that
  // the refused command committed nothing.
  for (const Case& c : cases) {
    const size_t states = doc.history().size();
    std::string message;
    EXPECT_EQ(Play(c.event, c.args, &message), c.code) << FourCCText(c.event);
    EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    EXPECT_EQ(doc.history().size(), states);
  }
}

// A radius given in points is a distance in pixels at the document's resolution,
// and the command's range holds for it in pixels.
TEST_F(CommandsTest, RadiiInPointsAreCheckedInPixelsAtTheResolution) {
  Document& doc = Open(8, false);
  DocState st = doc.state();
  // A point is 1/72 inch, so at 300 pixels per inch a radius of 100 points is 100 * 300 / 72 =
  // 416.667 pixels.
  st.resolution = 300;
  doc.Commit(st, "Resolution");
  const auto points = [](double v) { return Value::UnitFloat(C("#Rlt"), v); };
  struct Case {
    const char* what;
    TypeID event;
    Descriptor args;
    SPErr code;
    const char* mentions;  // in the message when refused
  };
  // The limits apply after conversion: 0.05 points is below 0.1 as a plain number, yet it is
  // accepted as 0.208 pixels. The sharpening case also omits the threshold, which the command must
  // then do without.
  const Case cases[] = {
      {"100 points are 416.7 pixels", C("GsnB"), Args({{C("Rds "), points(100)}}), kParamErr,
       "416.667 is outside 0.1 to 250"},
      {"900 points are 3750 pixels", C("HghP"), Args({{C("Rds "), points(900)}}), kParamErr,
       "3750 is outside 0.1 to 1000"},
      {"0.05 points are 0.21 pixels", C("HghP"), Args({{C("Rds "), points(0.05)}}), kNoErr, ""},
      {"0.05 points sharpen", C("UnsM"), Args({{C("Amnt"), Percent(50)}, {C("Rds "), points(0.05)}}), kNoErr, ""},
      {"percent is no distance", C("GsnB"), Args({{C("Rds "), Percent(10)}}), kParamErr, "not percent"},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(Play(c.event, c.args, &message), c.code) << c.what << ": " << message;
    EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
  }
}

}  // namespace
}  // namespace tessela::test
