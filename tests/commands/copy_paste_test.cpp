// Copy merged and paste checked pixel by pixel against the composite, worked out
// here sample by sample, and the sharing between clipboard, composite and layers
// checked to hold only until one of them is written.
#include <algorithm>

#include "command_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Samples that differ from pixel to pixel, row to row and channel to channel, so
// that a row or column offset shows.
Raster Pattern(int w, int h, int channels, int depth, int seed) {
  Raster r(w, h, channels, depth);
  const uint32_t maxv = Raster::MaxValue(depth);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        r.set(x, y, c, static_cast<uint32_t>((x * 37 + y * 101 + c * 53 + seed * 17) * (depth == 16 ? 97 : 1) % (maxv + 1)));
  return r;
}

enum class Content { Background, BackgroundAndLayer, TransparentLayer };
enum class Selection { None, All, Rectangle, Soft };

DocState MakeState(int w, int h, ColorMode mode, int depth, Content content, Selection selection) {
  DocState s;
  s.width = w, s.height = h, s.mode = mode, s.depth = depth;
  const int cc = s.colorChannels();
  const uint32_t maxv = Raster::MaxValue(depth);
  if (content != Content::TransparentLayer) {
    Layer bg = MakeLayer(s, 1, "Background", true);
    bg.pixels = MakeShared(Pattern(w, h, cc, depth, 1));
    s.layers.push_back(std::move(bg));
  }
  if (content != Content::Background) {
    Layer l = MakeLayer(s, 2, "Layer 1", false);
    Raster p = Pattern(w, h, cc + 1, depth, 2);
    for (int y = 0; y < h; ++y)  // transparency from nothing to everything
      for (int x = 0; x < w; ++x) p.set(x, y, cc, static_cast<uint32_t>((x + y * w) * maxv / (w * h - 1)));
    l.pixels = MakeShared(std::move(p));
    s.layers.push_back(std::move(l));
  }
  s.targetLayer = static_cast<int>(s.layers.size()) - 1;
  if (selection != Selection::None) {
    Raster m(w, h, 1, depth);
    m.Fill(selection == Selection::All ? maxv : 0);
    // Rows 2..h-2, columns 3..w-2; the soft one weighs each pixel differently.
    if (selection != Selection::All)
      for (int y = 2; y < h - 1; ++y)
        for (int x = 3; x < w - 1; ++x)
          m.set(x, y, 0, selection == Selection::Rectangle ? maxv : 1 + (x * 13 + y * 7) * (maxv - 1) / (w * 13 + h * 7));
    s.selection = MakeShared(std::move(m));
  }
  return s;
}

// What copy merged must put on the clipboard, from the composite sample by sample.
Raster ExpectedClip(const DocState& s, int& left, int& top) {
  const int cc = s.colorChannels();
  const uint32_t maxv = Raster::MaxValue(s.depth);
  const Raster composite = CompositeImage(s, true);
  left = s.width, top = s.height;
  int right = 0, bottom = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (!s.selection || s.selection->at(x, y, 0) > 0)
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  Raster clip(right - left, bottom - top, cc + 1, s.depth);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      for (int c = 0; c < cc; ++c) clip.set(x - left, y - top, c, composite.at(x, y, c));
      uint64_t a = composite.channels() > cc ? composite.at(x, y, cc) : maxv;
      if (s.selection) a = (a * s.selection->at(x, y, 0) + maxv / 2) / maxv;
      clip.set(x - left, y - top, cc, static_cast<uint32_t>(a));
    }
  return clip;
}

struct Case {
  const char* name;
  ColorMode mode;
  Content content;
  Selection selection;
};

TEST_F(CommandTest, CopyMergedAndPasteGiveTheCompositeInsideTheSelection) {
  const Case cases[] = {
      {"opaque RGB, nothing selected", ColorMode::RGB, Content::Background, Selection::None},
      {"opaque RGB, all selected", ColorMode::RGB, Content::Background, Selection::All},
      {"layer over background, rectangle", ColorMode::RGB, Content::BackgroundAndLayer, Selection::Rectangle},
      {"layer over background, soft selection", ColorMode::RGB, Content::BackgroundAndLayer, Selection::Soft},
      {"transparent layer, nothing selected", ColorMode::RGB, Content::TransparentLayer, Selection::None},
      {"transparent layer, all selected", ColorMode::RGB, Content::TransparentLayer, Selection::All},
      {"transparent layer, soft selection", ColorMode::RGB, Content::TransparentLayer, Selection::Soft},
      {"grey transparent layer, rectangle", ColorMode::Grayscale, Content::TransparentLayer, Selection::Rectangle},
      {"grey layer over background, soft", ColorMode::Grayscale, Content::BackgroundAndLayer, Selection::Soft},
  };
  for (const Case& k : cases)
    for (int depth : {8, 16}) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(depth) + " bits");
      const int w = 11, h = 7;
      Document& doc = AddDocument(MakeState(w, h, k.mode, depth, k.content, k.selection));
      const int cc = doc.state().colorChannels();
      int left, top;
      const Raster expected = ExpectedClip(doc.state(), left, top);
      MustPlay(C("CpyM"));
      const Clipboard& board = docs().clipboard();
      ASSERT_FALSE(board.empty());
      if (k.content == Content::Background && (k.selection == Selection::None || k.selection == Selection::All)) {
        // The whole of an opaque image is kept without a transparency channel.
        Raster colours = board.pixels->Clone();
        colours.AppendChannel(Raster::MaxValue(depth));
        EXPECT_EQ(board.pixels->channels(), cc);
        EXPECT_EQ(FirstDifferenceForTest(colours, expected), -1);
      } else {
        EXPECT_EQ(FirstDifferenceForTest(*board.pixels, expected), -1);
      }
      EXPECT_EQ(board.left, left);
      EXPECT_EQ(board.top, top);

      // Pasted back into the same document it lands where it came from, on a new
      // layer transparent everywhere else.
      const size_t layers = doc.state().layers.size();
      MustPlay(C("past"));
      ASSERT_EQ(doc.state().layers.size(), layers + 1);
      const Layer& pasted = doc.state().target_layer();
      EXPECT_EQ(pasted.name, "Layer " + std::to_string(k.content == Content::Background ? 1 : 2));
      Raster placed(w, h, cc + 1, depth);
      placed.Fill(0);
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
          for (int c = 0; c <= cc; ++c) placed.set(left + x, top + y, c, expected.at(x, y, c));
      EXPECT_EQ(FirstDifferenceForTest(*pasted.pixels, placed), -1);
      EXPECT_FALSE(doc.state().selection);
    }
}

TEST_F(CommandTest, PasteCentresWhatDoesNotFitAndCutsWhatFallsOutside) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    // 9 x 6 copied from a larger image, pasted into a 5 x 4 one: centred at (-2, -1).
    AddDocument(MakeState(9, 6, ColorMode::RGB, depth, Content::TransparentLayer, Selection::None));
    MustPlay(C("CpyM"));
    const Raster clip = docs().clipboard().pixels->Clone();
    Document& small = AddDocument(MakeState(5, 4, ColorMode::RGB, depth, Content::Background, Selection::None));
    MustPlay(C("past"));
    const Raster& layer = *small.state().target_layer().pixels;
    ASSERT_EQ(layer.width(), 5);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(layer.at(x, y, c), clip.at(x + 2, y + 1, c)) << x << "," << y << "," << c;

    // A 7 x 4 piece from (3, 2) lands there again where it fits, else in the middle.
    AddDocument(MakeState(11, 7, ColorMode::RGB, depth, Content::TransparentLayer, Selection::Rectangle));
    MustPlay(C("CpyM"));
    const Raster piece = docs().clipboard().pixels->Clone();
    ASSERT_EQ(piece.width(), 7);
    ASSERT_EQ(piece.height(), 4);
    struct Target {
      int w, h, left, top;
    };
    for (const Target& t : {Target{20, 9, 3, 2}, Target{9, 12, 1, 4}}) {
      Document& to = AddDocument(MakeState(t.w, t.h, ColorMode::RGB, depth, Content::Background, Selection::None));
      MustPlay(C("past"));
      const Raster& got = *to.state().target_layer().pixels;
      for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
          const bool inside = x >= t.left && x < t.left + 7 && y >= t.top && y < t.top + 4;
          for (int c = 0; c < 4; ++c)
            ASSERT_EQ(got.at(x, y, c), inside ? piece.at(x - t.left, y - t.top, c) : 0u)
                << t.w << "x" << t.h << " at " << x << "," << y << "," << c;
        }
    }
  }
}

TEST_F(CommandTest, SharedClipboardCompositeAndLayersPartWhenOneIsWritten) {
  // One transparent layer is its own composite: copied whole, clipboard and layer
  // hold the same pixels; a pasted whole image holds them a third time.
  Document& doc = AddDocument(MakeState(8, 5, ColorMode::RGB, 8, Content::TransparentLayer, Selection::None));
  const Raster original = doc.state().layers[0].pixels->Clone();
  MustPlay(C("CpyM"));
  MustPlay(C("past"));
  ASSERT_EQ(doc.state().layers.size(), 2u);
  EXPECT_EQ(FirstDifferenceForTest(*doc.state().layers[1].pixels, original), -1);

  // Inverting the pasted layer changes neither the layer below nor the clipboard.
  MustPlay(C("Invr"));
  const Raster& inverted = *doc.state().layers[1].pixels;
  EXPECT_EQ(inverted.at(3, 2, 0), 255 - original.at(3, 2, 0));
  EXPECT_EQ(inverted.at(3, 2, 3), original.at(3, 2, 3));
  EXPECT_EQ(FirstDifferenceForTest(*doc.state().layers[0].pixels, original), -1);
  EXPECT_EQ(FirstDifferenceForTest(*docs().clipboard().pixels, original), -1);

  // Nor does inverting the original layer change the clipboard or the history.
  MustPlay(C("slct"), [] { Descriptor d; d.Put(C("null"), Ref().Index(C("Lyr "), 1)); return d; }());
  MustPlay(C("Invr"));
  EXPECT_EQ(doc.state().layers[0].pixels->at(3, 2, 0), 255 - original.at(3, 2, 0));
  EXPECT_EQ(FirstDifferenceForTest(*docs().clipboard().pixels, original), -1);
  EXPECT_EQ(FirstDifferenceForTest(*doc.history().front().state.layers[0].pixels, original), -1);

  // A duplicate merged shares the background until the duplicate is changed.
  Document& opaque = AddDocument(MakeState(8, 5, ColorMode::RGB, 16, Content::Background, Selection::None));
  const Raster background = opaque.state().layers[0].pixels->Clone();
  MustPlay(C("Dplc"), [] { Descriptor d; d.Put(C("null"), Ref().Ordinal(C("Dcmn"), C("Trgt"))); d.Put(C("Mrgd"), Value::Boolean(true)); return d; }());
  Document& copy = active();
  ASSERT_NE(&copy, &opaque);
  EXPECT_EQ(FirstDifferenceForTest(*copy.state().layers[0].pixels, background), -1);
  MustPlay(C("Invr"));
  EXPECT_NE(copy.state().layers[0].pixels->at(1, 1, 2), background.at(1, 1, 2));
  EXPECT_EQ(FirstDifferenceForTest(*opaque.state().layers[0].pixels, background), -1);
}

// The whole of an opaque duplicate copied merged and the duplicate closed, as an
// effect's merge-back does: the clipboard alone holds the pixels, and the paste gives
// them transparency in their own memory, shared by the clipboard and the new layer.
TEST_F(CommandTest, PasteOfAnOpaqueCopyGainsTransparencyInPlace) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    Document& doc = AddDocument(MakeState(9, 6, ColorMode::RGB, depth, Content::Background, Selection::None));
    const uint32_t maxv = Raster::MaxValue(depth);
    MustPlay(C("Dplc"), [] { Descriptor d; d.Put(C("null"), Ref().Ordinal(C("Dcmn"), C("Trgt"))); d.Put(C("Mrgd"), Value::Boolean(true)); return d; }());
    ASSERT_NE(&active(), &doc);
    MustPlay(C("Invr"));
    const Raster inverted = active().state().layers[0].pixels->Clone();
    MustPlay(C("CpyM"));
    MustPlay(C("Cls "), [] { Descriptor d; d.Put(C("Svng"), Value::Enumerated(C("YsN "), C("N   "))); return d; }());
    ASSERT_EQ(&active(), &doc);
    ASSERT_EQ(docs().clipboard().pixels.use_count(), 1);
    const Raster* held = docs().clipboard().pixels.get();

    MustPlay(C("past"));
    const Layer& pasted = doc.state().target_layer();
    EXPECT_EQ(pasted.pixels.get(), held);
    EXPECT_EQ(docs().clipboard().pixels.get(), held);
    Raster expected = inverted.Clone();
    expected.AppendChannel(maxv);
    EXPECT_EQ(FirstDifferenceForTest(*pasted.pixels, expected), -1);
    EXPECT_EQ(pasted.pixels->at(8, 5, 0), maxv - doc.state().layers[0].pixels->at(8, 5, 0));

    // Pasted again, the same pixels: the widened clipboard shows what was copied.
    MustPlay(C("past"));
    EXPECT_EQ(FirstDifferenceForTest(*doc.state().target_layer().pixels, expected), -1);
  }
}

// An opaque normal layer on top hides what is below it; anything that lets the
// layers below show through must still reach them.
TEST_F(CommandTest, CompositeUnderAnOpaqueTopLayerIsThatLayerUnlessSomethingShowsThrough) {
  enum class Change { None, OneTranslucentPixel, Opacity, Mask, Multiply, Hidden, HiddenLayerAbove };
  const struct {
    const char* name;
    Change change;
    bool hidden;  // the composite is the top layer's colours
  } cases[] = {
      {"opaque top layer", Change::None, true},
      {"a hidden layer above it", Change::HiddenLayerAbove, true},
      {"one pixel half transparent", Change::OneTranslucentPixel, false},
      {"opacity 90", Change::Opacity, false},
      {"a mask", Change::Mask, false},
      {"multiply", Change::Multiply, false},
      {"the top layer hidden", Change::Hidden, false},
  };
  for (const auto& k : cases)
    for (int depth : {8, 16}) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(depth) + " bits");
      const uint32_t maxv = Raster::MaxValue(depth);
      DocState s = MakeState(9, 6, ColorMode::RGB, depth, Content::Background, Selection::None);
      Layer top = MakeLayer(s, 5, "Top", false);
      Raster p = Pattern(9, 6, 4, depth, 3);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) p.set(x, y, 3, maxv);
      if (k.change == Change::OneTranslucentPixel) p.set(8, 5, 3, maxv / 2);
      top.pixels = MakeShared(std::move(p));
      if (k.change == Change::Opacity) top.opacity = 90;
      if (k.change == Change::Multiply) top.blend = BlendMode::Multiply;
      if (k.change == Change::Hidden) top.visible = false;
      if (k.change == Change::Mask) {
        Raster m(9, 6, 1, depth);
        m.Fill(maxv);
        m.set(4, 2, 0, maxv / 2);
        top.mask = MakeShared(std::move(m));
      }
      s.layers.push_back(top);
      if (k.change == Change::HiddenLayerAbove) {
        Layer above = MakeLayer(s, 6, "Above", false);
        Unshare(above.pixels).Fill(maxv / 3);
        above.visible = false;
        s.layers.push_back(std::move(above));
      }
      const Raster flat = CompositeImage(s, false);
      const Raster kept = CompositeImage(s, true);
      EXPECT_EQ(FirstDifferenceForTest(flat, kept), -1);
      ASSERT_EQ(flat.channels(), 3);
      const Raster& t = *top.pixels;
      const Raster& below = *s.layers[0].pixels;
      bool allTop = true, allBelow = true;
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
          for (int c = 0; c < 3; ++c) {
            allTop = allTop && flat.at(x, y, c) == t.at(x, y, c);
            allBelow = allBelow && flat.at(x, y, c) == below.at(x, y, c);
          }
      EXPECT_EQ(allTop, k.hidden);
      if (k.change == Change::Hidden) {
        EXPECT_TRUE(allBelow);
      }
    }
}

}  // namespace
}  // namespace tessela::hostapp::testing
