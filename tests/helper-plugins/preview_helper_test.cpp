// Varnex Preview played through the host: size, pixel and mean-level replies in
// the registry, and a document that stays exactly as it was.
#include <cmath>

#include "host_fixture.h"
#include "tessela/hostapp/filter_host.h"

namespace tessela::hostapp::testing {
namespace {

// Sends requests to the preview helper by this event and reads its replies from the registry. The
// fixture sets the host's coordinate and row padding options for the duration of a test, and Ask
// plays one request while checking that pixels, history and the dirty flag stay put. Command 0
// asks for the size, 1 for pixels and 2 for the mean level; each test compares the reply with
// values computed from the pattern that filled its document.
const char kHelperEvent[] = "788F5A74-B008-4992-839A-4818417D2B2D";

// Every case runs with and without the host's 32-bit rectangles.
class PreviewHelperTest : public HelperHostTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The options are shared by the whole process, so they are copied before the body changes them.
  PreviewHelperTest() : saved_(FilterOptions()) {
    FilterOptions().offerBigDocument = GetParam();
    // Rows of 13 pixels then end in padding bytes.
    FilterOptions().rowAlignment = 16;
  }
  // Restoring in the destructor also covers tests that end early on a failed ASSERT, so later
  // tests do not inherit these options.
  ~PreviewHelperTest() override { FilterOptions() = saved_; }
  FilterHostOptions saved_;

  // Plays the helper with a request; checks that the document did not change.
  void Ask(const Descriptor* request) {
    Document* document = host_.documents().Active();
    // A failed ASSERT leaves only this function, not the calling test.
    ASSERT_NE(document, nullptr);
    const Raster before = Pixels(*document);
    const size_t history = document->history().size();
    const bool dirty = document->dirty();
    Descriptor result;
    PlayID(kHelperEvent, request, result);
    EXPECT_TRUE(SamePixels(Pixels(*document), before));
    EXPECT_EQ(document->history().size(), history);
    EXPECT_EQ(document->dirty(), dirty);
  }
  static Descriptor Command(int32_t command) {
    Descriptor d;
    d.Put(StringIDToTypeID("command"), Value::Integer(command));
    return d;
  }
  // A pixel request is command 1 plus a rectangle in image coordinates. Nothing is checked here,
  // so tests can build rectangles that do not fit.
  static Descriptor Fetch(int32_t x, int32_t y, int32_t width, int32_t height) {
    Descriptor d = Command(1);
    d.Put(StringIDToTypeID("imageOffsetX"), Value::Integer(x));
    d.Put(StringIDToTypeID("imageOffsetY"), Value::Integer(y));
    d.Put(StringIDToTypeID("imageWidth"), Value::Integer(width));
    d.Put(StringIDToTypeID("imageHeight"), Value::Integer(height));
    return d;
  }
  static int32_t Integer(const Descriptor& d, const char* key) {
    // This value matches no expected reply, so a missing key also fails the comparison in the
    // caller.
    int32_t v = -99;
    EXPECT_TRUE(d.GetInteger(StringIDToTypeID(key), v)) << key;
    return v;
  }
  // The mean the helper reports for the active document; -1 without a reply.
  double Mean() {
    const Descriptor request = Command(2);
    Ask(&request);
    const std::optional<Descriptor> reply = TakeEntry("histogramData");
    double mean = -1;
    if (reply) {
      EXPECT_TRUE(reply->GetFloat(StringIDToTypeID("mean"), mean));
    }
    return mean;
  }
};

TEST_P(PreviewHelperTest, SizeQueryWithOrWithoutCommand) {
  for (int depth : {8, 16}) {
    DocSpec spec;
    spec.width = 37;
    spec.height = 21;
    spec.depth = depth;
    AddDocument(spec);
    const Descriptor zero = Command(0);
    const Descriptor empty;
    // Command 0, a descriptor without a command and no descriptor at all must mean the same. The
    // cast gives the list one element type, which a bare nullptr would prevent.
    for (const Descriptor* request : {&zero, &empty, static_cast<const Descriptor*>(nullptr)}) {
      Ask(request);
      const std::optional<Descriptor> reply = TakeEntry("imageData");
      ASSERT_TRUE(reply.has_value()) << depth;
      EXPECT_EQ(Integer(*reply, "imageWidth"), 37);
      EXPECT_EQ(Integer(*reply, "imageHeight"), 21);
      EXPECT_EQ(Integer(*reply, "imageDepth"), depth);
    }
  }
}

TEST_P(PreviewHelperTest, PixelFetchCopiesTheRequestedRectangle) {
  struct Case {
    int depth;
    bool transparency;
    int planes;
  };
  // Transparency adds a fourth plane to RGB, at both depths.
  for (const Case c : {Case{8, false, 3}, Case{8, true, 4}, Case{16, false, 3}, Case{16, true, 4}}) {
    DocSpec spec;
    spec.width = 13;  // odd widths make hosts pad rows
    spec.height = 9;
    spec.depth = c.depth;
    spec.transparency = c.transparency;
    const uint32_t scale = c.depth == 16 ? 128 : 1;
    // Planes are 60 apart, so swapped planes show up: pixel 3,2 holds 61, 121 and 181. The fourth
    // plane alternates between 100 and 255 instead.
    spec.pixel = [&](int x, int y, int ch) {
      if (ch == 3) return static_cast<uint32_t>(((x + y) % 2 ? 255u : 100u) * scale);
      return static_cast<uint32_t>((x * 17 + y * 5 + ch * 60) % 256) * scale;
    };
    Document& document = AddDocument(spec);
    const Raster pixels = Pixels(document);

    struct Rect {
      int x, y, w, h;
    };
    // The whole image, a part from its inside, and the single pixel in the last corner.
    for (const Rect r : {Rect{0, 0, 13, 9}, Rect{3, 2, 5, 4}, Rect{12, 8, 1, 1}}) {
      const Descriptor request = Fetch(r.x, r.y, r.w, r.h);
      Ask(&request);
      const std::optional<Descriptor> reply = TakeEntry("imageData");
      ASSERT_TRUE(reply.has_value());
      const int32_t rowBytes = Integer(*reply, "imageRowBytes");
      EXPECT_EQ(Integer(*reply, "imagePlanes"), c.planes);
      const Value* blob = reply->Find(StringIDToTypeID("imageData"));
      ASSERT_NE(blob, nullptr);
      ASSERT_EQ(blob->type, typeRawData);
      const int bytesPerSample = c.depth / 8;
      ASSERT_GE(rowBytes, r.w * c.planes * bytesPerSample);
      if (r.w == 13) {
        // Full rows take 39, 52, 78 or 104 bytes in the four cases, none a multiple of 16, so
        // padding has to follow.
        EXPECT_GT(rowBytes, r.w * c.planes * bytesPerSample) << "rows carry padding";
      }
      ASSERT_EQ(blob->data.size(), static_cast<size_t>(rowBytes) * r.h) << "padding belongs to the blob";
      for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
          for (int p = 0; p < c.planes; ++p) {
            // Samples are interleaved by pixel, and rows are rowBytes apart. With 8-bit RGB and
            // rows of 48 bytes, plane 1 of pixel 2,1 lies at 48 + 2 * 3 + 1 = 55.
            const size_t at = static_cast<size_t>(y) * rowBytes + (static_cast<size_t>(x) * c.planes + p) * bytesPerSample;
            uint32_t sample = blob->data[at];
            if (c.depth == 16) sample |= static_cast<uint32_t>(blob->data[at + 1]) << 8;  // little-endian
            ASSERT_EQ(sample, spec.pixel(r.x + x, r.y + y, p))
                << "depth " << c.depth << " pixel " << r.x + x << "," << r.y + y << " plane " << p;
          }
        }
      }
    }
    EXPECT_EQ(pixels.channels(), c.planes);
    host_.documents().Close(document.id());
  }
}

TEST_P(PreviewHelperTest, PixelFetchOutsideTheImageGetsNoReply) {
  DocSpec spec;
  spec.width = 10;
  spec.height = 10;
  AddDocument(spec);
  Descriptor missingKey = Fetch(0, 0, 5, 5);
  missingKey.Erase(StringIDToTypeID("imageHeight"));
  // A rectangle that leaves the image is refused, not clipped: columns 8 to 12 do not fit a width
  // of 10. A negative offset, an empty width and a missing key are refused as well.
  for (const Descriptor& request : {Fetch(8, 0, 5, 5), Fetch(0, -1, 5, 5), Fetch(0, 0, 0, 5), missingKey}) {
    Ask(&request);
    EXPECT_FALSE(host_.registry().Has("imageData"));
  }
}

TEST_P(PreviewHelperTest, MeanLevelCountsEveryPixelOnce) {
  // 300 x 700 walks 256/256/188 rows by 256/44 columns: every pixel counted once
  // gives the exact mean of the pattern.
  DocSpec spec;
  spec.width = 300;
  spec.height = 700;
  spec.mode = ColorMode::Grayscale;
  spec.pixel = [](int x, int y, int) { return static_cast<uint32_t>((x * 7 + y * 13) % 256); };
  AddDocument(spec);
  uint64_t sum = 0;
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x) sum += spec.pixel(x, y, 0);
  // Exact comparison works because the sum is an integer far below 2 to the 53rd, so both sides
  // divide the same exact values.
  EXPECT_EQ(Mean(), static_cast<double>(sum) / (300.0 * 700.0));

  spec.pixel = [](int, int, int) { return 128u; };
  AddDocument(spec);
  EXPECT_EQ(Mean(), 128.0);
}

TEST_P(PreviewHelperTest, MeanLevelOfALargeImage) {
  DocSpec spec;
  spec.width = 4096;
  spec.height = 4096;
  spec.mode = ColorMode::Grayscale;
  spec.pixel = [](int, int, int) { return 255u; };
  AddDocument(spec);
  // The levels add up to 4096 * 4096 * 255 = 4278190080, more than a signed 32-bit sum can hold.
  EXPECT_EQ(Mean(), 255.0);
}

TEST_P(PreviewHelperTest, MeanLevelOfSixteenBitDocumentsIsOnTheEightBitScale) {
  DocSpec spec;
  spec.width = 40;
  spec.height = 30;
  spec.mode = ColorMode::Grayscale;
  spec.depth = 16;
  spec.pixel = [](int x, int, int) { return x < 20 ? 0u : 32768u; };
  AddDocument(spec);
  // Half the pixels fold to 0 and half, at 32768, to 255, so the mean lies midway between them.
  EXPECT_EQ(Mean(), 127.5);
}

TEST_P(PreviewHelperTest, UnknownCommandWritesNothing) {
  AddDocument(DocSpec{});
  for (int32_t command : {3, -1, 1000}) {
    const Descriptor request = Command(command);
    Ask(&request);
    EXPECT_FALSE(host_.registry().Has("imageData")) << command;
    EXPECT_FALSE(host_.registry().Has("histogramData")) << command;
  }
}

TEST_P(PreviewHelperTest, MissingSuiteMeansNoReply) {
  AddDocument(DocSpec{});
  // The registry is the only way to reply, so without its suite nothing can be written. Suites
  // acquired before the failure must still be released, which the count at the end verifies.
  host_.FailSuite(kPSDescriptorRegistrySuite, kErrParm);
  const Descriptor request = Command(0);
  Ask(&request);
  host_.ClearFaults();
  EXPECT_FALSE(host_.registry().Has("imageData"));
  EXPECT_EQ(host_.OutstandingSuites(), 0);
}

// Beyond 32767 pixels only the 32-bit rectangles can say where the pixels are.
class WideImageTest : public PreviewHelperTest {};

TEST_P(WideImageTest, ReadThroughTheBigDocumentRecord) {
  DocSpec spec;
  spec.width = 40000;
  spec.height = 3;
  spec.mode = ColorMode::Grayscale;
  spec.pixel = [](int x, int y, int) { return static_cast<uint32_t>((x + y) % 251); };
  AddDocument(spec);
  const Descriptor size = Command(0);
  Ask(&size);
  const std::optional<Descriptor> reply = TakeEntry("imageData");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(Integer(*reply, "imageWidth"), 40000);
  // The rectangle ends exactly at the right and bottom edges, and its offset is itself beyond the
  // 16-bit range.
  const Descriptor request = Fetch(39990, 1, 10, 2);
  Ask(&request);
  const std::optional<Descriptor> pixels = TakeEntry("imageData");
  ASSERT_TRUE(pixels.has_value());
  const Value* blob = pixels->Find(StringIDToTypeID("imageData"));
  ASSERT_NE(blob, nullptr);
  const int32_t rowBytes = Integer(*pixels, "imageRowBytes");
  // One 8-bit plane means one byte per pixel, so x indexes the row directly. The first byte is
  // (39990 + 1) % 251 = 82.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(blob->data[static_cast<size_t>(y) * rowBytes + x], spec.pixel(39990 + x, 1 + y, 0));
}

// The parameter becomes offerBigDocument, so each test above runs once per coordinate form.
INSTANTIATE_TEST_SUITE_P(Coordinates, PreviewHelperTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Rect32" : "Rect16";
                         });
// Runs only with 32-bit rectangles, since the image is wider than 16-bit ones can express. The
// derived suite has its own tests and does not repeat those of its base.
INSTANTIATE_TEST_SUITE_P(Coordinates, WideImageTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Rect32"; });

}  // namespace
}  // namespace tessela::hostapp::testing
