// CV Processor played through the host: settings that follow curves over the
// document's width, resolution or edge width, the run's cache, and the recorded call.
#include "host_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Namespace-scope constant: the name is turned into its ID once, during static initialisation,
// before a fixture object exists.
const TypeID kProcessor = StringIDToTypeID("TSSProcessor");

// In this unnamed namespace the name hides the fixture helper that reads a document's raster,
// which is why the tests below write testing::Pixels(document) in full.
Value Pixels(double v) { return Value::UnitFloat(C("#Pxl"), v); }
Value Percent(double v) { return Value::UnitFloat(C("#Prc"), v); }

// Vertical stripes with a single brighter pixel: every radius and threshold
// leaves its own mark on it.
uint32_t Pattern(int x, int y, int c) {
  // The odd pixel is 103 in all channels, 3 above its stripe in channel 0 but 17 and 37 below it
  // in channels 1 and 2. It needs a document at least three pixels wide and high.
  if (x == 2 && y == 2) return 103;
  // Stripes are three pixels wide: columns 0 to 2 hold 100, 120 and 140 in channels 0, 1 and 2,
  // columns 3 to 5 hold 160 in each. A document of width 3 therefore has no stripe edge, just the
  // odd pixel.
  return (x / 3) % 2 == 0 ? 100u + 20u * static_cast<uint32_t>(c) : 160u;
}

// Expected pixels are not stored anywhere: a test plays the processor on one pattern document and
// the plain filter on a second one of the same size, then compares the two rasters.
class ProcessorTest : public HelperHostTest {
 protected:
  // Play takes no document, so the callers rely on the one added last being the active one.
  Document& AddPattern(int width, int height = 6, double resolution = 72.0) {
    DocSpec spec;
    spec.width = width;
    spec.height = height;
    spec.resolution = resolution;
    spec.pixel = Pattern;
    return AddDocument(spec);
  }

  // The pattern document after playing event with args directly.
  Raster Reference(int width, TypeID event, const Descriptor& args, int height = 6) {
    Document& document = AddPattern(width, height);
    Descriptor result;
    EXPECT_EQ(Play(event, &args, result, kDialogDontDisplay), kNoErr) << FourCCText(event);
    // The raster is taken before Close, since the document reference must not be used afterwards.
    Raster pixels = testing::Pixels(document);
    host_.documents().Close(document.id());
    return pixels;
  }

  // The size must match the one given to Reference, or the two rasters cannot be equal. The
  // document is closed again, so calls can follow one another in any order without seeing each
  // other's pixels.
  Raster ProcessorResult(int width, const Descriptor& call, int height = 6) {
    Document& document = AddPattern(width, height);
    Descriptor result;
    EXPECT_EQ(Play(kProcessor, &call, result), kNoErr) << width;
    Raster pixels = testing::Pixels(document);
    host_.documents().Close(document.id());
    return pixels;
  }

  // Serves both the Gaussian blur and the High Pass event, which take their radius under the same
  // key.
  static Descriptor Blur(double radius) {
    Descriptor d;
    d.Put(C("Rds "), Pixels(radius));
    return d;
  }
};

TEST_F(ProcessorTest, RadiusFollowsTheWidthCurve) {
  const Descriptor call = ProcessorCallDescriptor(
      "Width", "Gaussian Blur", {ParameterObject("Radius", {CurvePoint(100, Pixels(1.0)), CurvePoint(300, Pixels(2.0))})});
  struct Case {
    int width;
    double radius;
  };
  // Width 200 lies halfway between the points, so 1.0 + (200 - 100) / (300 - 100) * 1.0 = 1.5.
  // Widths 50 and 1000 lie outside the curve and take the radius of its nearest end.
  for (const Case c : {Case{50, 1.0}, Case{200, 1.5}, Case{300, 2.0}, Case{1000, 2.0}}) {
    const Raster got = ProcessorResult(c.width, call);
    for (double radius : {1.0, 1.5, 2.0}) {
      const Raster reference = Reference(c.width, C("GsnB"), Blur(radius));
      // Equality is required for the expected radius and forbidden for the other two, so the test
      // also fails if the pattern could not tell the radii apart.
      EXPECT_EQ(SamePixels(got, reference), radius == c.radius) << "width " << c.width << " radius " << radius;
    }
  }
}

TEST_F(ProcessorTest, OnePointGivesItsRadiusAtAnyWidth) {
  const Descriptor call =
      ProcessorCallDescriptor("Width", "High Pass", {ParameterObject("Radius", {CurvePoint(500, Pixels(3.0))})});
  // One width below the single point at 500 and one above it.
  for (int width : {20, 2000}) {
    EXPECT_TRUE(SamePixels(ProcessorResult(width, call), Reference(width, C("HghP"), Blur(3.0)))) << width;
    // The counter-check with radius 2.0 shows that High Pass on this pattern depends on the radius
    // at all.
    EXPECT_FALSE(SamePixels(ProcessorResult(width, call), Reference(width, C("HghP"), Blur(2.0)))) << width;
  }
}

TEST_F(ProcessorTest, ThresholdRoundsHalfUp) {
  // Threshold (0, 0) to (10, 5): width 3 gives 1.5 + 0.5 -> 2, width 5 gives 3.
  const Descriptor call = ProcessorCallDescriptor(
      "Width", "Unsharp Mask",
      {ParameterObject("Amount", {CurvePoint(0, Percent(300))}),
       ParameterObject("Radius", {CurvePoint(0, Pixels(1.0))}),
       ParameterObject("Threshold", {CurvePoint(0, Value::Integer(0)), CurvePoint(10, Value::Integer(5))})});
  struct Case {
    int width;
    int32_t threshold;
  };
  // The two widths together pin the rule: the raw values are 1.5 and 2.5, which rounding half to
  // even would both turn into 2, and truncation into 1 and 2.
  for (const Case c : {Case{3, 2}, Case{5, 3}}) {
    const Raster got = ProcessorResult(c.width, call, 5);
    int matches = 0;
    // The threshold used cannot be read from outside, so it is found by trying 0 to 4, a range
    // that holds both expected values and their neighbours.
    for (int32_t threshold = 0; threshold <= 4; ++threshold) {
      Descriptor args;
      args.Put(C("Amnt"), Percent(300));
      args.Put(C("Rds "), Pixels(1.0));
      args.Put(C("Thsh"), Value::Integer(threshold));
      if (SamePixels(got, Reference(c.width, C("UnsM"), args, 5))) {
        ++matches;
        // Reached just for a threshold whose pixels match, so a match with a wrong threshold fails
        // here.
        EXPECT_EQ(threshold, c.threshold) << "width " << c.width;
      }
    }
    // Without this check a result that matched none of the five thresholds would pass, because the
    // comparison above would never run.
    EXPECT_GE(matches, 1) << "width " << c.width;
  }
}

TEST_F(ProcessorTest, FadeTakesTheNearestModePoint) {
  // Mode points at widths 10 (Multiply) and 20 (Screen): width 15 is as near to
  // both and keeps the earlier one.
  const Descriptor call = ProcessorCallDescriptor(
      "Width", "Fade",
      {ParameterObject("Opacity", {CurvePoint(0, Percent(60))}),
       ParameterObject("Mode", {CurvePoint(10, Value::Enumerated(C("BlnM"), C("Mltp"))),
                                CurvePoint(20, Value::Enumerated(C("BlnM"), C("Scrn")))})});
  // Fade blends the last step with the pixels before it, so both paths first play the same blur.
  // They then differ in one thing: whether Fade is played through the processor or directly with a
  // fixed mode.
  auto faded = [&](bool viaProcessor, TypeID mode) {
    Document& document = AddPattern(15);
    Descriptor result;
    const Descriptor blur = Blur(2.0);
    EXPECT_EQ(Play(C("GsnB"), &blur, result, kDialogDontDisplay), kNoErr);
    if (viaProcessor) {
      EXPECT_EQ(Play(kProcessor, &call, result), kNoErr);
    } else {
      Descriptor fade;
      fade.Put(C("Opct"), Percent(60));
      fade.Put(C("Md  "), Value::Enumerated(C("BlnM"), mode));
      EXPECT_EQ(Play(C("Fade"), &fade, result, kDialogDontDisplay), kNoErr);
    }
    Raster pixels = testing::Pixels(document);
    host_.documents().Close(document.id());
    return pixels;
  };
  // The mode argument is not read on the processor's path, where the curve chooses the mode; 0 is
  // a filler.
  const Raster got = faded(true, 0);
  EXPECT_TRUE(SamePixels(got, faded(false, C("Mltp"))));
  EXPECT_FALSE(SamePixels(got, faded(false, C("Scrn"))));
  // Normal must differ too, so a mode that got lost on the way and fell back to Normal would be
  // noticed.
  EXPECT_FALSE(SamePixels(got, faded(false, C("Nrml"))));
}

TEST_F(ProcessorTest, RecordedCallReadsBackTheSame) {
  AddPattern(40);
  // An object named in another case is ignored; two objects of one name add up.
  const Descriptor call = ProcessorCallDescriptor(
      "Resolution", "Unsharp Mask",
      {ParameterObject("radius", {CurvePoint(1, Pixels(9.0))}),
       ParameterObject("Threshold", {CurvePoint(0, Value::Integer(1)), CurvePoint(300, Value::Integer(4))}),
       ParameterObject("Amount", {CurvePoint(72, Percent(150))}),
       ParameterObject("Radius", {CurvePoint(50, Pixels(0.5))}),
       ParameterObject("Amount", {CurvePoint(10, Percent(80))})},
      /*usePrecomputed=*/true);
  // Recording has to be on before the call is played, as the step is looked up in the host's list
  // right after it.
  host_.SetRecording(true);
  Descriptor result;
  ASSERT_EQ(Play(kProcessor, &call, result), kNoErr) << log_;
  ASSERT_EQ(host_.RecordedSteps().size(), 1u);
  // A copy, because the recorded steps are cleared below while this descriptor is still needed for
  // the replay and the last comparison.
  const Descriptor recorded = host_.RecordedSteps()[0].descriptor;

  Descriptor expected;
  expected.Put(C("Domn"), Value::String("Resolution"));
  expected.Put(C("Func"), Value::String("Unsharp Mask"));
  expected.Put(C("UCmp"), Value::Boolean(true));
  List parameters;
  // The two Amount objects become one, with points in the order of the call: 72 stays before 10,
  // they are not sorted by position.
  parameters.Append(ParameterObject("Amount", {CurvePoint(72, Percent(150)), CurvePoint(10, Percent(80))}));
  // Parameters are recorded as Amount, Radius, Threshold although the call listed Threshold first.
  // The lower-case "radius" with its 9.0 leaves no trace.
  parameters.Append(ParameterObject("Radius", {CurvePoint(50, Pixels(0.5))}));
  parameters.Append(
      ParameterObject("Threshold", {CurvePoint(0, Value::Integer(1)), CurvePoint(300, Value::Integer(4))}));
  expected.Put(C("PLst"), Value::ListOf(std::move(parameters)));
  EXPECT_EQ(recorded, expected);

  // Played again from the recording, it records the same call.
  host_.ClearRecordedSteps();
  ASSERT_EQ(Play(kProcessor, &recorded, result), kNoErr);
  ASSERT_EQ(host_.RecordedSteps().size(), 1u);
  // Compares with the first recording rather than with the call: the call is normalised once, and
  // the normalised form must then stay unchanged.
  EXPECT_EQ(host_.RecordedSteps()[0].descriptor, recorded);
}

TEST_F(ProcessorTest, PrecomputeRecordsOnlyTheDomainAndKeepsOtherKeys) {
  // A resolution of 150 instead of the fixture's default 72, so that the stored value must come
  // from this document.
  AddPattern(40, 6, 150.0);
  Descriptor cache;
  // A value from another domain that the precompute run has to carry over when it writes its own
  // key.
  cache.Put(C("EdgW"), Value::Float(12.5));
  host_.registry().Register("CV-Processor", cache, false);

  // The call names a function as well, which a precompute run leaves out of the recording, as the
  // expected descriptor below shows.
  Descriptor call = ProcessorCallDescriptor("Resolution", "Gaussian Blur", {});
  call.Put(C("PCmp"), Value::Boolean(true));
  host_.SetRecording(true);
  Descriptor result;
  ASSERT_EQ(Play(kProcessor, &call, result), kNoErr) << log_;
  ASSERT_EQ(host_.RecordedSteps().size(), 1u);
  Descriptor expected;
  expected.Put(C("Domn"), Value::String("Resolution"));
  expected.Put(C("PCmp"), Value::Boolean(true));
  EXPECT_EQ(host_.RecordedSteps()[0].descriptor, expected);

  const std::optional<Descriptor> stored = host_.registry().Get("CV-Processor");
  ASSERT_TRUE(stored.has_value());
  // The entry was registered as not persistent, and rewriting it must keep it so.
  EXPECT_FALSE(host_.registry().IsPersistent("CV-Processor"));
  double value = 0;
  EXPECT_TRUE(stored->GetFloat(C("EdgW"), value));
  EXPECT_EQ(value, 12.5);
  EXPECT_TRUE(stored->GetFloat(C("Rslt"), value));
  // The document's own resolution, stored beside the edge width that was there before.
  EXPECT_EQ(value, 150.0);
}

TEST_F(ProcessorTest, UsePrecomputedTakesTheCachedValue) {
  // The document is 50 pixels wide, the cache says 300: the radius is 2.0.
  Descriptor cache;
  cache.Put(C("Wdth"), Value::Float(300));
  host_.registry().Register("CV-Processor", cache, false);
  Descriptor call = ProcessorCallDescriptor(
      "Width", "Gaussian Blur", {ParameterObject("Radius", {CurvePoint(100, Pixels(1.0)), CurvePoint(300, Pixels(2.0))})},
      /*usePrecomputed=*/true);
  // Measuring the 50 pixels would clamp the radius to 1.0, so a match with 2.0 shows that the
  // cached 300 was used.
  EXPECT_TRUE(SamePixels(ProcessorResult(50, call), Reference(50, C("GsnB"), Blur(2.0))));
}

TEST_F(ProcessorTest, UsePrecomputedWithoutCacheMeasuresAndStoresNothing) {
  Descriptor call = ProcessorCallDescriptor(
      "Width", "Gaussian Blur", {ParameterObject("Radius", {CurvePoint(100, Pixels(1.0)), CurvePoint(300, Pixels(2.0))})},
      /*usePrecomputed=*/true);
  // The measured width 200 lies halfway along the curve and gives 1.5.
  EXPECT_TRUE(SamePixels(ProcessorResult(200, call), Reference(200, C("GsnB"), Blur(1.5))));
  // Falling back to a measurement must not create the cache entry; storing belongs to the
  // precompute run.
  EXPECT_FALSE(host_.registry().Has("CV-Processor"));

  // A cache without the domain's key measures as well.
  Descriptor cache;
  // This is the resolution's key. Taken for the width by mistake, its 300 would give radius 2.0
  // instead of the 1.5 expected from measuring.
  cache.Put(C("Rslt"), Value::Float(300));
  host_.registry().Register("CV-Processor", cache, false);
  EXPECT_TRUE(SamePixels(ProcessorResult(200, call), Reference(200, C("GsnB"), Blur(1.5))));
  // The whole entry is compared, so an added width key would fail as well as a changed value.
  EXPECT_EQ(host_.registry().Get("CV-Processor"), cache);
}

TEST_F(ProcessorTest, FailedFilterStepIsReturnedAndNotRecorded) {
  Document& document = AddPattern(40);
  const Raster before = testing::Pixels(document);
  // The blur played inside the processor is made to fail with an unusual code, which can then be
  // recognised in the processor's own return value.
  host_.FailEvent(C("GsnB"), -4321, 1);
  host_.SetRecording(true);
  const Descriptor call =
      ProcessorCallDescriptor("Width", "Gaussian Blur", {ParameterObject("Radius", {CurvePoint(0, Pixels(2.0))})});
  Descriptor result;
  EXPECT_EQ(Play(kProcessor, &call, result), -4321);
  // Meaningful because recording was switched on above; otherwise the list would be empty anyway.
  EXPECT_TRUE(host_.RecordedSteps().empty());
  EXPECT_TRUE(SamePixels(testing::Pixels(document), before));
}

TEST_F(ProcessorTest, UnknownNamesPlayTheDefaultCall) {
  // An unknown function turns into a Gaussian blur with an empty radius curve,
  // which the host refuses: the user hears of it instead of nothing happening.
  Document& document = AddPattern(40);
  const Raster before = testing::Pixels(document);
  // The radius point is valid for a Gaussian blur, but it is not carried over to the default call,
  // so the misspelt name cannot end in a blur of 2.0.
  const Descriptor call =
      ProcessorCallDescriptor("Width", "Gaussian Blurr", {ParameterObject("Radius", {CurvePoint(0, Pixels(2.0))})});
  Descriptor result;
  // Any error will do here; what counts is that the call does not succeed and that a message comes
  // with it.
  EXPECT_NE(Play(kProcessor, &call, result), kNoErr);
  EXPECT_TRUE(result.Has(C("Msge")));
  EXPECT_TRUE(SamePixels(testing::Pixels(document), before));
}

// A sharp checkerboard and its blurred copy: the measurement must see the
// difference, come back to the starting document and leave nothing behind.
TEST_F(ProcessorTest, EdgeWidthOfSharpPatternExceedsItsBlurredCopy) {
  DocSpec spec;
  spec.width = 120;
  spec.height = 80;
  spec.pixel = [](int x, int y, int) { return ((x / 4 + y / 4) % 2) ? 230u : 20u; };
  // The blur must be played before the second document is added, while this one is still active.
  // Both start from the same spec, so the blur is their sole difference.
  Document& blurred = AddDocument(spec);
  Descriptor result;
  const Descriptor blur = Blur(3.0);
  ASSERT_EQ(Play(C("GsnB"), &blur, result, kDialogDontDisplay), kNoErr);
  Document& sharp = AddDocument(spec);
  const size_t historyBefore = sharp.history().size();
  const Raster before = testing::Pixels(sharp);

  auto measure = [&](Document& document) {
    host_.documents().Activate(document.id());
    // Erasing the entry first makes sure that the value read below was written by this run and not
    // left over from the previous document.
    host_.registry().Erase("CV-Processor");
    Descriptor call;
    call.Put(C("Domn"), Value::String("Edge Width"));
    call.Put(C("PCmp"), Value::Boolean(true));
    Descriptor out;
    EXPECT_EQ(Play(kProcessor, &call, out), kNoErr) << log_;
    EXPECT_EQ(host_.documents().Active(), &document);
    // A count of 2 shows that the working copy made for the measurement has been closed.
    EXPECT_EQ(host_.documents().Count(), 2u);
    double width = -1;
    const std::optional<Descriptor> cache = host_.registry().Get("CV-Processor");
    EXPECT_TRUE(cache && cache->GetFloat(C("EdgW"), width));
    return width;
  };
  const double sharpWidth = measure(sharp);
  const double blurredWidth = measure(blurred);
  EXPECT_GT(sharpWidth, blurredWidth);
  // Also rules out -1, which is both the starting value in measure and what the processor stores
  // when it could not make its copy.
  EXPECT_GT(blurredWidth, 0.0);
  EXPECT_LE(sharpWidth, 255.0);
  EXPECT_EQ(sharp.history().size(), historyBefore);
  EXPECT_TRUE(SamePixels(testing::Pixels(sharp), before));
  // The registry entry used on the way to the measurement must not outlive it.
  EXPECT_FALSE(host_.registry().Has("histogramData"));

  // Both keys stay when another domain is precomputed afterwards.
  Descriptor call;
  // The cache holds the edge width of the blurred document at this point, since measure erased the
  // sharp one's entry.
  call.Put(C("Domn"), Value::String("Resolution"));
  call.Put(C("PCmp"), Value::Boolean(true));
  ASSERT_EQ(Play(kProcessor, &call, result), kNoErr);
  const std::optional<Descriptor> cache = host_.registry().Get("CV-Processor");
  ASSERT_TRUE(cache.has_value());
  EXPECT_TRUE(cache->Has(C("EdgW")));
  EXPECT_TRUE(cache->Has(C("Rslt")));
}

TEST_F(ProcessorTest, EdgeWidthWithoutACopyLeavesTheDocumentAlone) {
  // When the duplicate fails, no step may convert, shrink or close the original.
  Document& document = AddPattern(40);
  const Raster before = testing::Pixels(document);
  const size_t historyBefore = document.history().size();
  // The edge width is measured on a duplicate; failing that event takes away the copy the later
  // steps would work on.
  host_.FailEvent(C("Dplc"), -1, 1);
  Descriptor call;
  call.Put(C("Domn"), Value::String("Edge Width"));
  call.Put(C("PCmp"), Value::Boolean(true));
  Descriptor result;
  // The missing copy is not reported as an error: the run ends normally and the cache tells of it.
  EXPECT_EQ(Play(kProcessor, &call, result), kNoErr);
  ASSERT_EQ(host_.documents().Count(), 1u);
  EXPECT_EQ(host_.documents().Active(), &document);
  // A conversion that hit the original would show here as a changed mode.
  EXPECT_EQ(document.state().mode, ColorMode::RGB);
  EXPECT_EQ(document.history().size(), historyBefore);
  EXPECT_TRUE(SamePixels(testing::Pixels(document), before));
  double width = 0;
  EXPECT_TRUE(host_.registry().Get("CV-Processor")->GetFloat(C("EdgW"), width));
  // -1 stands in the cache for an edge width that could not be measured.
  EXPECT_EQ(width, -1.0);
}

}  // namespace
}  // namespace tessela::hostapp::testing
