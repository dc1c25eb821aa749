// The editor's everyday commands as recorded actions play them, against values
// computed here, and the names of codes both ways.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "command_fixture.h"
#include "tessela/hostapp/descriptor_json.h"
#include "tessela/hostapp/pixel_ops.h"
#include "tessela/vocabulary.h"

namespace tessela::hostapp::testing {
namespace {

// Small documents with computed ramps are given commands by event code and descriptor, and the
// resulting samples are compared with values worked out in the tests from a copy taken beforehand.
// EverydayTest::Open adds such a document, which becomes the active one that the next command
// works on, and TargetPixels reads the active document's target layer. Many tests run over
// kVariants, both depths with and without a selection, and close their documents after each case.
// Refused requests are checked by the returned code and by message_. The Terminology tests need no
// document and check how names, codes and JSON text turn into one another.
Descriptor Args(std::initializer_list<std::pair<TypeID, Value>> items) {
  Descriptor d;
  for (const auto& [k, v] : items) d.Put(k, v.Clone());
  return d;
}

Value Px(double v) { return Value::UnitFloat(C("#Pxl"), v); }
// The array references accept only literals of exactly four characters plus the terminator, so a
// code written without its padding spaces does not compile.
Value Enum(const char (&type)[5], const char (&value)[5]) { return Value::Enumerated(C(type), C(value)); }

Value LayerNamed(const std::string& name) { return Ref().Name(C("Lyr "), name); }

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

TEST(Terminology, FourLettersMeanACodeUnlessOnlyAStringIDKnowsThem) {
  // "crop" is not taken as the code of its own four letters but as the string ID of 'Crop', while
  // "save" and "Zzzz" stand as they are. Both readers, for plain names and for JSON, must agree on
  // every row.
  const struct {
    const char* text;
    TypeID id;
  } cases[] = {
      {"crop", C("Crop")},  {"Crop", C("Crop")}, {"hide", C("Hd  ")}, {"show", C("Shw ")},
      {"fill", C("Fl  ")},  {"stop", C("Stop")}, {"blur", C("Blr ")}, {"with", C("With")},
      {"save", C("save")},  // code and string ID at once
      {"name", C("name")},  // the name form: a code, though "name" is also the string ID of Nm
      {"type", C("type")},  // the type type, not the key "type"
      {"Zzzz", C("Zzzz")},  // neither: the characters stand
      {"gaussianBlur", C("GsnB")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IDFromName(c.text), c.id) << c.text;
    EXPECT_EQ(IDFromJson(c.text), c.id) << c.text;
  }
}

TEST(Terminology, EveryStringIDOfTheVocabularyResolvesBothWays) {
  for (const vocabulary::Term& t : vocabulary::Table()) {
    // Terms without a string ID have nothing to resolve and are passed over, which leaves them out
    // of the JSON round trip below as well.
    if (t.stringID.empty()) continue;
    EXPECT_EQ(StringIDToTypeID(t.stringID), t.code) << t.stringID;
    std::string back;
    ASSERT_TRUE(TypeIDToStringID(t.code, back)) << t.termName;
    // The name given back need not be the one the term lists; it is enough that it leads to the
    // same code. That leaves room for codes that go by more than one string ID.
    EXPECT_EQ(StringIDToTypeID(back), t.code) << t.termName << " names itself " << back;
    // Written out and read back, every code stays itself.
    EXPECT_EQ(IDFromJson(IDToJson(t.code)), t.code) << t.termName << " written " << IDToJson(t.code);
  }
}

// Read back bare, "crop" would turn into 'Crop', as the table above shows, so the lower-case code
// is written with the prefix "code:". 'Crop' has no such second reading and goes without.
TEST(Terminology, ACodeSpelledLikeAStringIDKeepsItsPrefixInJson) {
  EXPECT_EQ(IDToJson(C("crop")), "code:crop");
  EXPECT_EQ(IDFromJson(IDToJson(C("crop"))), C("crop"));
  EXPECT_EQ(IDToJson(C("Crop")), "Crop");
}

TEST_F(CommandTest, MessagesNameRunTimeIDsByTheirText) {
  AddDocument(SolidState(4, 4, ColorMode::RGB, 8, {1, 1, 1}));
  // These texts are not four-letter codes, so their IDs are given out while the program runs and
  // their numbers mean nothing to a reader. The three rows place such an ID in a class, an
  // enumerated value and a property, because a reference holds it in a different place each time.
  const struct {
    const char* what;
    Value ref;
    const char* name;
  } cases[] = {
      {"a class", Ref().Class(StringIDToTypeID("contentLayerThing")), "contentLayerThing"},
      {"an enumerated layer", Ref().Enum(C("Lyr "), C("Ordn"), StringIDToTypeID("someOrdinalWord")), "someOrdinalWord"},
      {"a property", Ref().Property(C("Lyr "), StringIDToTypeID("somePropertyWord")), "somePropertyWord"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(Play(C("Dlt "), Args({{C("null"), c.ref}})), 0) << c.what;
    EXPECT_NE(message_.find(c.name), std::string::npos) << c.what << ": " << message_;
    // A '#' would show that an ID was written in some form other than its text.
    EXPECT_EQ(message_.find('#'), std::string::npos) << c.what << ": " << message_;
  }
}

// ---------------------------------------------------------------------------
// Documents to work on
// ---------------------------------------------------------------------------

// The fixture's ramp over the whole scale at either depth.
Raster SpreadRamp(int w, int h, int channels, int depth) {
  // An 8-bit ramp is made first and then stretched. The product comes before the division because
  // in whole numbers v / 255 is 0 for anything below 255. At 8 bits the values stay as they are,
  // and 255 becomes exactly the largest value at the other depth.
  Raster r = Ramp(w, h, channels, 8);
  Raster out(w, h, channels, depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) out.set(x, y, c, r.at(x, y, c) * Raster::MaxValue(depth) / 255);
  return out;
}

// A ramp background and, above it, a ramp layer whose transparency varies.
DocState RampState(int depth, int w = 12, int h = 9, bool layer = true) {
  DocState s = SolidState(w, h, ColorMode::RGB, depth, {0, 0, 0});
  s.layers[0].pixels = MakeShared(SpreadRamp(w, h, 3, depth));
  if (layer) {
    Layer l = MakeLayer(s, 2, "Layer 1", false);
    Raster r = SpreadRamp(w, h, 4, depth);
    // The transparency runs through none, half and full along the diagonals: at 8 bits x + y = 0,
    // 1, 2 give 0, 127 and 255. Any row or column of the layer therefore holds all three.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) r.set(x, y, 3, Raster::MaxValue(depth) * ((x + y) % 3) / 2);
    l.pixels = MakeShared(std::move(r));
    s.layers.push_back(std::move(l));
    // The layer at index 1 becomes the target. Without a layer, commands reach the background,
    // which has three channels and is opaque.
    s.targetLayer = 1;
  }
  return s;
}

// Fully selected on the left, half at one column, unselected on the right.
SharedRaster HalfSelection(int w, int h, int depth) {
  // For a width of 12, columns 0 to 5 are full, column 6 is half (127 at 8 bits) and columns 7 to
  // 11 are 0. Tests that look for untouched pixels must therefore start after column w / 2, not at
  // it.
  Raster m(w, h, 1, depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      m.set(x, y, 0, x < w / 2 ? Raster::MaxValue(depth) : x == w / 2 ? Raster::MaxValue(depth) / 2 : 0);
  return MakeShared(std::move(m));
}

// The depths and selections every pixel command is tried with.
struct Variant {
  int depth;
  bool selection;
};
// A test that varies only the depth goes through this table too and skips the rows with a
// selection.
constexpr Variant kVariants[] = {{8, false}, {8, true}, {16, false}, {16, true}};

std::string Describe(const Variant& v) {
  return std::to_string(v.depth) + " bits" + (v.selection ? ", with a selection" : "");
}

class EverydayTest : public CommandTest {
 protected:
  // The reference stays in use until the test closes the document by its id. The layer argument
  // chooses between the ramp layer above the background and the background alone.
  Document& Open(const Variant& v, bool layer = true) {
    DocState s = RampState(v.depth, 12, 9, layer);
    if (v.selection) s.selection = HalfSelection(s.width, s.height, v.depth);
    return AddDocument(std::move(s));
  }
  // This follows the active document and its present target, so opening another document changes
  // what it returns. Tests take a Clone before playing a command, because the command puts new
  // pixels into the state.
  const Raster& TargetPixels() { return *active().state().target_layer().pixels; }
};

// ---------------------------------------------------------------------------
// Stop
// ---------------------------------------------------------------------------

TEST_F(EverydayTest, StopWritesItsMessageAndEndsTheActionUnlessItContinues) {
  ::testing::internal::CaptureStderr();
  // The results are kept in variables and checked once the capture of stderr has ended. Both steps
  // write their message there, but only the one without Cntn ends the action with kActionStopped.
  const SPErr goOn = Play(C("Stop"), Args({{C("Msge"), Value::String("Check the crop")}, {C("Cntn"), Value::Boolean(true)}}));
  const SPErr stop = Play(C("Stop"), Args({{C("Msge"), Value::String("Paint the sky now")}}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(goOn, kNoErr);
  EXPECT_EQ(stop, kActionStopped);
  // message_ belongs to the latest Play, so here it speaks of the second stop.
  EXPECT_NE(message_.find("Paint the sky now"), std::string::npos) << message_;
  EXPECT_NE(message_.find("stops here"), std::string::npos) << message_;
  EXPECT_NE(err.find("Stop: Check the crop"), std::string::npos) << err;
  EXPECT_NE(err.find("Stop: Paint the sky now"), std::string::npos) << err;
}

// ---------------------------------------------------------------------------
// Canvas size
// ---------------------------------------------------------------------------

TEST_F(EverydayTest, CanvasSizeAnchorsTheImageAndFillsTheNewArea) {
  const Value kPrc50 = Value::UnitFloat(C("#Prc"), 50);
  const TypeID colorType = StringIDToTypeID("canvasExtensionColorType");
  // dx and dy are where the old top left pixel lands on the new canvas. Centred, 12 to 16 wide
  // gives (16 - 12) / 2 = 2; shrinking to 50 percent gives (6 - 12) / 2 = -3, so three columns are
  // lost on the left. For 15 the spare 3 columns split into 1 before and 2 after.
  const struct {
    const char* what;
    Descriptor args;
    int width, height, dx, dy;
    double fill[3];  // 0..255
  } cases[] = {
      {"larger, centred, background colour", Args({{C("Wdth"), Px(16)}, {C("Hght"), Px(13)}}), 16, 13, 2, 2, {255, 255, 255}},
      {"relative, top left, black",
       Args({{C("Wdth"), Px(3)}, {C("Hght"), Px(1)}, {C("Rltv"), Value::Boolean(true)},
             {C("Hrzn"), Enum("HrzL", "Left")}, {C("Vrtc"), Enum("VrtL", "Top ")},
             {colorType, Value::Enumerated(colorType, C("Blck"))}}),
       15, 10, 0, 0, {0, 0, 0}},
      {"bottom right, a colour",
       Args({{C("Wdth"), Px(14)}, {C("Hght"), Px(11)}, {C("Hrzn"), Enum("HrzL", "Rght")}, {C("Vrtc"), Enum("VrtL", "Btom")},
             {colorType, Value::Enumerated(colorType, C("Clr "))},
             {StringIDToTypeID("canvasExtensionColor"),
              Value::Object(C("RGBC"), Args({{C("Rd  "), Value::Float(10)}, {C("Grn "), Value::Float(20)}, {C("Bl  "), Value::Float(30)}}))}}),
       14, 11, 2, 2, {10, 20, 30}},
      {"smaller by percent, centred", Args({{C("Wdth"), kPrc50}}), 6, 9, -3, 0, {0, 0, 0}},
      {"the odd pixel goes after", Args({{C("Wdth"), Px(15)}, {colorType, Value::Enumerated(colorType, C("Gry "))}}), 15, 9, 1, 0, {128, 128, 128}},
  };
  for (const Variant& v : kVariants) {
    if (v.selection) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + Describe(v));
      Document& doc = Open(v);
      // A copy of the whole state is needed, since the command replaces the layers that
      // doc.state() shows.
      const DocState before = doc.state();
      MustPlay(C("CnvS"), c.args);
      const DocState& s = doc.state();
      ASSERT_EQ(s.width, c.width);
      ASSERT_EQ(s.height, c.height);
      const uint32_t maxv = Raster::MaxValue(v.depth);
      for (int i = 0; i < 2; ++i) {
        const Raster& now = *s.layers[i].pixels;
        const Raster& was = *before.layers[i].pixels;
        for (int y = 0; y < c.height; ++y)
          for (int x = 0; x < c.width; ++x) {
            // Each new pixel is traced back to its old place: with dx = -3, column 0 of the
            // smaller canvas must hold old column 3. Places outside the old image take the fill on
            // the background and zero in every channel on the layer.
            const int ox = x - c.dx, oy = y - c.dy;
            const bool inside = ox >= 0 && oy >= 0 && ox < before.width && oy < before.height;
            for (int ch = 0; ch < now.channels(); ++ch) {
              uint32_t want = 0;  // a layer's new area is transparent
              if (inside) want = was.at(ox, oy, ch);
              else if (i == 0) want = static_cast<uint32_t>(std::lround(c.fill[ch] / 255 * maxv));
              ASSERT_EQ(now.at(x, y, ch), want) << "layer " << i << " at " << x << "," << y << " channel " << ch;
            }
          }
      }
      // From here on doc must not be used, as the document is gone; the next case opens a fresh
      // one of the original size.
      docs().Close(doc.id());
    }
  }
}

TEST_F(EverydayTest, CanvasSizeRefusesWhatGivesNoImage) {
  AddDocument(RampState(8));
  // A relative change of -12 on an image 12 wide leaves a width of 0.
  EXPECT_EQ(Play(C("CnvS"), Args({{C("Wdth"), Px(-12)}, {C("Rltv"), Value::Boolean(true)}})), kParamErr);
  EXPECT_NE(message_.find("Canvas Size: the key 'Wdth'"), std::string::npos) << message_;
  // The vertical anchor's type under the horizontal key is refused; it is not quietly read as the
  // centre.
  EXPECT_EQ(Play(C("CnvS"), Args({{C("Wdth"), Px(20)}, {C("Hrzn"), Enum("VrtL", "Top ")}})), kParamErr);
  EXPECT_NE(message_.find("anchor"), std::string::npos) << message_;
  EXPECT_EQ(Play(C("CnvS"), Args({})), kNoSuchKey);
}

// ---------------------------------------------------------------------------
// Sharpen and blur: the custom filter with the kernel, and one figure by hand
// ---------------------------------------------------------------------------

Descriptor CustomArgs(const std::vector<int>& kernel3, int scale) {
  List matrix;
  // The nine weights go to the middle of a 5 x 5 matrix and the outer ring is 0. Position 6 is row
  // 0, column 0 and takes kernel3[0]; position 12, the centre, takes kernel3[4]. The vector must
  // hold nine entries, as its length is not checked.
  for (int i = 0; i < 25; ++i) {
    const int row = i / 5 - 1, col = i % 5 - 1;
    const bool inner = row >= 0 && row < 3 && col >= 0 && col < 3;
    matrix.Append(Value::Integer(inner ? kernel3[row * 3 + col] : 0));
  }
  return Args({{C("Mtrx"), Value::ListOf(std::move(matrix))}, {C("Scl "), Value::Integer(scale)}});
}

TEST_F(EverydayTest, SharpenAndBlurAreTheCustomFilterWithTheirKernels) {
  // In each row the scale is the sum of the weights, so an even area keeps its value: 12 - 8 = 4
  // for Sharpen, 9 - 8 = 1 for Sharpen More, 16 and 9 for the blurs.
  const struct {
    const char* event;
    std::vector<int> kernel;
    int scale;
  } cases[] = {
      {"Blr ", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16},
      {"BlrM", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
      {"Shrp", {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4},
      {"ShrM", {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
  };
  for (const Variant& v : kVariants)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.event) + ", " + Describe(v));
      Document& filtered = Open(v);
      MustPlay(IDFromName(c.event), D());
      EXPECT_EQ(filtered.history().back().name, c.event == std::string("ShrM")   ? "Sharpen More"
                                                : c.event == std::string("Shrp") ? "Sharpen"
                                                : c.event == std::string("BlrM") ? "Blur More"
                                                                                 : "Blur");
      // The result is copied before the second document opens, because TargetPixels then reads
      // that one.
      const Raster result = TargetPixels().Clone();
      Document& custom = Open(v);
      MustPlay(C("Cstm"), CustomArgs(c.kernel, c.scale));
      // FirstDifferenceForTest gives -1 when two rasters hold the same samples, so the named
      // filter and the custom one must agree exactly, with no tolerance for rounding.
      EXPECT_EQ(FirstDifferenceForTest(result, TargetPixels()), -1);
      docs().Close(filtered.id());
      docs().Close(custom.id());
    }
}

TEST_F(EverydayTest, BlurMoreAveragesTheNinePixels) {
  for (int depth : {8, 16}) {
    // Only the opaque background is opened, so no transparency can weigh on the average.
    Document& doc = Open({depth, false}, false);
    const Raster before = doc.state().layers[0].pixels->Clone();
    MustPlay(C("BlrM"), D());
    const Raster& after = *doc.state().layers[0].pixels;
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += before.at(5 + dx, 4 + dy, c);
      // (5, 4) has all its neighbours inside the 12 x 9 image, so no edge rule enters the sum.
      // Half a step is what rounding to a whole value may add; the tiny extra allows for error in
      // the floating-point division.
      EXPECT_NEAR(after.at(5, 4, c), sum / 9, 0.5 + 1e-9) << depth << " bits, channel " << c;
    }
    docs().Close(doc.id());
  }
}

// ---------------------------------------------------------------------------
// Median and noise
// ---------------------------------------------------------------------------

TEST_F(EverydayTest, MedianIsTheMiddleOfTheSortedSquare) {
  for (const Variant& v : kVariants)
    for (int radius : {1, 2}) {
      SCOPED_TRACE(Describe(v) + ", radius " + std::to_string(radius));
      Document& doc = Open(v);
      const Raster before = TargetPixels().Clone();
      MustPlay(C("Mdn "), Args({{C("Rds "), Px(radius)}}));
      const Raster& after = TargetPixels();
      const uint32_t full = Raster::MaxValue(v.depth);
      for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
          for (int c = 0; c < 3; ++c) {
            // The square holds 9 values for radius 1 and 25 for radius 2, and the middle is then
            // at index 4 or 12. Coordinates beyond the image are clamped, so the edge pixels count
            // several times and the window always has its full, odd size.
            std::vector<uint32_t> window;
            for (int dy = -radius; dy <= radius; ++dy)
              for (int dx = -radius; dx <= radius; ++dx)
                window.push_back(before.at(std::clamp(x + dx, 0, before.width() - 1),
                                           std::clamp(y + dy, 0, before.height() - 1), c));
            // nth_element puts the right value at the middle place without sorting the rest, so no
            // other place in the window may be relied on afterwards.
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            // Signed values are needed because median - original can be negative, which would wrap
            // in unsigned arithmetic.
            const int64_t median = window[window.size() / 2];
            const uint32_t k = v.selection ? doc.state().selection->at(x, y, 0) : full;
            const int64_t original = before.at(x, y, c);
            // The selection blends between old and new. With an original of 100, a median of 140
            // and a half selection of 127 out of 255 the result is 100 + 40 * 127 / 255 = 119.9,
            // stored as 120.
            const double want = original + double(median - original) * k / full;
            ASSERT_NEAR(after.at(x, y, c), want, 0.5 + 1e-9) << x << "," << y << " channel " << c;
          }
          // The filter works on the three colours only; the layer's transparency must come out
          // unchanged, even though it varies from pixel to pixel.
          ASSERT_EQ(after.at(x, y, 3), before.at(x, y, 3)) << "transparency at " << x << "," << y;
        }
      docs().Close(doc.id());
    }
}

TEST_F(EverydayTest, AddNoiseIsBoundedRepeatableAndStaysOutsideTheSelection) {
  // For uniform noise the amount is the largest change. Gaussian noise has no such edge, so its
  // bound of 100 percent says next to nothing, and that row mainly checks that the three channels
  // change alike.
  const struct {
    const char* what;
    Descriptor args;
    double bound;  // largest change in percent of full scale
    bool mono;
  } cases[] = {
      {"uniform", Args({{C("Amnt"), Value::UnitFloat(C("#Prc"), 10)}, {C("Dstr"), Enum("Dstr", "Unfr")}}), 10, false},
      {"gaussian monochromatic",
       Args({{C("Amnt"), Value::UnitFloat(C("#Prc"), 20)}, {C("Dstr"), Enum("Dstr", "Gsn ")}, {C("Mnch"), Value::Boolean(true)}}),
       100, true},
      // As an editor records it: the amount under Nose, with the seed it drew.
      {"recorded", Args({{C("Dstr"), Enum("Dstr", "Unfr")}, {C("Nose"), Value::UnitFloat(C("#Prc"), 5)},
                         {C("Mnch"), Value::Boolean(false)}, {C("FlRs"), Value::Integer(2291)}}),
       5, false},
  };
  for (const Variant& v : kVariants)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + Describe(v));
      Document& first = Open(v, false);
      Raster before = first.state().layers[0].pixels->Clone();
      // A flat mid-grey shows noise without clipping.
      before.Fill(Raster::MaxValue(v.depth) / 2);
      // The ramp is replaced by an even grey at half of full scale, and the copy in before serves
      // as the reference. From there a change of 10 percent up or down stays clear of both ends.
      DocState flat = first.state();
      flat.layers[0].pixels = MakeShared(before.Clone());
      first.Commit(flat, "flat");
      MustPlay(C("AdNs"), c.args);
      const Raster once = first.state().layers[0].pixels->Clone();
      // The same grey goes back in before the second run, so both start from equal pixels. Equal
      // results then mean that the random numbers start from the same point each time.
      first.Commit(flat, "flat again");
      MustPlay(C("AdNs"), c.args);
      EXPECT_EQ(FirstDifferenceForTest(once, *first.state().layers[0].pixels), -1) << "not repeatable";
      const double full = Raster::MaxValue(v.depth);
      int changed = 0;
      for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x) {
          // Column 6 is half selected and may change, so only the columns after it must stay
          // exactly as they were.
          const bool outside = v.selection && x > once.width() / 2;
          for (int ch = 0; ch < 3; ++ch) {
            const double delta = double(once.at(x, y, ch)) - before.at(x, y, ch);
            if (outside) {
              ASSERT_EQ(delta, 0) << x << "," << y;
            }
            // The bound is turned from percent into steps of the depth, and one more step allows
            // for rounding.
            ASSERT_LE(std::abs(delta), c.bound / 100 * full + 1) << x << "," << y;
            if (c.mono) {
              ASSERT_EQ(once.at(x, y, ch), once.at(x, y, 0)) << x << "," << y;
            }
            changed += delta != 0;
          }
        }
      // This catches noise that does nothing, which would pass all the checks above. The count
      // goes by samples: the image has 12 * 9 * 3 = 324, of which more than 27 must differ.
      EXPECT_GT(changed, once.width() * once.height() / 4);
      docs().Close(first.id());
    }
}

// ---------------------------------------------------------------------------
// Layers: via copy and cut, hide and show, delete
// ---------------------------------------------------------------------------

TEST_F(EverydayTest, LayerViaCopyTakesTheSelectedPixelsAndCutLeavesTheRest) {
  for (const Variant& v : kVariants)
    for (bool onBackground : {false, true}) {
      SCOPED_TRACE(Describe(v) + (onBackground ? ", from the background" : ", from a layer"));
      const uint32_t full = Raster::MaxValue(v.depth);
      // The return type is spelled out because a lambda would otherwise return a copy of the
      // Document. Open leaves the upper layer as the target, so the background rows have to move
      // it.
      auto open = [&]() -> Document& {
        Document& d = Open(v);
        DocState s = d.state();
        s.targetLayer = onBackground ? 0 : 1;
        d.Retarget(s);
        return d;
      };
      Document& copied = open();
      const DocState before = copied.state();
      // before holds the state by value and so keeps these pixels alive while the commands replace
      // those in the document. They serve as the source for the cut as well, since both documents
      // are built alike.
      const Raster& source = *before.target_layer().pixels;
      MustPlay(C("CpTL"), D());
      Document& cut = open();
      MustPlay(C("CtTL"), D());
      for (Document* d : {&copied, &cut}) {
        const DocState& s = d->state();
        ASSERT_EQ(s.layers.size(), 3u);
        // The new layer goes directly above its source, becomes the target and uses up the
        // selection. For both commands it must be the same; they differ in what remains below.
        EXPECT_EQ(s.targetLayer, before.targetLayer + 1);
        EXPECT_FALSE(s.selection);
        EXPECT_EQ(FirstDifferenceForTest(*s.layers[s.targetLayer].pixels, *copied.state().layers[s.targetLayer].pixels), -1)
            << "copy and cut make different layers";
      }
      EXPECT_EQ(copied.history().back().name, "Layer Via Copy");
      EXPECT_EQ(cut.history().back().name, "Layer Via Cut");
      EXPECT_EQ(FirstDifferenceForTest(*copied.state().layers[before.targetLayer].pixels, source), -1);
      const Raster& made = *copied.state().layers[before.targetLayer + 1].pixels;
      const Raster& left = *cut.state().layers[before.targetLayer].pixels;
      for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
          // k is the share selected, from 0 to 1, and counts as 1 everywhere when there is no
          // selection.
          const double k = (v.selection ? before.selection->at(x, y, 0) : full) / double(full);
          const double alpha = onBackground ? full : source.at(x, y, 3);
          // The colours are copied whole even where nothing is selected; the selection acts
          // through the transparency alone. Multiplying the colours too would darken soft edges
          // when the layer is shown.
          for (int c = 0; c < 3; ++c) ASSERT_EQ(made.at(x, y, c), source.at(x, y, c));
          ASSERT_NEAR(made.at(x, y, 3), alpha * k, 0.5 + 1e-9) << x << "," << y;
          // The background cannot become transparent, so the cut share is filled instead: a source
          // of 100 at 8 bits with k = 127 / 255 leaves 100 * 128 / 255 + 127 = 177.2.
          if (onBackground) {  // the background colour (white) where it was cut
            for (int c = 0; c < 3; ++c)
              ASSERT_NEAR(left.at(x, y, c), source.at(x, y, c) * (1 - k) + full * k, 1.0) << x << "," << y;
          } else {
            // What the copy took and what the cut leaves add up to the layer's old transparency,
            // apart from rounding.
            ASSERT_NEAR(left.at(x, y, 3), alpha * (1 - k), 0.5 + 1e-9) << x << "," << y;
          }
        }
      docs().Close(copied.id());
      docs().Close(cut.id());
    }
}

TEST_F(EverydayTest, HideAndShowTheLayersOfARecordedList) {
  Document& doc = Open({8, false});
  List both;
  both.Append(LayerNamed("Layer 1"));
  both.Append(LayerNamed("Background"));
  // One command hides both layers through a list of references, while the Show below takes a
  // single reference without a list.
  MustPlay(C("Hd  "), Args({{C("null"), Value::ListOf(both.Clone())}}));
  EXPECT_FALSE(doc.state().layers[0].visible);
  EXPECT_FALSE(doc.state().layers[1].visible);
  EXPECT_EQ(doc.history().back().name, "Hide Layer");
  MustPlay(C("Shw "), Args({{C("null"), LayerNamed("Layer 1")}}));
  // Only the named layer comes back; the background hidden by the list stays hidden.
  EXPECT_FALSE(doc.state().layers[0].visible);
  EXPECT_TRUE(doc.state().layers[1].visible);
  EXPECT_EQ(doc.history().back().name, "Show Layer");

  EXPECT_EQ(Play(C("Hd  "), Args({{C("null"), LayerNamed("Nowhere")}})), kNoSuchObjectErr);
  EXPECT_NE(message_.find("Hide: the layer named \"Nowhere\" does not exist"), std::string::npos) << message_;
  // A reference to a channel is a wrong argument, not an object that could not be found, hence a
  // different code from the one above.
  EXPECT_EQ(Play(C("Shw "), Args({{C("null"), Ref().Index(C("Chnl"), 1)}})), kParamErr);
  EXPECT_NE(message_.find("only layers"), std::string::npos) << message_;
}

TEST_F(EverydayTest, DeleteWithoutATargetDeletesTheActiveLayer) {
  Document& doc = Open({8, false});
  // The id is noted first because positions shift when a layer goes; it proves that the upper,
  // active layer was deleted and not the one below.
  const uint32_t below = doc.state().layers[0].id;
  MustPlay(C("Dlt "), D());
  ASSERT_EQ(doc.state().layers.size(), 1u);
  EXPECT_EQ(doc.state().layers[0].id, below);
  // A document keeps at least one layer, so the same command fails once a single layer is left.
  EXPECT_EQ(Play(C("Dlt "), D()), kNotAvailableErr);
  EXPECT_NE(message_.find("only layer"), std::string::npos) << message_;
}

// ---------------------------------------------------------------------------
// Colours: the recorded colour classes, fill
// ---------------------------------------------------------------------------

Value Colour(const char (&cls)[5], std::initializer_list<std::pair<const char*, double>> parts) {
  // The parts are stored as plain floats in the order listed. The keys are ordinary strings here
  // and not literals, so they go through IDFromName.
  Descriptor d;
  for (const auto& [key, v] : parts) d.Put(IDFromName(key), Value::Float(v));
  return Value::Object(C(cls), std::move(d));
}

// sRGB of a D50 Lab colour, 0..255, computed with lcms directly.
RGBColor LabToSrgb(double l, double a, double b) {
  // The flags turn off the cache and the optimised tables, so lcms computes the colour directly in
  // double precision. Lab colours outside sRGB are clamped to 0..1 before scaling to 255. A null
  // white point stands for D50.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr), srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  cmsCIELab in{l, a, b};
  double out[3];
  cmsDoTransform(t, &in, out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return {std::clamp(out[0], 0.0, 1.0) * 255, std::clamp(out[1], 0.0, 1.0) * 255, std::clamp(out[2], 0.0, 1.0) * 255};
}

TEST_F(EverydayTest, ForegroundAndBackgroundInEveryRecordedColourClass) {
  const RGBColor lab = LabToSrgb(60, 20, -30);
  // HSB 30, 50, 80 has its highest part at 0.8 * 255 = 204, its lowest at 204 * (1 - 0.5) = 102
  // and green half-way at 153. Gray counts as ink: 25 percent leaves 0.75 * 255 = 191.25. For
  // CMYK, blue is 255 * (1 - 0.5) * (1 - 0.2) = 102.
  const struct {
    const char* what;
    Value colour;
    RGBColor want;
  } cases[] = {
      {"RGB", Colour("RGBC", {{"Rd  ", 10}, {"Grn ", 200}, {"Bl  ", 30}}), {10, 200, 30}},
      {"HSB green", Colour("HSBC", {{"H   ", 120}, {"Strt", 100}, {"Brgh", 100}}), {0, 255, 0}},
      {"HSB dim orange", Colour("HSBC", {{"H   ", 30}, {"Strt", 50}, {"Brgh", 80}}), {204, 153, 102}},
      {"gray", Colour("Grsc", {{"Gry ", 25}}), {191.25, 191.25, 191.25}},
      {"CMYK", Colour("CMYC", {{"Cyn ", 100}, {"Mgnt", 0}, {"Ylw ", 50}, {"Blck", 20}}), {0, 204, 102}},
      {"Lab", Colour("LbCl", {{"Lmnc", 60}, {"A   ", 20}, {"B   ", -30}}), lab},
  };
  for (const char* which : {"FrgC", "BckC"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " as " + which);
      MustPlay(C("setd"), Args({{C("null"), Ref().Property(C("Clr "), IDFromName(which)).Class(C("capp"))}, {C("T   "), c.colour}}));
      const RGBColor& got = std::string(which) == "FrgC" ? docs().foreground() : docs().background();
      // The narrow tolerance means that the colours are kept as fractions: 191.25 must not have
      // been rounded to 191.
      EXPECT_NEAR(got.r, c.want.r, 1e-6);
      EXPECT_NEAR(got.g, c.want.g, 1e-6);
      EXPECT_NEAR(got.b, c.want.b, 1e-6);
    }
  // A saturation of 150 is beyond 100 percent and is refused naming its key, not clamped. The Lab
  // colour after it lacks its B part, and that counts as a missing key, not as 0.
  EXPECT_EQ(Play(C("setd"), Args({{C("null"), Ref().Property(C("Clr "), C("FrgC")).Class(C("capp"))},
                                   {C("T   "), Colour("HSBC", {{"H   ", 30}, {"Strt", 150}, {"Brgh", 80}})}})),
            kParamErr);
  EXPECT_NE(message_.find("'Strt'"), std::string::npos) << message_;
  EXPECT_EQ(Play(C("setd"), Args({{C("null"), Ref().Property(C("Clr "), C("FrgC")).Class(C("capp"))},
                                   {C("T   "), Colour("LbCl", {{"Lmnc", 50}, {"A   ", 0}})}})),
            kNoSuchKey);
  EXPECT_NE(message_.find("'B   '"), std::string::npos) << message_;
}

TEST_F(EverydayTest, FillBlendsAColourInsideTheSelection) {
  // The two colours belong to the collection of documents, not to one document, so they stay set
  // while the loop opens and closes images.
  docs().foreground() = {200, 40, 10};
  docs().background() = {5, 90, 250};
  const struct {
    const char* what;
    Descriptor args;
    double colour[3];
    bool multiply;
    double opacity;
    bool keepTransparency;
  } cases[] = {
      {"foreground", Args({{C("Usng"), Enum("FlCn", "FrgC")}}), {200, 40, 10}, false, 1, false},
      {"background at half",
       Args({{C("Usng"), Enum("FlCn", "BckC")}, {C("Opct"), Value::UnitFloat(C("#Prc"), 50)}}), {5, 90, 250}, false, 0.5, false},
      {"black", Args({{C("Usng"), Enum("FlCn", "Blck")}}), {0, 0, 0}, false, 1, false},
      {"white, transparency kept",
       Args({{C("Usng"), Enum("FlCn", "Wht ")}, {C("PrsT"), Value::Boolean(true)}}), {255, 255, 255}, false, 1, true},
      {"gray multiplied",
       Args({{C("Usng"), Enum("FlCn", "Gry ")}, {C("Md  "), Enum("BlnM", "Mltp")}}), {128, 128, 128}, true, 1, false},
      {"a colour",
       Args({{C("Usng"), Enum("FlCn", "Clr ")}, {C("Clr "), Colour("RGBC", {{"Rd  ", 0}, {"Grn ", 255}, {"Bl  ", 0}})}}),
       {0, 255, 0}, false, 1, false},
  };
  for (const Variant& v : kVariants)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + Describe(v));
      Document& doc = Open(v, false);  // the background: opaque, so the blend is plain
      const Raster before = TargetPixels().Clone();
      MustPlay(C("Fl  "), c.args);
      const Raster& after = TargetPixels();
      const double full = Raster::MaxValue(v.depth);
      for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
          const double k = v.selection ? doc.state().selection->at(x, y, 0) / full : 1;
          for (int ch = 0; ch < 3; ++ch) {
            const double b = before.at(x, y, ch) / full;
            // The fill colour is first rounded to a value the depth can hold and then blended, so
            // at 8 and 16 bits the starting point may differ slightly.
            const double s = std::round(c.colour[ch] / 255 * full) / full;
            const double blended = c.multiply ? b * s : s;
            // Opacity and selection both scale the step from the old value to the blended one. At
            // half opacity and fully selected, an old value of 100 and a fill of 5 meet at 52.5;
            // where k is 0 the old value stays.
            const double want = (b + (blended - b) * c.opacity * k) * full;
            ASSERT_NEAR(after.at(x, y, ch), want, full / 255) << x << "," << y << " channel " << ch;
          }
        }
      docs().Close(doc.id());
    }
  // The loop closed its documents, so a new one is needed for the refusal to concern the Usng key
  // and not a missing image.
  AddDocument(RampState(8));
  EXPECT_EQ(Play(C("Fl  "), Args({{C("Usng"), Value::Enumerated(C("FlCn"), StringIDToTypeID("contentAware"))}})),
            kNotImplemented);
  EXPECT_NE(message_.find("Fill: the key 'Usng'"), std::string::npos) << message_;
  EXPECT_NE(message_.find("content-aware"), std::string::npos) << message_;
}

TEST_F(EverydayTest, FillKeepsALayersTransparencyWhenAsked) {
  for (bool keep : {false, true}) {
    Open({8, false});
    const Raster before = TargetPixels().Clone();
    MustPlay(C("Fl  "), Args({{C("Usng"), Enum("FlCn", "Wht ")}, {C("PrsT"), Value::Boolean(keep)}}));
    const Raster& after = TargetPixels();
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) {
        // Without the key set, the fill makes half and fully transparent pixels opaque; with it,
        // the transparency stays at 0, 127 or 255. The colour is compared only where the layer was
        // opaque from the start, since there both ways must give plain white.
        ASSERT_EQ(after.at(x, y, 3), keep ? before.at(x, y, 3) : 255u) << x << "," << y;
        if (before.at(x, y, 3) == 255) {
          ASSERT_EQ(after.at(x, y, 0), 255u) << x << "," << y;
        }
      }
  }
}

// ---------------------------------------------------------------------------
// The selection: inverse, feather
// ---------------------------------------------------------------------------

TEST_F(EverydayTest, InverseAndFeatherChangeTheSelection) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    Document& doc = Open({depth, true});
    const Raster before = doc.state().selection->Clone();
    MustPlay(C("Invs"), D());
    const uint32_t full = Raster::MaxValue(depth);
    const Raster& inverse = *doc.state().selection;
    // The inverse is exact: a half selection of 127 at 8 bits turns into 128, not back into 127.
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) ASSERT_EQ(inverse.at(x, y, 0), full - before.at(x, y, 0));
    EXPECT_EQ(doc.history().back().name, "Select Inverse");

    Raster soft;
    // The expected result is computed before Feather plays, because inverse refers to the
    // selection in the document, which the command replaces. Feather must match the host's own
    // Gaussian blur with the same radius exactly.
    GaussianBlur(inverse, soft, 2.0);
    MustPlay(C("Fthr"), Args({{C("Rds "), Px(2)}}));
    EXPECT_EQ(FirstDifferenceForTest(*doc.state().selection, soft), -1);
    EXPECT_EQ(doc.history().back().name, "Feather");
    docs().Close(doc.id());
  }
  // Without a selection both commands are refused; none is taken to mean that everything is
  // selected.
  Open({8, false});
  EXPECT_EQ(Play(C("Invs"), D()), kNotAvailableErr);
  EXPECT_NE(message_.find("Inverse: there is no selection"), std::string::npos) << message_;
  EXPECT_EQ(Play(C("Fthr"), Args({{C("Rds "), Px(2)}})), kNotAvailableErr);
  EXPECT_NE(message_.find("Feather: there is no selection"), std::string::npos) << message_;
}


// ---------------------------------------------------------------------------
// Colour range
// ---------------------------------------------------------------------------

// The D50 Lab colour of an sRGB pixel (0..1), computed with lcms directly.
void SrgbToLab(const double rgb[3], double lab[3]) {
  // This is the way back from LabToSrgb, with the same intent and flags. Input and output are
  // three doubles each, L from 0 to 100 and a and b around 0, and one pixel is converted per call.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), labProfile = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  cmsDoTransform(t, rgb, lab, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(labProfile);
}

TEST_F(EverydayTest, ColorRangeSelectsTheSampledColoursAndFadesOverTheFuzziness) {
  // low and high are opposite corners of a box in Lab. The first two rows limit the lightness
  // alone, as a and b run over their whole range; the third also requires b to be at most -3.
  const struct {
    const char* what;
    double low[3], high[3];
    int fuzziness;
  } cases[] = {
      {"dark colours, hard edge", {0, -128, -128}, {30, 127, 127}, 0},
      {"dark colours, soft edge", {0, -128, -128}, {30, 127, 127}, 40},
      {"bluish, soft", {10, -128, -128}, {60, 127, -3}, 60},
  };
  for (const Variant& v : kVariants)
    for (const auto& c : cases) {
      if (v.selection) continue;  // the range replaces the selection
      SCOPED_TRACE(std::string(c.what) + ", " + Describe(v));
      Document& doc = Open(v, false);
      auto lab = [](const double p[3]) {
        return Colour("LbCl", {{"Lmnc", p[0]}, {"A   ", p[1]}, {"B   ", p[2]}});
      };
      MustPlay(C("ClrR"), Args({{C("Fzns"), Value::Integer(c.fuzziness)}, {C("Mnm "), lab(c.low)}, {C("Mxm "), lab(c.high)},
                                {StringIDToTypeID("colorModel"), Value::Integer(0)}}));
      const Raster& image = *doc.state().layers[0].pixels;
      const Raster& selection = *doc.state().selection;
      const double full = Raster::MaxValue(v.depth);
      int selected = 0, partly = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const double rgb[3] = {image.at(x, y, 0) / full, image.at(x, y, 1) / full, image.at(x, y, 2) / full};
          double p[3];
          SrgbToLab(rgb, p);
          // far is the largest distance by which one of the three parts lies outside the box, and
          // 0 inside it. Lightness is multiplied by 2.55 so that its 0..100 counts on a scale of
          // 0..255 like a and b.
          double far = 0;
          for (int i = 0; i < 3; ++i)
            far = std::max(far, std::max({0.0, c.low[i] - p[i], p[i] - c.high[i]}) * (i == 0 ? 2.55 : 1));
          // With fuzziness 0 the division would fail, so only pixels inside the box count.
          // Otherwise the weight falls off evenly: a lightness of 40 against a limit of 30 is 25.5
          // away, and a fuzziness of 40 gives 1 - 25.5 / 40 = 0.3625, or about 92 at 8 bits.
          const double weight = c.fuzziness == 0 ? (far == 0 ? 1 : 0) : std::clamp(1 - far / c.fuzziness, 0.0, 1.0);
          ASSERT_NEAR(selection.at(x, y, 0), weight * full, 0.5 + 1e-6) << x << "," << y;
          selected += weight == 1;
          partly += weight > 0 && weight < 1;
        }
      // An image without any pixel in or near the box would let the comparison pass on zeros
      // alone. The soft rows must also show real in-between values.
      EXPECT_GT(selected + partly, 0);
      if (c.fuzziness > 0) {
        EXPECT_GT(partly, 0);
      }
      docs().Close(doc.id());
    }
  AddDocument(RampState(8));
  // "reds" leads to the code 'Rds ', which is also the radius key of Median and Feather, so the
  // message has to add the word to be understood.
  EXPECT_EQ(Play(C("ClrR"), Args({{StringIDToTypeID("colors"), Value::Enumerated(StringIDToTypeID("colors"), StringIDToTypeID("reds"))}})),
            kNotImplemented);
  EXPECT_NE(message_.find("'Rds ' (reds)"), std::string::npos) << message_;
  EXPECT_EQ(Play(C("ClrR"), Args({{C("Fzns"), Value::Integer(10)}})), kNoSuchKey);
  EXPECT_NE(message_.find("'Mnm '"), std::string::npos) << message_;
}


// ---------------------------------------------------------------------------
// Free transform
// ---------------------------------------------------------------------------

// A layer whose pixels fill the square [2, 8) x [1, 7) of a 12 x 9 image: its
// centre is (5, 4), so quarter turns and flips land on whole pixels.
Document& OpenSquareLayer(Document& doc) {
  // The document must already have a layer at index 1 and measure at least 8 x 7. Its pixels are
  // replaced by a new raster, zero in every channel outside the square, so anything a transform
  // brings in from there is zero too. The target does not change, and the document is returned so
  // that the call can wrap Open.
  DocState s = doc.state();
  Raster r(s.width, s.height, 4, s.depth);
  r.Fill(0);
  const Raster ramp = SpreadRamp(s.width, s.height, 3, s.depth);
  for (int y = 1; y < 7; ++y)
    for (int x = 2; x < 8; ++x) {
      for (int c = 0; c < 3; ++c) r.set(x, y, c, ramp.at(x, y, c));
      r.set(x, y, 3, Raster::MaxValue(s.depth));
    }
  s.layers[1].pixels = MakeShared(std::move(r));
  doc.Commit(std::move(s), "square");
  return doc;
}

TEST_F(EverydayTest, FreeTransformFlipsTurnsAndMovesALayerAboutItsCentre) {
  auto percent = [](double v) { return Value::UnitFloat(C("#Prc"), v); };
  auto offset = [](double x, double y) {
    return Value::Object(C("Ofst"), Args({{C("Hrzn"), Px(x)}, {C("Vrtc"), Px(y)}}));
  };
  // The functions follow from the centre (5, 4). A horizontal flip sends the pixel middle x + 0.5
  // to 10 - (x + 0.5), which is column 9 - x, so columns 2 and 7 swap. In the quarter turn, (2, 1)
  // comes from (2, 6): the lower left corner moves to the upper left. The offset applies after the
  // half turn, so 9 - (x - 2) gives 11 - x and 7 - (y + 1) gives 6 - y.
  const struct {
    const char* what;
    Descriptor args;
    int (*sourceX)(int, int);  // where destination pixel (x, y) comes from
    int (*sourceY)(int, int);
  } cases[] = {
      {"flip horizontally", Args({{C("FTcs"), Enum("QCSt", "Qcsa")}, {C("Wdth"), percent(-100)}}),
       [](int x, int) { return 9 - x; }, [](int, int y) { return y; }},
      {"flip vertically", Args({{C("Hght"), percent(-100)}}), [](int x, int) { return x; }, [](int, int y) { return 7 - y; }},
      {"a quarter turn clockwise", Args({{C("Angl"), Value::UnitFloat(C("#Ang"), 90)}}),
       [](int, int y) { return y + 1; }, [](int x, int) { return 8 - x; }},
      {"a half turn, moved", Args({{C("Angl"), Value::UnitFloat(C("#Ang"), 180)}, {C("Ofst"), offset(2, -1)}}),
       [](int x, int) { return 11 - x; }, [](int, int y) { return 6 - y; }},
  };
  for (const Variant& v : kVariants) {
    if (v.selection) continue;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + Describe(v));
      Document& doc = OpenSquareLayer(Open(v));
      const Raster before = TargetPixels().Clone();
      MustPlay(C("Trnf"), c.args);
      EXPECT_EQ(doc.history().back().name, "Free Transform");
      const Raster& after = TargetPixels();
      // Whole pixels land on whole pixels, so interpolation should change almost nothing; one step
      // at 8 bits and two at 16 allow for rounding.
      const uint32_t tolerance = v.depth == 16 ? 2 : 1;
      for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
          const int sx = c.sourceX(x, y), sy = c.sourceY(x, y);
          // A destination pixel whose source lies outside the image must be fully transparent,
          // with colours of 0.
          const bool inside = sx >= 0 && sy >= 0 && sx < before.width() && sy < before.height();
          for (int ch = 0; ch < 4; ++ch) {
            const uint32_t want = inside ? before.at(sx, sy, ch) : 0;
            ASSERT_NEAR(double(after.at(x, y, ch)), double(want), tolerance) << x << "," << y << " channel " << ch;
          }
        }
      docs().Close(doc.id());
    }
  }
}

TEST_F(EverydayTest, FreeTransformScalesTheAreaAndRefusesWhatItCannotDo) {
  Document& doc = OpenSquareLayer(Open({8, false}));
  MustPlay(C("Trnf"), Args({{C("Wdth"), Value::UnitFloat(C("#Prc"), 50)}, {C("Hght"), Value::UnitFloat(C("#Prc"), 50)},
                            {C("Intr"), Enum("Intp", "Blnr")}}));
  double area = 0;
  const Raster& after = TargetPixels();
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      area += after.at(x, y, 3) / 255.0;
      // At half size the square covers [3.5, 6.5) x [2.5, 5.5), so it touches columns 3 to 6 and
      // rows 2 to 5, the outer ones only in part. Nothing may spill beyond them.
      if (x < 3 || x > 6 || y < 2 || y > 5) {
        ASSERT_EQ(after.at(x, y, 3), 0u) << x << "," << y;
      }
    }
  EXPECT_NEAR(area, 9, 0.5);  // a 6 x 6 square at half size
  // Another value under FTcs than the Qcsa used above is refused, not quietly treated as a
  // transform about the centre.
  EXPECT_EQ(Play(C("Trnf"), Args({{C("FTcs"), Enum("QCSt", "Qcs0")}})), kNotImplemented);
  EXPECT_NE(message_.find("reference point"), std::string::npos) << message_;
  // The background is made the target without a new command, so that the next transform is refused
  // because of the layer it meets and not because of its arguments.
  DocState s = doc.state();
  s.targetLayer = 0;
  doc.Retarget(s);
  EXPECT_EQ(Play(C("Trnf"), Args({{C("Wdth"), Value::UnitFloat(C("#Prc"), 50)}})), kNotAvailableErr);
  EXPECT_NE(message_.find("Transform: the background"), std::string::npos) << message_;
}


// ---------------------------------------------------------------------------
// Apply image
// ---------------------------------------------------------------------------

TEST_F(EverydayTest, ApplyImageBlendsALayersChannelsOntoTheTarget) {
  auto calculation = [](Value source, const char (&mode)[5], double opacity, bool invert) {
    return Args({{C("With"), Value::Object(C("Clcl"), Args({{C("T   "), source}, {C("Clcn"), Enum("Clcn", mode)},
                                                          {C("Opct"), Value::UnitFloat(C("#Prc"), opacity)},
                                                          {C("Invr"), Value::Boolean(invert)}}))}});
  };
  // Both references name a channel and then the layer that holds it. The first stands for the
  // three colours together, the second for red alone, which is then used for each channel of the
  // target.
  const Value rgb = Ref().Enum(C("Chnl"), C("Chnl"), C("RGB ")).Name(C("Lyr "), "Layer 1");
  const Value red = Ref().Enum(C("Chnl"), C("Chnl"), C("Rd  ")).Name(C("Lyr "), "Layer 1");
  const struct {
    const char* what;
    Descriptor args;
    int channel;  // -1: the same channel of the source, else this one in every channel
    bool invert;
    int mode;     // 0 normal, 1 multiply, 2 add
    double opacity;
  } cases[] = {
      {"multiply at half", calculation(rgb, "Mltp", 50, false), -1, false, 1, 0.5},
      {"red inverted, normal", calculation(red, "Nrml", 100, true), 0, true, 0, 1},
      {"add", calculation(rgb, "Add ", 100, false), -1, false, 2, 1},
  };
  for (const Variant& v : kVariants)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + Describe(v));
      Document& doc = Open(v);
      // s is a copy, so its rasters outlive the command: source and the selection are still read
      // from it after the document has changed. Only the target is moved, down to the background.
      DocState s = doc.state();
      s.targetLayer = 0;
      doc.Retarget(s);
      const Raster before = s.layers[0].pixels->Clone();
      const Raster& source = *s.layers[1].pixels;
      MustPlay(C("AppI"), c.args);
      const Raster& after = *doc.state().layers[0].pixels;
      const double full = Raster::MaxValue(v.depth);
      for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
          const double k = v.selection ? s.selection->at(x, y, 0) / full : 1;
          for (int ch = 0; ch < 3; ++ch) {
            const double b = before.at(x, y, ch) / full;
            // The source's stored values are used directly. Although the layer's transparency
            // varies, it has no part in the expected result.
            double top = source.at(x, y, c.channel < 0 ? ch : c.channel) / full;
            if (c.invert) top = 1 - top;
            const double blended = c.mode == 1 ? b * top : c.mode == 2 ? std::min(1.0, b + top) : top;
            // Multiply at half opacity with a base of 0.4 and a source of 0.5 blends to 0.2 and
            // ends at 0.3. Add stops at full scale, so bright pixels do not wrap round.
            const double want = (b + (blended - b) * c.opacity * k) * full;
            ASSERT_NEAR(after.at(x, y, ch), want, full / 255) << x << "," << y << " channel " << ch;
          }
        }
      docs().Close(doc.id());
    }
  Open({8, false});
  EXPECT_EQ(Play(C("AppI"), D()), kNoSuchKey);
  EXPECT_NE(message_.find("Apply Image: the key 'With'"), std::string::npos) << message_;
}

// Another open document as the source, named by its name or its identifier: its
// pixels place for place onto the active one's target; one of another size or
// depth is refused in words and nothing changes.
TEST_F(EverydayTest, ApplyImageTakesAnotherOpenDocumentOfTheSameSizeAsTheSource) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    Document& source = AddDocument(RampState(depth, 12, 9, false), "texture.png");
    DocState other = RampState(depth, 12, 9, false);
    // Unshare gives a raster that may be written, which a shared one may not. Inverting it makes
    // the target differ from the source; with two equal ramps the comparison below would pass even
    // if the command did nothing.
    Raster& flipped = Unshare(other.layers[0].pixels);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x)
        for (int c = 0; c < 3; ++c) flipped.set(x, y, c, Raster::MaxValue(depth) - flipped.at(x, y, c));
    Document& wrongSize = AddDocument(RampState(depth, 12, 10, false), "taller.png");
    Document& wrongDepth = AddDocument(RampState(depth == 8 ? 16 : 8, 12, 9, false), "deeper.png");
    // The target is added last so that it is the active document; the source and the two
    // unsuitable ones stay open behind it.
    Document& target = AddDocument(std::move(other), "photo.png");
    const Raster sourcePixels = source.state().layers[0].pixels->Clone();
    auto apply = [&](Value ref) {
      return Args({{C("With"), Value::Object(C("Clcl"), Args({{C("T   "), ref}, {C("Clcn"), Enum("Clcn", "Nrml")},
                                                            {C("Opct"), Value::UnitFloat(C("#Prc"), 100)}}))}});
    };
    // The first reference takes the merged image of the document with that title, the second a
    // named layer of the document with that identifier. The source has only its background, so
    // both must give the same pixels.
    const struct {
      const char* what;
      Value ref;
    } named[] = {
        {"by name", Ref().Enum(C("Chnl"), C("Chnl"), C("RGB ")).Ordinal(C("Lyr "), C("Mrgd")).Name(C("Dcmn"), "texture.png")},
        {"by identifier", Ref().Enum(C("Chnl"), C("Chnl"), C("RGB ")).Name(C("Lyr "), "Background").Id(C("Dcmn"), source.id())},
    };
    for (const auto& n : named) {
      SCOPED_TRACE(n.what);
      const DocState before = target.state();
      MustPlay(C("AppI"), apply(n.ref));
      EXPECT_EQ(docs().Active(), &target);
      EXPECT_EQ(FirstDifferenceForTest(*target.state().layers[0].pixels, sourcePixels), -1);
      EXPECT_EQ(FirstDifferenceForTest(*source.state().layers[0].pixels, sourcePixels), -1);
      // The inverted picture goes back in, or the second reference would start from a target that
      // already equals the source.
      target.Retarget(before);
    }
    // The size message is checked with both documents' measures, 12 x 10 against 12 x 9. For the
    // depth only the beginning of the words is fixed, as the depths swap between the two passes of
    // the loop.
    const struct {
      Document* doc;
      const char* words;
    } refused[] = {
        {&wrongSize, "\"taller.png\" of 12 x 10 pixels; the source must have the size of \"photo.png\" (12 x 9 pixels)"},
        {&wrongDepth, "\"deeper.png\" of "},
    };
    for (const auto& r : refused) {
      const Raster before = target.state().layers[0].pixels->Clone();
      EXPECT_EQ(Play(C("AppI"), apply(Ref().Enum(C("Chnl"), C("Chnl"), C("RGB ")).Name(C("Dcmn"), r.doc->title()))), kParamErr);
      EXPECT_NE(message_.find("Apply Image: the key 'T   '"), std::string::npos) << message_;
      EXPECT_NE(message_.find(r.words), std::string::npos) << message_;
      EXPECT_EQ(FirstDifferenceForTest(*target.state().layers[0].pixels, before), -1);
    }
    for (Document* d : {&source, &wrongSize, &wrongDepth, &target}) docs().Close(d->id());
  }
}

// ---------------------------------------------------------------------------
// A mask from another layer's transparency or mask
// ---------------------------------------------------------------------------

TEST_F(EverydayTest, MaskFromAnotherLayersTransparencyOrMask) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    Document& doc = Open({depth, false});
    DocState s = doc.state();
    // The new layer sits at index 2 and is the target, while Layer 1 below it provides the
    // transparency. Its mask can therefore only have come from another layer.
    Layer second = MakeLayer(s, 3, "Layer 2", false);
    s.layers.push_back(second);
    s.targetLayer = 2;
    doc.Commit(s, "another layer");
    // The layer's fourth channel is copied into a raster of one channel, the form a mask has, so
    // the two can be compared directly.
    const Raster alpha = [&] {
      Raster a(s.width, s.height, 1, depth);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) a.set(x, y, 0, s.layers[1].pixels->at(x, y, 3));
      return a;
    }();
    auto make = [&](const char (&channel)[5], const char* layer) {
      return Args({{C("Nw  "), Value::Class(C("Chnl"))}, {C("At  "), Ref().Enum(C("Chnl"), C("Chnl"), C("Msk "))},
                   {C("Usng"), Ref().Enum(C("Chnl"), C("Chnl"), C(channel)).Name(C("Lyr "), layer)}});
    };
    MustPlay(C("Mk  "), make("Trsp", "Layer 1"));
    ASSERT_TRUE(doc.state().layers[2].mask);
    EXPECT_EQ(FirstDifferenceForTest(*doc.state().layers[2].mask, alpha), -1);
    // The background's transparency is full everywhere; Layer 2's mask now is Layer 1's.
    s = doc.state();
    // The direction is now reversed: Layer 1 takes over the mask that Layer 2 has just been given,
    // and so ends up with its own transparency as its mask.
    s.targetLayer = 1;
    doc.Retarget(s);
    MustPlay(C("Mk  "), make("Msk ", "Layer 2"));
    EXPECT_EQ(FirstDifferenceForTest(*doc.state().layers[1].mask, alpha), -1);
    EXPECT_EQ(Play(C("Mk  "), make("Msk ", "Background")), kNotAvailableErr);  // Layer 1 has its mask now
    // A target that already has a mask is refused first, whatever the source. The mask has to be
    // removed before the other error, a source without a mask, can show.
    DocState noMask = doc.state();
    noMask.layers[1].mask.reset();
    doc.Retarget(noMask);
    EXPECT_EQ(Play(C("Mk  "), make("Msk ", "Background")), kParamErr);
    EXPECT_NE(message_.find("\"Background\", which has none"), std::string::npos) << message_;
    docs().Close(doc.id());
  }
}

// ---------------------------------------------------------------------------
// Layers, masks and selections made from channels
// ---------------------------------------------------------------------------

// A weight that changes along both axes, so that a row or a column taken for
// another shows.
Raster Graded(int w, int h, int depth, int salt) {
  // The weight takes seven levels from 0 to full. One step to the right adds 3 and one step down
  // adds 5 before the remainder is taken, so direct neighbours always differ. For x = 1, y = 0 and
  // salt 1 it is 255 * 4 / 6 = 170 at 8 bits. Another salt shifts the pattern, so a mask and a
  // selection in the same test are not alike.
  Raster m(w, h, 1, depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.set(x, y, 0, Raster::MaxValue(depth) * ((x * 3 + y * 5 + salt) % 7) / 6);
  return m;
}

TEST_F(EverydayTest, BackgroundFromALayerLaysItsColoursOverTheBackgroundColour) {
  const double colour[3] = {40, 120, 200};
  docs().background() = RGBColor{colour[0], colour[1], colour[2]};
  for (int depth : {8, 16})
    for (bool masked : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + " bits" + (masked ? ", masked" : ""));
      DocState s = RampState(depth);
      // The ramp background is removed first, so the image has a single layer at index 0 and no
      // background until the command makes one.
      s.layers.erase(s.layers.begin());
      s.targetLayer = 0;
      if (masked) s.layers[0].mask = MakeShared(Graded(s.width, s.height, depth, 1));
      const Layer layer = s.layers[0];
      Document& doc = AddDocument(std::move(s));
      MustPlay(C("Mk  "), Args({{C("null"), Ref().Class(C("BckL"))}}));
      const Layer& bg = doc.state().layers[0];
      ASSERT_TRUE(bg.background);
      ASSERT_FALSE(bg.mask);
      ASSERT_EQ(bg.pixels->channels(), 3);
      const double full = Raster::MaxValue(depth);
      for (int y = 0; y < layer.pixels->height(); ++y)
        for (int x = 0; x < layer.pixels->width(); ++x) {
          // Transparency and mask multiply into one weight, because the new background has
          // neither: it keeps three channels and no mask.
          const double a = layer.pixels->at(x, y, 3) / full * (masked ? layer.mask->at(x, y, 0) / full : 1.0);
          for (int c = 0; c < 3; ++c) {
            const double fill = std::lround(colour[c] / 255 * full);
            // The fill is rounded to the depth before mixing, and the sum is rounded once at the
            // end; the comparison is exact, so this order matters. At 8 bits a layer value of 200
            // with a = 127 / 255 over a fill of 40 gives 99.61 + 20.08, stored as 120.
            ASSERT_EQ(bg.pixels->at(x, y, c), static_cast<uint32_t>(std::lround(layer.pixels->at(x, y, c) * a + fill * (1 - a))))
                << x << "," << y << " channel " << c;
          }
        }
      docs().Close(doc.id());
    }
}

// A mask on the background makes it a layer first, opaque everywhere.
TEST_F(EverydayTest, AMaskRevealsOrHidesTheSelectionAndTurnsTheBackgroundIntoALayer) {
  for (int depth : {8, 16})
    for (TypeID how : {C("RvlS"), C("HdSl")})
      for (bool selected : {false, true}) {
        const bool hide = how == C("HdSl");
        SCOPED_TRACE(std::to_string(depth) + " bits" + (hide ? ", hiding" : ", revealing") +
                     (selected ? ", with a selection" : ""));
        DocState s = RampState(depth);
        s.targetLayer = 0;
        if (selected) s.selection = MakeShared(Graded(s.width, s.height, depth, 2));
        // The document gets a copy, so s still holds the selection and the three-channel
        // background that the results are compared with.
        Document& doc = AddDocument(s);
        MustPlay(C("Mk  "), Args({{C("Nw  "), Value::Class(C("Chnl"))},
                                  {C("At  "), Ref().Enum(C("Chnl"), C("Chnl"), C("Msk "))},
                                  {C("Usng"), Value::Enumerated(C("UsrM"), how)}}));
        const Layer& l = doc.state().layers[0];
        EXPECT_FALSE(l.background);
        // The background takes the name "Layer 0" and a fourth channel at full value. The hiding
        // is done by the mask alone, so no pixel is lost even where nothing shows.
        EXPECT_EQ(l.name, "Layer 0");
        ASSERT_EQ(l.pixels->channels(), 4);
        ASSERT_TRUE(l.mask);
        const Raster& was = *s.layers[0].pixels;
        const uint32_t full = Raster::MaxValue(depth);
        for (int y = 0; y < s.height; ++y)
          for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(l.pixels->at(x, y, c), was.at(x, y, c)) << x << "," << y;
            ASSERT_EQ(l.pixels->at(x, y, 3), full) << x << "," << y;
            // No selection counts as everything selected, so revealing gives a mask that is full
            // everywhere and hiding one that is 0 everywhere. With a selection of 85 at 8 bits,
            // hiding stores 170.
            const uint32_t k = selected ? s.selection->at(x, y, 0) : full;
            ASSERT_EQ(l.mask->at(x, y, 0), hide ? full - k : k) << x << "," << y;
          }
        docs().Close(doc.id());
      }
}

TEST_F(EverydayTest, MoveShiftsALayerAndItsMaskByAnOffset) {
  const struct {
    int dx, dy;
  } offsets[] = {{3, -2}, {-5, 4}, {0, 0}, {-13, 1}, {2, 9}};
  for (int depth : {8, 16})
    for (const auto& o : offsets) {
      SCOPED_TRACE(std::to_string(depth) + " bits, by " + std::to_string(o.dx) + "," + std::to_string(o.dy));
      DocState s = RampState(depth);
      s.layers[1].mask = MakeShared(Graded(s.width, s.height, depth, 3));
      Document& doc = AddDocument(s);
      MustPlay(C("move"), Args({{C("T   "), Value::Object(C("Ofst"), Args({{C("Hrzn"), Px(o.dx)}, {C("Vrtc"), Px(o.dy)}}))}}));
      const Layer& now = doc.state().layers[1];
      // The pixels with four channels and the mask with one go through the same check, paired as
      // plain pointers; now and s keep the rasters alive meanwhile. Area the layer has left is 0
      // in the mask as well.
      for (const auto& [after, before] : {std::pair{now.pixels.get(), s.layers[1].pixels.get()},
                                          std::pair{now.mask.get(), s.layers[1].mask.get()}})
        for (int y = 0; y < s.height; ++y)
          for (int x = 0; x < s.width; ++x) {
            const int sx = x - o.dx, sy = y - o.dy;
            const bool inside = sx >= 0 && sy >= 0 && sx < s.width && sy < s.height;
            for (int c = 0; c < before->channels(); ++c)
              ASSERT_EQ(after->at(x, y, c), inside ? before->at(sx, sy, c) : 0u)
                  << x << "," << y << " channel " << c << " of " << before->channels();
          }
      // The background lies under the moved layer and must stay where it is.
      EXPECT_EQ(FirstDifferenceForTest(*doc.state().layers[0].pixels, *s.layers[0].pixels), -1);
      docs().Close(doc.id());
    }
}

TEST_F(EverydayTest, SelectionsLoadFromTransparencyAColourChannelOrARectangle) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    const DocState s = RampState(depth);
    Document& doc = AddDocument(s);
    const Raster& layer = *s.layers[1].pixels;
    const uint32_t full = Raster::MaxValue(depth);
    // Right and bottom are the first column and row outside: the rectangle selects columns 3 to 9
    // and rows 2 to 5.
    const Value rect = Value::Object(C("Rctn"), Args({{C("Top "), Px(2)}, {C("Left"), Px(3)}, {C("Btom"), Px(6)}, {C("Rght"), Px(10)}}));
    // want gives the expected weight at a pixel. The green row expects the target layer's stored
    // green value, untouched by its varying transparency; the background has no transparency
    // channel and therefore counts as full everywhere.
    const struct {
      const char* what;
      Value to;
      int target;
      std::function<uint32_t(int, int)> want;
    } cases[] = {
        {"a layer's transparency", Ref().Enum(C("Chnl"), C("Chnl"), C("Trsp")), 1,
         [&](int x, int y) { return layer.at(x, y, 3); }},
        {"the green channel", Ref().Enum(C("Chnl"), C("Chnl"), C("Grn ")), 1,
         [&](int x, int y) { return layer.at(x, y, 1); }},
        {"the background's transparency", Ref().Enum(C("Chnl"), C("Chnl"), C("Trsp")), 0, [&](int, int) { return full; }},
        {"a rectangle", rect, 1, [&](int x, int y) { return x >= 3 && x < 10 && y >= 2 && y < 6 ? full : 0u; }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // The state is taken afresh with the selection left by the case before, so each load must
      // replace that selection and not combine with it.
      DocState targeted = doc.state();
      targeted.targetLayer = c.target;
      doc.Retarget(targeted);
      MustPlay(C("setd"), Args({{C("null"), Ref().Property(C("Chnl"), C("fsel"))}, {C("T   "), c.to}}));
      const Raster& m = *doc.state().selection;
      ASSERT_EQ(m.channels(), 1);
      // The loaded selection has to match the document's depth, because its values are used
      // directly as weights up to the largest value of that depth.
      ASSERT_EQ(m.depth(), depth);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) ASSERT_EQ(m.at(x, y, 0), c.want(x, y)) << x << "," << y;
    }
    docs().Close(doc.id());
  }
}

// Into a one-channel target (a mask) an RGB source gives its grey; transparency
// comes from a layer, or is full from the opaque background.
TEST_F(EverydayTest, ApplyImageIntoAMaskTakesTheSourcesGreyOrTransparency) {
  for (const Variant& v : kVariants) {
    const DocState base = [&] {
      DocState s = RampState(v.depth);
      s.layers[1].mask = MakeShared(Graded(s.width, s.height, v.depth, 5));
      // The command writes to whatever is being edited, so this setting sends the result to the
      // mask of the layer and not to its colours.
      s.target = EditTarget::LayerMask;
      if (v.selection) s.selection = MakeShared(Graded(s.width, s.height, v.depth, 4));
      return s;
    }();
    const Raster& background = *base.layers[0].pixels;
    const Raster& layer = *base.layers[1].pixels;
    const uint32_t full = Raster::MaxValue(v.depth);
    // The usual luma weights add up to 1, so white stays at full scale. Adding 0.5 before the cut
    // to a whole number rounds to the nearest value, and the command must arrive at exactly the
    // same figure.
    auto grey = [&](int x, int y) {
      return static_cast<uint32_t>(0.299 * background.at(x, y, 0) + 0.587 * background.at(x, y, 1) +
                                   0.114 * background.at(x, y, 2) + 0.5);
    };
    const struct {
      const char* what;
      Value source;
      bool invert;
      std::function<uint32_t(int, int)> top;
    } cases[] = {
        {"the background's grey", Ref().Enum(C("Chnl"), C("Chnl"), C("RGB ")).Name(C("Lyr "), "Background"), false, grey},
        {"the background's grey inverted", Ref().Enum(C("Chnl"), C("Chnl"), C("RGB ")).Name(C("Lyr "), "Background"), true,
         grey},
        {"a layer's transparency", Ref().Enum(C("Chnl"), C("Chnl"), C("Trsp")).Name(C("Lyr "), "Layer 1"), false,
         [&](int x, int y) { return layer.at(x, y, 3); }},
        {"the background's transparency inverted", Ref().Enum(C("Chnl"), C("Chnl"), C("Trsp")).Name(C("Lyr "), "Background"),
         true, [&](int, int) { return full; }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + Describe(v));
      Document& doc = AddDocument(base);
      // No opacity is given here, and the expected values show that this means full strength.
      MustPlay(C("AppI"), Args({{C("With"), Value::Object(C("Clcl"), Args({{C("T   "), c.source}, {C("Clcn"), Enum("Clcn", "Nrml")},
                                                                         {C("Invr"), Value::Boolean(c.invert)}}))}}));
      const Raster& before = *base.layers[1].mask;
      const Raster& after = *doc.state().layers[1].mask;
      for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x) {
          // Inverting applies to the source value before it is blended, and the grey is rounded
          // before it is inverted. The background's full transparency turns into 0, which clears
          // the mask.
          const double top = c.invert ? full - c.top(x, y) : c.top(x, y);
          const double k = v.selection ? base.selection->at(x, y, 0) / double(full) : 1;
          const double want = before.at(x, y, 0) + (top - before.at(x, y, 0)) * k;
          // Without a selection the source simply replaces the mask and must match exactly; with
          // one, the blend may round by up to one step.
          ASSERT_NEAR(after.at(x, y, 0), want, v.selection ? 1.0 : 0.0) << x << "," << y;
        }
      // The layer's own four channels must not change when its mask is the target.
      EXPECT_EQ(FirstDifferenceForTest(*doc.state().layers[1].pixels, layer), -1);
      docs().Close(doc.id());
    }
  }
}

}  // namespace
}  // namespace tessela::hostapp::testing
