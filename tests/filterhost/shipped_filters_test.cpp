// The two shipped filter plug-ins run by the filter host on real documents: the
// preview helper's size, pixel and mean-level replies and the histogram filter's
// levels, compared with what the document holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/registry.h"

namespace tessela::hostapp {
namespace {

// The parameter is a reference to an array of five chars, so only a four-character literal with
// its terminator compiles. That is why short keys are padded, as in "Nm  ".
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

class ShippedFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.log = [](const std::string&) {};
    host_.plugins().LoadFolder(TESSELA_PLUGIN_DIR);
    preview_ = StringIDToTypeID("788F5A74-B008-4992-839A-4818417D2B2D");
    // Both plug-ins are looked up by the event they answer. A skip raised in SetUp also keeps the
    // test body from running, so a build without them reports skipped tests rather than failures.
    if (!host_.plugins().FindByEvent(preview_) || !host_.plugins().FindByEvent(C("hstg")))
      GTEST_SKIP() << "the shipped filter plug-ins are not built";
  }

  // Builds a one-layer document around the raster and hands it to the host, which owns it; the
  // caller gets a reference. Size and depth are read before the raster is moved into the layer.
  // Tests that open several documents rely on the newest being the one the filters work on.
  Document& Open(Raster pixels, ColorMode mode, bool background) {
    DocState st;
    st.width = pixels.width();
    st.height = pixels.height();
    st.mode = mode;
    st.depth = pixels.depth();
    Layer layer = MakeLayer(st, 1, background ? "Background" : "Layer 1", background);
    layer.pixels = MakeShared(std::move(pixels));
    st.layers.push_back(layer);
    return host_.documents().Add(std::make_unique<Document>(host_.documents().NewDocumentId(), st, "Open"));
  }

  // Plays the preview helper with "command" and the keys given, and takes its reply.
  std::optional<Descriptor> AskPreview(int command, std::initializer_list<std::pair<const char*, int>> keys,
                                       const char* replyKey) {
    Descriptor args, result;
    args.Put(StringIDToTypeID("command"), Value::Integer(command));
    for (const auto& [k, v] : keys) args.Put(StringIDToTypeID(k), Value::Integer(v));
    // The reply does not come back in "result": the helper leaves it in the host's registry under
    // replyKey.
    EXPECT_EQ(host_.Play(preview_, &args, kDialogSilent, result), 1);  // it always answers 1
    auto reply = host_.registry().Get(replyKey);
    // Erasing the entry keeps a later call that leaves no reply from passing with this one's data.
    host_.registry().Erase(replyKey);
    return reply;
  }

  Host host_;
  TypeID preview_ = 0;
};

Raster Random(int w, int h, int channels, int depth, unsigned seed) {
  Raster r(w, h, channels, depth);
  std::mt19937 rng(seed);
  // Both bounds are inclusive, so the highest level of the depth can occur as well.
  std::uniform_int_distribution<uint32_t> d(0, Raster::MaxValue(depth));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) r.set(x, y, c, d(rng));
  return r;
}

TEST_F(ShippedFiltersTest, PreviewHelperHandsOutSizeAndPixels) {
  for (int depth : {8, 16}) {
    Document& doc = Open(Random(45, 29, 4, depth, 3), ColorMode::RGB, false);
    auto size = AskPreview(0, {}, "imageData");
    ASSERT_TRUE(size);
    int32_t w = 0, h = 0, d = 0;
    size->GetInteger(StringIDToTypeID("imageWidth"), w);
    size->GetInteger(StringIDToTypeID("imageHeight"), h);
    size->GetInteger(StringIDToTypeID("imageDepth"), d);
    EXPECT_EQ(w, 45);
    EXPECT_EQ(h, 29);
    EXPECT_EQ(d, depth);

    // Offset and size differ between the axes, so swapped coordinates or a tile taken from the
    // corner would not match the document.
    auto pixels = AskPreview(1, {{"imageOffsetX", 3}, {"imageOffsetY", 2}, {"imageWidth", 17}, {"imageHeight", 11}},
                             "imageData");
    ASSERT_TRUE(pixels);
    int32_t rowBytes = 0, planes = 0;
    pixels->GetInteger(StringIDToTypeID("imageRowBytes"), rowBytes);
    pixels->GetInteger(StringIDToTypeID("imagePlanes"), planes);
    EXPECT_EQ(planes, 4);
    const Value* blob = pixels->Find(StringIDToTypeID("imageData"));
    ASSERT_TRUE(blob && blob->type == typeRawData);
    ASSERT_EQ(blob->data.size(), size_t(rowBytes) * 11);
    const Raster& px = *doc.state().layers[0].pixels;
    const int bytes = depth / 8;
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 17; ++x)
        for (int c = 0; c < 4; ++c) {
          // The row stride is the one the reply states, and the four samples of a pixel lie side
          // by side. At 16 bits, channel 3 of pixel (2, 1) starts at rowBytes + (2 * 4 + 3) * 2 =
          // rowBytes + 22.
          size_t at = size_t(y) * rowBytes + (size_t(x) * 4 + c) * bytes;
          // 16-bit samples are put together low byte first.
          uint32_t v = bytes == 1 ? blob->data[at] : uint32_t(blob->data[at] | (blob->data[at + 1] << 8));
          ASSERT_EQ(v, px.at(3 + x, 2 + y, c)) << depth << " " << x << "," << y << "," << c;
        }
    // The one state is the opening; asking for size and pixels must not add another.
    EXPECT_EQ(doc.history().size(), 1u);
  }
}

TEST_F(ShippedFiltersTest, PreviewHelperMeasuresTheMeanLevel) {
  // 300 x 700: tiles of 256, 256 and 188 rows and of 256 and 44 columns.
  Raster grey = Random(300, 700, 1, 8, 5);
  // The sum is exact: at most 210000 * 255 = 53550000, far below where a double loses whole
  // numbers. It has to be taken before the raster is moved into the document.
  double sum = 0;
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 300; ++x) sum += grey.at(x, y, 0);
  Document& doc = Open(std::move(grey), ColorMode::Grayscale, true);
  auto reply = AskPreview(2, {}, "histogramData");
  ASSERT_TRUE(reply);
  double mean = -1;
  reply->GetFloat(StringIDToTypeID("mean"), mean);
  // The tiles differ in size, so an unweighted average of the tile means would in general miss
  // this value.
  EXPECT_DOUBLE_EQ(mean, sum / (300.0 * 700.0));
  EXPECT_EQ(doc.history().size(), 1u);
}

// The level below which a share of one channel's pixels lie, as the histogram
// filter defines it, counted here directly.
int LevelAt(const Raster& r, int channel, int percent, const Raster* sel) {
  std::vector<uint64_t> counts(Raster::MaxValue(r.depth()) + 1, 0);
  uint64_t total = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      // A pixel counts as selected from half of the range upward, which is 128 in an 8-bit
      // selection.
      if (sel && sel->at(x, y, 0) < (Raster::MaxValue(sel->depth()) + 1) / 2) continue;
      ++counts[r.at(x, y, channel)];
      ++total;
    }
  // Multiplying first keeps the precision, and the division rounds down: 10 percent of the 2257
  // pixels of a 61 x 37 image gives 225. A threshold of 0 is met at once, so level 0 is the
  // answer.
  const uint64_t threshold = total * percent / 100;
  uint64_t running = 0;
  for (size_t level = 0; level < counts.size(); ++level) {
    running += counts[level];
    // 16-bit levels are reported on the 8-bit scale: 16384 becomes 128, and 32768 would give 256,
    // hence the limit of 255.
    if (running >= threshold) return r.depth() == 16 ? std::min<int>(int(level) / 128, 255) : int(level);
  }
  return 255;
}

TEST_F(ShippedFiltersTest, HistogramFilterMeasuresTheSelectedPixels) {
  for (int depth : {8, 16})
    for (bool selected : {false, true}) {
      Raster px = Random(61, 37, 3, depth, 9);
      Document& doc = Open(px.Clone(), ColorMode::RGB, true);
      Raster sel(61, 37, 1, depth);
      sel.Fill(0);
      // The selected block is 40 x 25 = 1000 pixels; the rest stays at 0 and must not be counted.
      for (int y = 5; y < 30; ++y)
        for (int x = 10; x < 50; ++x) sel.set(x, y, 0, Raster::MaxValue(depth));
      // Committing the selection adds a history state, which is why the last check expects two
      // states in this case.
      if (selected) {
        DocState st = doc.state();
        st.selection = MakeShared(sel.Clone());
        doc.Commit(st, "Select");
      }
      List requests;
      // Each request reads name=channel letter and three-digit percentage: "R010" is matched below
      // by LevelAt with channel 0 and 10 percent.
      requests.Append(Value::String("Low=R010"));
      requests.Append(Value::String("High=G090"));
      requests.Append(Value::String("Mid=B050"));
      Descriptor args, result;
      args.Put(C("hVal"), Value::ListOf(requests));
      ASSERT_EQ(host_.Play(C("hstg"), &args, kDialogSilent, result), 0);
      auto dict = host_.registry().Get("CVDictionary");
      ASSERT_TRUE(dict);
      const List* entries = dict->GetList(C("hVal"));
      ASSERT_TRUE(entries);
      const std::pair<const char*, int> expected[] = {
          {"Low", LevelAt(px, 0, 10, selected ? &sel : nullptr)},
          {"High", LevelAt(px, 1, 90, selected ? &sel : nullptr)},
          {"Mid", LevelAt(px, 2, 50, selected ? &sel : nullptr)}};
      for (const auto& [name, level] : expected) {
        bool found = false;
        for (const Value& e : entries->Items()) {
          std::string n;
          // Entries are found by name, so their order in the list does not matter.
          if (!e.object || !e.object->GetString(C("Nm  "), n) || n != name) continue;
          // No level is negative, so an entry without a value fails the comparison.
          int32_t v = -1;
          e.object->GetInteger(C("Vl  "), v);
          EXPECT_EQ(v, level) << name << " depth " << depth << " selected " << selected;
          found = true;
        }
        EXPECT_TRUE(found) << name;
      }
      // It only measures: no pixels changed, no history state for the filter.
      EXPECT_EQ(doc.history().size(), selected ? 2u : 1u);
    }
}

}  // namespace
}  // namespace tessela::hostapp
