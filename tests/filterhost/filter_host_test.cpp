// The filter host against a real filter plug-in (tests/filterhost/plugins/probe.cpp):
// the pixels it reads through advanceState and the channel ports, what its output
// does to the document, its history, and the filter cases of its property list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tessela/hostapp/document.h"
#include "tessela/hostapp/document_set.h"
#include "tessela/hostapp/filter_host.h"
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/hostapp/registry.h"

namespace tessela::hostapp {
namespace {

// The reference to a five-element array accepts only four-character literals, so a shorter key has
// to be padded, as in "Top ", or it does not compile.
constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }
constexpr TypeID kProbe = C("FPrb");
constexpr TypeID kMatted = C("FPrm");
constexpr TypeID kOutside = C("FPro");
constexpr TypeID kPicky = C("FPrp");

// The fixed seed makes a run repeatable, and the tests compare against the raster itself rather
// than stored numbers, so the values drawn do not matter. The distribution includes both ends, so
// 0 and the depth's full value can turn up.
Raster Random(int w, int h, int channels, int depth, unsigned seed) {
  Raster r(w, h, channels, depth);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> dist(0, Raster::MaxValue(depth));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) r.set(x, y, c, dist(rng));
  return r;
}

// Tests fill this by position: width, height, mode, depth, transparency. The default sides differ,
// so swapped rows and columns cannot go unnoticed.
struct DocSpec {
  int width = 37, height = 23;
  ColorMode mode = ColorMode::RGB;
  int depth = 8;
  bool transparency = false;  // a normal layer instead of a background
};

// Each test gets a fresh host with the probe loaded. The usual path is Open, then Play with the
// probe's command keys, then either Reply for what the plug-in saw or the document's state and
// history for what the host did with its output.
class FilterHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>();
    host_->log = [](const std::string&) {};
    host_->plugins().LoadFolder(FILTER_PROBE_DIR);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a host
    // that did not find the plug-in.
    ASSERT_NE(host_->plugins().FindByEvent(kProbe), nullptr);
  }
  // The options live outside the host, so a new Host does not reset them. Restoring the defaults
  // here, which also happens after a failed assertion, keeps one test's tile size, row alignment
  // or buffer limit from reaching the next.
  void TearDown() override { FilterOptions() = FilterHostOptions{}; }

  // The document set owns the document and the caller gets a reference. Play names no document, so
  // tests that open several count on the latest one being the filter's target.
  Document& Open(const DocSpec& spec, unsigned seed = 1) {
    DocState st;
    st.width = spec.width;
    st.height = spec.height;
    st.mode = spec.mode;
    st.depth = spec.depth;
    Layer layer = MakeLayer(st, 1, spec.transparency ? "Layer 1" : "Background", !spec.transparency);
    // Transparency is one more plane after the colours: RGB gives 3 + 1 = 4 and grayscale 1 + 1 =
    // 2. The probe's inversion relies on the same layout, taking 2 or 4 planes to mean that the
    // last is transparency.
    const int channels = st.colorChannels() + (spec.transparency ? 1 : 0);
    layer.pixels = MakeShared(Random(spec.width, spec.height, channels, spec.depth, seed));
    st.layers.push_back(layer);
    auto doc = std::make_unique<Document>(host_->documents().NewDocumentId(), st, "Open");
    return host_->documents().Add(std::move(doc));
  }

  // Keys are plain pointers here, so unlike C() nothing checks their length, and each needs four
  // characters. The result descriptor is handed out whatever the code, which lets a test look for
  // an error message after a failed run.
  SPErr Play(TypeID event, std::initializer_list<std::pair<const char*, int32_t>> keys, Descriptor* out = nullptr) {
    Descriptor args, result;
    for (const auto& [key, value] : keys)
      args.Put(TS_FOURCC(key[0], key[1], key[2], key[3]), Value::Integer(value));
    SPErr code = host_->Play(event, &args, kDialogSilent, result);
    if (out) *out = std::move(result);
    return code;
  }

  // The probe registers its answer under one fixed name, so read it before the next Play replaces
  // it. Reading does not use it up. EXPECT is used because GoogleTest's ASSERT macros need a
  // function returning void.
  Descriptor Reply() {
    auto d = host_->registry().Get("filterProbe");
    EXPECT_TRUE(d.has_value());
    return d ? std::move(*d) : Descriptor{};
  }

  std::unique_ptr<Host> host_;
};

int32_t Int(const Descriptor& d, const char (&key)[5]) {
  // No test expects -999, so where GetInteger stores nothing, a missing key does not pass for a
  // status of 0.
  int32_t v = -999;
  d.GetInteger(C(key), v);
  return v;
}

// A missing key and a value of another type both give an empty vector, so comparing the size first
// catches either.
std::vector<uint8_t> Data(const Descriptor& d, const char (&key)[5]) {
  const Value* v = d.Find(C(key));
  return v && v->type == typeRawData ? v->data : std::vector<uint8_t>{};
}

// The offset counts bytes, not samples. The two bytes of a 16-bit sample are copied in native
// order, as the plug-in stored them, and memcpy spares the read any alignment demand.
uint32_t SampleAt(const std::vector<uint8_t>& data, size_t offset, int depth) {
  if (depth == 8) return data.at(offset);
  uint16_t v;
  std::memcpy(&v, &data.at(offset), 2);
  return v;
}

struct ReadCase {
  DocSpec doc;
  bool wide;
  int left, top, width, height, lo, hi;
};

// advanceState hands out exactly the document's samples of the rectangle and
// planes asked for, rows padded to the host's alignment, in 16- and 32-bit
// coordinates, 8 and 16 bits, with transparency as the last plane.
TEST_F(FilterHostTest, AdvanceStateHandsOutTheRequestedPixels) {
  // After the document come wide, left, top, width, height and the first and last plane, both
  // included. The fourth case ends exactly in the bottom right corner (30 + 7 = 37, 20 + 3 = 23)
  // and reads the transparency plane alone.
  const ReadCase cases[] = {
      {{37, 23, ColorMode::RGB, 8, false}, false, 0, 0, 37, 23, 0, 2},
      {{37, 23, ColorMode::RGB, 8, false}, true, 5, 3, 11, 7, 1, 2},
      {{37, 23, ColorMode::RGB, 16, true}, false, 2, 1, 13, 9, 0, 3},
      {{37, 23, ColorMode::RGB, 16, true}, true, 30, 20, 7, 3, 3, 3},
      {{19, 31, ColorMode::Grayscale, 8, true}, true, 0, 0, 19, 31, 0, 1},
      {{19, 31, ColorMode::Grayscale, 16, false}, false, 4, 4, 5, 5, 0, 0},
      // Hanging over the image's edges, which repeat.
      {{37, 23, ColorMode::RGB, 16, true}, true, 33, -2, 8, 5, 1, 3},
      {{19, 31, ColorMode::Grayscale, 8, true}, false, -3, 28, 6, 6, 0, 1},
  };
  for (const ReadCase& rc : cases) {
    Document& doc = Open(rc.doc, 7);
    const Raster& pixels = *doc.state().layers[0].pixels;
    // The probe ends a read with 1 by default, and a positive result makes the host drop the run
    // without recording it. The outcome of advanceState itself travels separately in 'Advc'.
    ASSERT_EQ(Play(kProbe, {{"Cmnd", 1}, {"Wide", rc.wide}, {"Left", rc.left}, {"Top ", rc.top},
                            {"Wdth", rc.width}, {"Hght", rc.height}, {"LoPl", rc.lo}, {"HiPl", rc.hi}}),
              1);
    Descriptor reply = Reply();
    const int planes = rc.hi - rc.lo + 1, bytes = rc.doc.depth / 8;
    const int rowBytes = Int(reply, "RwBt");
    EXPECT_EQ(Int(reply, "Advc"), 0);
    EXPECT_EQ(Int(reply, "Dpth"), rc.doc.depth);
    EXPECT_EQ(Int(reply, "Plns"), pixels.channels());
    // In the third case a row holds 13 pixels of 4 planes at 2 bytes, 104 bytes, and the next
    // multiple of 16 is 112. Offsets must therefore use the reported row size, not the width.
    EXPECT_EQ(rowBytes % 16, 0);
    EXPECT_GE(rowBytes, rc.width * planes * bytes);
    std::vector<uint8_t> data = Data(reply, "Data");
    ASSERT_EQ(data.size(), size_t(rowBytes) * rc.height);
    // Samples are interleaved by pixel. Clamping the coordinates gives the repeated edge: with
    // left 33 and x 7, column 40 becomes column 36, the last of 37.
    for (int y = 0; y < rc.height; ++y)
      for (int x = 0; x < rc.width; ++x)
        for (int p = 0; p < planes; ++p)
          ASSERT_EQ(SampleAt(data, size_t(y) * rowBytes + (size_t(x) * planes + p) * bytes, rc.doc.depth),
                    pixels.at(std::clamp(rc.left + x, 0, pixels.width() - 1),
                              std::clamp(rc.top + y, 0, pixels.height() - 1), rc.lo + p))
              << "case at " << rc.left << "," << rc.top << " pixel " << x << "," << y << " plane " << p;
    // Nothing was written and nothing recorded.
    EXPECT_EQ(doc.history().size(), 1u);
    // Comparing addresses is stricter than comparing pixels: even an identical copy put in the
    // raster's place would fail.
    EXPECT_EQ(doc.state().layers[0].pixels.get(), &pixels);
  }
}

TEST_F(FilterHostTest, TheFilterRectangleIsTheSelectionsBoundsInBothCoordinates) {
  Document& doc = Open({40, 30, ColorMode::RGB, 8, false});
  DocState st = doc.state();
  Raster sel(40, 30, 1, 8);
  sel.Fill(0);
  // The loops stop before 12 and 21, so the bounds are top 5, left 8, bottom 12, right 21, with
  // the far edges exclusive. The probe reports them in that order.
  for (int y = 5; y < 12; ++y)
    for (int x = 8; x < 21; ++x) sel.set(x, y, 0, 255);
  st.selection = MakeShared(std::move(sel));
  doc.Commit(st, "Select");
  // The flag decides whether the probe reports filterRect or filterRect32, so both have to carry
  // the same bounds.
  for (int wide : {0, 1}) {
    ASSERT_EQ(Play(kProbe, {{"Cmnd", 1}, {"Wide", wide}, {"Left", 8}, {"Top ", 5}, {"Wdth", 13}, {"Hght", 7},
                            {"Mask", 1}}),
              1);
    Descriptor reply = Reply();
    const List* rect = reply.GetList(C("FRct"));
    ASSERT_NE(rect, nullptr);
    std::vector<int32_t> got;
    for (const Value& v : rect->Items()) got.push_back(v.integer);
    EXPECT_EQ(got, (std::vector<int32_t>{5, 8, 12, 21})) << wide;
    std::vector<uint8_t> mask = Data(reply, "Mask");
    const int maskRow = Int(reply, "MRwB");
    ASSERT_EQ(mask.size(), size_t(maskRow) * 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(mask[size_t(y) * maskRow + x], 255);
  }
}

TEST_F(FilterHostTest, WithoutTheBigDocumentRecordThe16BitRectanglesServe) {
  // 'Wide' has to stay out of the request below, because the probe's wide path goes through
  // bigDocumentData, which this option withholds.
  FilterOptions().offerBigDocument = false;
  FilterOptions().rowAlignment = 1;
  Document& doc = Open({9, 6, ColorMode::RGB, 16, false});
  ASSERT_EQ(Play(kProbe, {{"Cmnd", 1}, {"Left", 1}, {"Top ", 2}, {"Wdth", 5}, {"Hght", 3}}), 1);
  Descriptor reply = Reply();
  EXPECT_EQ(Int(reply, "Big "), 0);
  EXPECT_EQ(Int(reply, "RwBt"), 5 * 3 * 2);  // packed rows
  std::vector<uint8_t> data = Data(reply, "Data");
  const Raster& px = *doc.state().layers[0].pixels;
  EXPECT_EQ(SampleAt(data, 0, 16), px.at(1, 2, 0));
  // This is the last sample of the buffer: row 2, column 4, plane 2 lies at byte 14 * 6 + 4 = 88
  // of 90. Adding the rectangle's origin (1, 2) makes it image pixel (5, 4).
  EXPECT_EQ(SampleAt(data, (2 * 5 + 4) * 3 * 2 + 2 * 2, 16), px.at(5, 4, 2));
}

// Every channel of the document information, read through its port tile by tile,
// is the document's channel; types, depth, bounds and tile size are reported.
TEST_F(FilterHostTest, ChannelPortsReadEveryListedChannel) {
  // Neither side divides evenly: 23 is three tiles of 7 and 2 over, 17 is three of 5 and 2 over.
  // The right and bottom tiles are thus partial, and the probe copies only the part the port
  // reports back in the rectangle.
  FilterOptions().tileWidth = 7;
  FilterOptions().tileHeight = 5;
  for (int depth : {8, 16}) {
    Document& doc = Open({23, 17, ColorMode::RGB, depth, true}, 3);
    DocState st = doc.state();
    // Layer, selection and alpha channel use different seeds, so a port wired to the wrong raster
    // shows up as differing pixels.
    st.selection = MakeShared(Random(23, 17, 1, depth, 4));
    AlphaChannel alpha;
    alpha.id = 9;
    alpha.name = "Alpha 1";
    alpha.pixels = MakeShared(Random(23, 17, 1, depth, 5));
    st.alphas.push_back(alpha);
    doc.Commit(st, "Set up");
    ASSERT_EQ(Play(kProbe, {{"Cmnd", 2}}), 1);
    Descriptor reply = Reply();
    const List* channels = reply.GetList(C("Chns"));
    ASSERT_NE(channels, nullptr);
    const Raster& layer = *st.layers[0].pixels;
    const Raster composite = CompositeImage(st, true);
    struct Expected {
      int list;
      int16_t type;
      const Raster* raster;
      int channel;
    };
    // The first number is the position in the probe's array of channel lists, and the order here
    // is the order in which it walks them. Number 2, the layer mask, is absent because the layer
    // has none.
    const Expected expected[] = {
        {0, ctRed, &layer, 0},          {0, ctGreen, &layer, 1},       {0, ctBlue, &layer, 2},
        {1, ctTransparency, &layer, 3}, {3, ctRed, &composite, 0},     {3, ctGreen, &composite, 1},
        {3, ctBlue, &composite, 2},     {4, ctTransparency, &composite, 3},
        {5, ctUnspecified, st.alphas[0].pixels.get(), 0},              {6, ctSelectionMask, st.selection.get(), 0},
    };
    ASSERT_EQ(channels->Count(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
      const Descriptor* ch = channels->At(i).object.get();
      ASSERT_NE(ch, nullptr);
      const Expected& e = expected[i];
      EXPECT_EQ(Int(*ch, "List"), e.list) << i;
      EXPECT_EQ(Int(*ch, "Type"), e.type) << i;
      EXPECT_EQ(Int(*ch, "Dpth"), depth) << i;
      // The probe ORs together the status of every tile read, so 0 means that none of them failed.
      EXPECT_EQ(Int(*ch, "Stts"), 0) << i;
      const List* tile = ch->GetList(C("Tile"));
      ASSERT_TRUE(tile && tile->Count() == 2);
      // The probe stores the tile's height before its width.
      EXPECT_EQ(tile->At(0).integer, 5);
      EXPECT_EQ(tile->At(1).integer, 7);
      std::vector<uint8_t> data = Data(*ch, "Data");
      ASSERT_EQ(data.size(), size_t(23) * 17 * (depth / 8)) << i;
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
          ASSERT_EQ(SampleAt(data, (size_t(y) * 23 + x) * (depth / 8), depth), e.raster->at(x, y, e.channel))
              << "channel " << i << " at " << x << "," << y;
    }
  }
}

// Writing through the output buffers, tile by tile with advanceState or through
// the continue selector: the document changes by exactly that, as one history
// state named after the filter, and can be faded back.
TEST_F(FilterHostTest, OutputBecomesOneHistoryState) {
  // Command 3 drives advanceState itself and command 4 lets the host call the continue selector.
  // Tiles of 8 cover 29 by 19 in four columns and three rows, the last ones 5 wide and 3 high.
  for (int command : {3, 4})
    for (int depth : {8, 16})
      for (int wide : {0, 1}) {
        Document& doc = Open({29, 19, ColorMode::RGB, depth, true}, 11);
        // Holding the shared pointer keeps the old raster alive after the filter replaces it, for
        // the pixel comparison and for the identity check on BeforeLastFilter.
        const SharedRaster before = doc.state().layers[0].pixels;
        ASSERT_EQ(Play(kProbe, {{"Cmnd", command}, {"Tile", 8}, {"Wide", wide}}), 0);
        const Raster& after = *doc.state().layers[0].pixels;
        // The probe inverts 16-bit samples from 32768, so the comparison below holds only while
        // MaxValue(16) is that same number.
        const uint32_t full = Raster::MaxValue(depth);
        for (int y = 0; y < 19; ++y)
          for (int x = 0; x < 29; ++x) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(after.at(x, y, c), full - before->at(x, y, c));
            ASSERT_EQ(after.at(x, y, 3), before->at(x, y, 3));
          }
        ASSERT_EQ(doc.history().size(), 2u);
        EXPECT_EQ(doc.history().back().name, "Filter Probe");
        ASSERT_NE(doc.BeforeLastFilter(), nullptr);
        EXPECT_EQ(doc.BeforeLastFilter()->layers[0].pixels, before);
      }
}

TEST_F(FilterHostTest, APositiveResultLeavesTheDocumentAlone) {
  Document& doc = Open({16, 16, ColorMode::RGB, 8, false});
  const SharedRaster before = doc.state().layers[0].pixels;
  Descriptor result;
  // The probe writes its inverted tiles before it returns 1, so this shows that output already
  // delivered is discarded. No message is expected, unlike for a negative result.
  EXPECT_EQ(Play(kProbe, {{"Cmnd", 3}, {"Rslt", 1}}, &result), 1);
  EXPECT_EQ(doc.state().layers[0].pixels, before);
  EXPECT_EQ(doc.history().size(), 1u);
  EXPECT_FALSE(result.Has(C("Msge")));
}

TEST_F(FilterHostTest, AnErrorLeavesTheDocumentAloneAndSaysSo) {
  Document& doc = Open({16, 16, ColorMode::RGB, 8, false});
  const SharedRaster before = doc.state().layers[0].pixels;
  Descriptor result;
  // The probe treats a negative 'Rslt' as not given and would return its default. 65536 - 50 =
  // 65486 passes that check and becomes -50 when narrowed to 16 bits.
  EXPECT_EQ(Play(kProbe, {{"Cmnd", 3}, {"Rslt", 65536 - 50}}, &result), -50);
  EXPECT_EQ(doc.state().layers[0].pixels, before);
  EXPECT_EQ(doc.history().size(), 1u);
  std::string message;
  EXPECT_TRUE(result.GetString(C("Msge"), message));
  EXPECT_NE(message.find("Filter Probe"), std::string::npos);
}

TEST_F(FilterHostTest, TheDescriptorHandedBackIsTheResult) {
  Document& doc = Open({8, 8, ColorMode::Grayscale, 8, false});
  Descriptor result;
  EXPECT_EQ(Play(kProbe, {{"Cmnd", 5}, {"Echo", 41}}, &result), 0);
  EXPECT_EQ(Int(result, "Echo"), 42);
  EXPECT_EQ(doc.history().size(), 1u);  // no pixels written, nothing recorded
}

// Without 'writes outside the selection' only the selected pixels change (a soft
// selection blends); with it, the whole filter rectangle takes the output.
TEST_F(FilterHostTest, OutputIsMaskedByTheSelectionUnlessThePlugInWritesOutside) {
  for (TypeID event : {kProbe, kOutside}) {
    Document& doc = Open({20, 10, ColorMode::RGB, 8, false}, 5);
    DocState st = doc.state();
    Raster sel(20, 10, 1, 8);
    sel.Fill(0);
    // Row 2 is fully selected and row 3 half selected, so the filter rectangle is x 4 to 15, y 2
    // to 3, and one run covers both the hard and the soft case.
    for (int x = 4; x < 16; ++x) sel.set(x, 2, 0, 255);
    for (int x = 4; x < 16; ++x) sel.set(x, 3, 0, 128);
    st.selection = MakeShared(std::move(sel));
    doc.Commit(st, "Select");
    const Raster& before = *st.layers[0].pixels;
    ASSERT_EQ(Play(event, {{"Cmnd", 3}, {"Tile", 5}}), 0);
    const Raster& after = *doc.state().layers[0].pixels;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        uint32_t b = before.at(x, y, 0), inverted = 255 - b;
        bool inRect = x >= 4 && x < 16 && y >= 2 && y < 4;
        uint32_t expected = b;
        if (inRect && (event == kOutside || y == 2)) expected = inverted;
        // A stored 55 inverts to 200, and 145 * 128 / 255 = 72.8 rounds to 73, giving 128. The
        // cast to double matters when the inverse is smaller than the original, where an unsigned
        // difference would wrap around.
        if (inRect && event == kProbe && y == 3) expected = b + std::lround((double(inverted) - b) * 128 / 255);
        ASSERT_LE(std::abs(int(after.at(x, y, 0)) - int(expected)), 0) << FourCCText(event) << " " << x << "," << y;
      }
  }
}

// White matting: the plug-in sees colours composited over white and its output is
// unmatted by the transparency when written back.
TEST_F(FilterHostTest, MattedDataIsCompositedOverTheMat) {
  Document& doc = Open({12, 6, ColorMode::RGB, 8, true}, 2);
  DocState st = doc.state();
  // The copied state still shares its raster with the document, so it needs a raster of its own
  // before pixels are set.
  Raster& px = Unshare(st.layers[0].pixels);
  for (int x = 0; x < 12; ++x) {
    px.set(x, 0, 3, 255);
    px.set(x, 1, 3, 0);
    px.set(x, 2, 3, 128);
  }
  doc.Commit(st, "Set up");
  ASSERT_EQ(Play(kMatted, {{"Cmnd", 1}, {"Wdth", 12}, {"Hght", 3}, {"LoPl", 0}, {"HiPl", 3}}), 1);
  Descriptor reply = Reply();
  std::vector<uint8_t> data = Data(reply, "Data");
  const int row = Int(reply, "RwBt");
  // The checks after the inverting run below use this again as the picture before the filter.
  const Raster& p = *doc.state().layers[0].pixels;
  for (int x = 0; x < 12; ++x)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(data[size_t(x) * 4 + c], p.at(x, 0, c));                  // opaque: as stored
      EXPECT_EQ(data[size_t(row) + x * 4 + c], 255);                     // transparent: the mat
      // For a stored 100: 12800 + 32385 + 127 = 45312, and divided by 255 that is 177. The added
      // 127 turns integer division into rounding to nearest.
      uint32_t matted = (p.at(x, 2, c) * 128 + 255 * 127 + 127) / 255;   // half: halfway to white
      EXPECT_EQ(data[size_t(2 * row) + x * 4 + c], matted);
    }
  // Inverting matted colours and unmatting them: an opaque pixel simply inverts, a
  // half-transparent one inverts around the mat.
  ASSERT_EQ(Play(kMatted, {{"Cmnd", 3}, {"Tile", 4}}), 0);
  const Raster& after = *doc.state().layers[0].pixels;
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(after.at(x, 0, 1), 255 - p.at(x, 0, 1));
    uint32_t matted = (p.at(x, 2, 1) * 128 + 255 * 127 + 127) / 255;
    // This solves the matting formula for the colour. A stored 0 is matted to 127, inverted to 128
    // and unmatted to about 2. A stored 100 goes through 177 and 78 to about -98, which clamps to
    // 0. The tolerance of 1 allows for rounding on the way.
    double unmatted = ((255.0 - matted) * 255 - 255.0 * 127) / 128;
    EXPECT_NEAR(after.at(x, 2, 1), std::clamp(unmatted, 0.0, 255.0), 1.0);
    EXPECT_EQ(after.at(x, 2, 3), 128u);
  }
}

TEST_F(FilterHostTest, FilterCasesTheProbeCannotFilterAreRefused) {
  // Flat without selection: allowed.
  Open({8, 8, ColorMode::RGB, 8, false});
  EXPECT_EQ(Play(kPicky, {{"Cmnd", 3}}), 0);
  // A selection on a flat image: this probe cannot filter it.
  Document& doc = Open({8, 8, ColorMode::RGB, 8, false});
  DocState st = doc.state();
  Raster sel(8, 8, 1, 8);
  // Every pixel is selected, so the refusal hangs on there being a selection at all, not on its
  // shape.
  sel.Fill(255);
  st.selection = MakeShared(std::move(sel));
  doc.Commit(st, "Select");
  Descriptor result;
  EXPECT_EQ(Play(kPicky, {{"Cmnd", 3}}, &result), kNotAvailableErr);
  EXPECT_TRUE(result.Has(C("Msge")));
  // The two states are the opening and the selection; the refused filter adds none.
  EXPECT_EQ(doc.history().size(), 2u);
  // An empty layer without 'works with blank data'.
  Document& empty = Open({8, 8, ColorMode::RGB, 8, true});
  DocState e = empty.state();
  Raster& px = Unshare(e.layers[0].pixels);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px.set(x, y, 3, 0);
  empty.Commit(e, "Clear");
  EXPECT_EQ(Play(kPicky, {{"Cmnd", 3}}), kNotAvailableErr);
  EXPECT_EQ(Play(kProbe, {{"Cmnd", 3}}), 0);  // the probe works with blank data
}

TEST_F(FilterHostTest, RequestsTheHostCannotServeFailCleanly) {
  Open({10, 10, ColorMode::RGB, 8, false});
  // Planes beyond the image's, and a rectangle reaching outside it (repeated border).
  ASSERT_EQ(Play(kProbe, {{"Cmnd", 1}, {"Wdth", 4}, {"Hght", 4}, {"LoPl", 0}, {"HiPl", 5}}), 1);
  EXPECT_EQ(Int(Reply(), "Advc"), kParamErr);
  // The probe sends 'Data' only when inData is not null, so an empty answer shows that the refused
  // call left no buffer behind.
  EXPECT_TRUE(Data(Reply(), "Data").empty());
  ASSERT_EQ(Play(kProbe, {{"Cmnd", 1}, {"Left", 8}, {"Top ", 8}, {"Wdth", 4}, {"Hght", 4}}), 1);
  Descriptor reply = Reply();
  EXPECT_EQ(Int(reply, "Advc"), 0);
  EXPECT_EQ(Data(reply, "Data").size(), size_t(Int(reply, "RwBt")) * 4);
  // Ten by ten pixels of three planes need 300 bytes even without row padding, well over this
  // limit.
  FilterOptions().maxBufferBytes = 100;
  ASSERT_EQ(Play(kProbe, {{"Cmnd", 1}, {"Wdth", 10}, {"Hght", 10}}), 1);
  EXPECT_EQ(Int(Reply(), "Advc"), kMemFullErr);
  // No document at all.
  Host lonely;
  lonely.plugins().LoadFolder(FILTER_PROBE_DIR);
  Descriptor args, result;
  EXPECT_EQ(lonely.Play(kProbe, &args, kDialogSilent, result), kNotAvailableErr);
}

}  // namespace
}  // namespace tessela::hostapp
