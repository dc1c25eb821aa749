// HistogramCurves played through the host: level mappings with numbers and
// measured names become one Curves adjustment in one history state.
#include "host_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// The code the step returns for a mapping it cannot read. The number is repeated here, so it has
// to change together with the plug-in's.
constexpr SPErr kBadMapping = -1715;

struct Curve {
  TypeID channel;
  std::vector<std::pair<int, int>> points;
};

// The Curves step as the host's own event takes it.
Descriptor CurvesDescriptor(const std::vector<Curve>& curves) {
  // The nesting is 'Adjs', a list of 'CrvA' objects, each with a channel reference and a 'Crv '
  // list of points. Without curves the empty list is still put in, which is the form
  // CurvesRequestTest expects when no descriptor is given. Since that test compares whole
  // descriptors, a change here changes what it demands.
  List adjustments;
  for (const Curve& curve : curves) {
    Descriptor adjustment;
    Reference channel;
    channel.PutEnumerated(C("Chnl"), C("Chnl"), curve.channel);
    adjustment.Put(C("Chnl"), Value::Ref(std::move(channel)));
    List points;
    for (auto [input, output] : curve.points) {
      Descriptor point;
      point.Put(C("Hrzn"), Value::Float(input));
      point.Put(C("Vrtc"), Value::Float(output));
      points.Append(Value::Object(C("Pnt "), std::move(point)));
    }
    adjustment.Put(C("Crv "), Value::ListOf(std::move(points)));
    adjustments.Append(Value::Object(C("CrvA"), std::move(adjustment)));
  }
  Descriptor d;
  d.Put(C("Adjs"), Value::ListOf(std::move(adjustments)));
  return d;
}

// By default 'HCSh' is present and false; only std::nullopt leaves the key out, for the test of
// the missing case.
Descriptor Mapping(const std::vector<std::string>& texts, std::optional<bool> show = false) {
  Descriptor d;
  List list;
  for (const std::string& text : texts) list.Append(Value::String(text));
  d.Put(C("HCMp"), Value::ListOf(std::move(list)));
  if (show) d.Put(C("HCSh"), Value::Boolean(*show));
  return d;
}

// Every level once per channel, shifted per channel so the curves show.
uint32_t Ramp(int x, int y, int c) { return static_cast<uint32_t>((x + 16 * y + 40 * c) % 256); }

class HistogramCurvesTest : public HelperHostTest {
 protected:
  Document& AddRamp() {
    DocSpec spec;
    // 16 x 16 gives 256 pixels, so x + 16 * y passes through each level once. Pixel (3, 2) holds 3
    // + 32 + 40 = 75 in channel 1.
    spec.width = 16;
    spec.height = 16;
    spec.pixel = Ramp;
    return AddDocument(spec);
  }

  // Puts measured levels where HistogramCurves looks them up, without running the filter. A
  // channel of 0 leaves the channel key out of the entry.
  void SetDictionary(const std::vector<std::tuple<std::string, int32_t, TypeID>>& entries) {
    List list;
    for (const auto& [name, level, channel] : entries) {
      Descriptor object;
      object.Put(C("Nm  "), Value::String(name));
      object.Put(C("Vl  "), Value::Integer(level));
      if (channel != 0) object.Put(C("Chnl"), Value::Enumerated(C("Chnl"), channel));
      list.Append(Value::Object(C("hVal"), std::move(object)));
    }
    Descriptor dictionary;
    dictionary.Put(C("hVal"), Value::ListOf(std::move(list)));
    host_.registry().Register("CVDictionary", dictionary, false);
  }

  // Pixels of a fresh ramp after playing Curves directly.
  Raster DirectCurves(const std::vector<Curve>& curves) {
    Document& document = AddRamp();
    const Descriptor args = CurvesDescriptor(curves);
    Descriptor result;
    // The expected pixels come from the host's own Curves, so the tests compare two routes through
    // the same code and need no curve arithmetic. An empty list of curves gives the reference for
    // an unchanged image.
    EXPECT_EQ(Play(C("Crvs"), &args, result), kNoErr);
    Raster pixels = Pixels(document);
    // The pixels are taken before the document is closed, and closing it leaves none behind for
    // the next play to act on.
    host_.documents().Close(document.id());
    return pixels;
  }

  struct Outcome {
    SPErr code;
    Raster pixels;
    Descriptor result;
    std::vector<std::string> history;
    std::vector<RecordedStep> recorded;
  };
  // Plays the step on a fresh ramp and gathers all it leaves behind. Old recorded steps are
  // cleared first and recording covers this one play, so "recorded" holds nothing from another
  // run.
  Outcome Run(const Descriptor* args) {
    Document& document = AddRamp();
    host_.ClearRecordedSteps();
    host_.SetRecording(true);
    Outcome outcome;
    outcome.code = Play(C("HstC"), args, outcome.result, kDialogDontDisplay);
    host_.SetRecording(false);
    outcome.pixels = Pixels(document);
    for (const HistoryState& state : document.history()) outcome.history.push_back(state.name);
    outcome.recorded = host_.RecordedSteps();
    host_.documents().Close(document.id());
    return outcome;
  }
};

TEST_F(HistogramCurvesTest, MappingsBecomeOneCurvesStep) {
  const TypeID red = C("Rd  ");
  struct Case {
    std::vector<std::string> mapping;
    std::vector<Curve> curves;
  };
  // A curve gets the end points (0, 0) and (255, 255) besides its mappings. Of two mappings for
  // input 64 the later wins, giving (64, 70), and a mapping for input 0 gives way to the fixed end
  // point. Channels come out as red, green, blue whatever the order of the texts.
  const Case cases[] = {
      {{"Red,64,80", "Red,192,200"}, {{red, {{0, 0}, {64, 80}, {192, 200}, {255, 255}}}}},
      {{"Red,64,80", "Red,64,70"}, {{red, {{0, 0}, {64, 70}, {255, 255}}}}},
      {{"Red,0,20", "Red,128,100"}, {{red, {{0, 0}, {128, 100}, {255, 255}}}}},
      {{"Blue,10,30", "Green,200,180", "Red,100,90"},
       {{red, {{0, 0}, {100, 90}, {255, 255}}},
        {C("Grn "), {{0, 0}, {200, 180}, {255, 255}}},
        {C("Bl  "), {{0, 0}, {10, 30}, {255, 255}}}}},
  };
  for (const Case& c : cases) {
    const Descriptor args = Mapping(c.mapping);
    const Outcome outcome = Run(&args);
    ASSERT_EQ(outcome.code, kNoErr) << c.mapping[0] << ": " << log_;
    EXPECT_TRUE(SamePixels(outcome.pixels, DirectCurves(c.curves))) << c.mapping[0];
    EXPECT_EQ(outcome.history, (std::vector<std::string>{"Open", "Histogram Curves"})) << c.mapping[0];
  }
  // The override at input 0 really matters: a curve starting at (0, 20) differs.
  const Descriptor raw = Mapping({"Red,0,20", "Red,128,100"});
  EXPECT_FALSE(SamePixels(Run(&raw).pixels, DirectCurves({{red, {{0, 20}, {128, 100}, {255, 255}}}})));
}

TEST_F(HistogramCurvesTest, MeasuredNamesAreUsedAndRecordedByName) {
  // The two names carry a channel as well as a level, and Light's channel differs from the one it
  // is used with below.
  SetDictionary({{"Shadow", 12, C("Bl  ")}, {"Light", 240, C("Grn ")}});
  const Descriptor args = Mapping({"Shadow,Shadow,5", "Blue,Light,250", "Red , 9,9", "Red, 30, 40"});
  // "Red " is not a channel: the step stops there.
  const Outcome refused = Run(&args);
  EXPECT_EQ(refused.code, kBadMapping);

  // A name can stand for a channel, a level or both. "Shadow,Shadow,5" becomes the point (12, 5)
  // on blue. "Blue,Light,250" takes only the level, so (240, 250) lands on blue although Light was
  // measured on green.
  const Descriptor good = Mapping({"Shadow,Shadow,5", "Blue,Light,250", "Red, 30, 40"}, true);
  const Outcome outcome = Run(&good);
  ASSERT_EQ(outcome.code, kNoErr) << log_;
  EXPECT_TRUE(SamePixels(outcome.pixels, DirectCurves({{C("Rd  "), {{0, 0}, {30, 40}, {255, 255}}},
                                                        {C("Bl  "), {{0, 0}, {12, 5}, {240, 250}, {255, 255}}}})));
  ASSERT_EQ(outcome.recorded.size(), 1u);
  // The recorded step keeps the names, so playing it again can use newly measured levels. Spaces
  // before the numbers are dropped: "Red, 30, 40" is recorded as "Red,30,40".
  const Descriptor expected = Mapping({"Shadow,Shadow,5", "Blue,Light,250", "Red,30,40"}, true);
  EXPECT_EQ(outcome.recorded[0].descriptor, expected);
  // The dictionary is read, never changed.
  EXPECT_TRUE(host_.registry().Has("CVDictionary"));
}

TEST_F(HistogramCurvesTest, UnreadableMappingStopsTheStepAndNamesTheElement) {
  // A measured level below zero is refused as an input just like a negative number written out.
  SetDictionary({{"Unmeasured", -3, C("Rd  ")}});
  struct Case {
    std::vector<std::string> mapping;
    const char* named;
  };
  // The texts fail on an input above 255, an unknown channel, a negative input, a missing output,
  // a negative measured level and an overlong number. Elements are counted from 1, so the third
  // text is "element 3".
  const Case cases[] = {
      {{"Red,300,10"}, "\"Red,300,10\""},
      {{"Purple,10,10"}, "\"Purple,10,10\""},
      {{"Red,-1,10"}, "\"Red,-1,10\""},
      // Points before the typo are not applied on their own either.
      {{"Red,64,80", "Green,10,10", "Blue,12"}, "element 3 \"Blue,12\""},
      {{"Red,Unmeasured,10"}, "\"Red,Unmeasured,10\""},
      {{"Red,64," + std::string(300, '8')}, "element 1"},
  };
  for (const Case& c : cases) {
    const Descriptor args = Mapping(c.mapping);
    const Outcome outcome = Run(&args);
    EXPECT_EQ(outcome.code, kBadMapping) << c.named;
    std::string message;
    EXPECT_TRUE(outcome.result.GetString(C("Msge"), message)) << c.named;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find("Histogram Curves"), std::string::npos) << message;
    // Two valid mappings come before the bad one in the fourth case, so equal pixels also show
    // that nothing was applied in part.
    EXPECT_TRUE(SamePixels(outcome.pixels, DirectCurves({}))) << c.named;
    EXPECT_EQ(outcome.history, std::vector<std::string>{"Open"}) << c.named;
    EXPECT_TRUE(outcome.recorded.empty()) << c.named;
  }
}

TEST_F(HistogramCurvesTest, WithoutDescriptorAppliesNothingAndRecordsAnEmptyMapping) {
  const Outcome outcome = Run(nullptr);
  ASSERT_EQ(outcome.code, kNoErr) << log_;
  EXPECT_TRUE(SamePixels(outcome.pixels, DirectCurves({})));
  ASSERT_EQ(outcome.recorded.size(), 1u);
  // With no descriptor the recorded step still spells out both keys: an empty list and 'HCSh' as
  // false.
  EXPECT_EQ(outcome.recorded[0].descriptor, Mapping({}, false));
}

TEST_F(HistogramCurvesTest, FailedCurvesIsReportedAndLeavesNoState) {
  // The fault has to be used up by the step's own Curves call, because DirectCurves plays the same
  // event afterwards and expects it to succeed.
  host_.FailEvent(C("Crvs"), -4242, 1);
  const Descriptor args = Mapping({"Red,64,80"});
  const Outcome outcome = Run(&args);
  EXPECT_EQ(outcome.code, -4242);
  EXPECT_TRUE(outcome.result.Has(C("Msge")));
  EXPECT_TRUE(SamePixels(outcome.pixels, DirectCurves({})));
  EXPECT_TRUE(outcome.recorded.empty());
}

}  // namespace
}  // namespace tessela::hostapp::testing

namespace tessela::hostapp::testing {
namespace {

// What HistogramCurves asks of the Curves command, seen by a stand-in for it.
class CurvesRequestTest : public HelperHostTest {
 protected:
  CurvesRequestTest() { host_.plugins().LoadFile(CURVES_WITNESS_PATH); }

  // The dialog option and the descriptor the Curves step was played with.
  std::pair<int32_t, Descriptor> Played(const Descriptor* args) {
    DocSpec spec;
    AddDocument(spec);
    // Removing the last note first means that a note found after the play belongs to this play.
    host_.registry().Erase("helpersCurvesWitness");
    Descriptor result;
    // The step itself is played with kDialogDontDisplay, which differs from the options expected
    // of the Curves play, so an option merely passed through would show.
    EXPECT_EQ(Play(C("HstC"), args, result, kDialogDontDisplay), kNoErr);
    std::pair<int32_t, Descriptor> played{-99, {}};
    const std::optional<Descriptor> note = host_.registry().Get("helpersCurvesWitness");
    if (!note) {
      ADD_FAILURE() << "Curves was not played";
      return played;
    }
    note->GetInteger(C("DlgO"), played.first);
    // The descriptor found lies inside the local note, so it is cloned to outlive this method.
    if (const Descriptor* d = note->GetObject(C("Args"))) played.second = d->Clone();
    return played;
  }
};

TEST_F(CurvesRequestTest, OneAdjustmentPerChannelWithPoints) {
  const Descriptor args = Mapping({"Red,64,80", "Red,192,200"});
  const auto [option, played] = Played(&args);
  EXPECT_EQ(played, CurvesDescriptor({{C("Rd  "), {{0, 0}, {64, 80}, {192, 200}, {255, 255}}}}));
  const List* adjustments = played.GetList(C("Adjs"));
  ASSERT_NE(adjustments, nullptr);
  // Two mappings for red must share one adjustment.
  EXPECT_EQ(adjustments->Count(), 1u);
}

TEST_F(CurvesRequestTest, ShowCurvesChoosesTheDialogOption) {
  struct Case {
    std::optional<bool> show;
    int32_t option;
  };
  // A missing 'HCSh' counts as false, so Curves is then played silently.
  for (const Case c : {Case{true, kDialogDisplay}, Case{false, kDialogSilent}, Case{std::nullopt, kDialogSilent}}) {
    const Descriptor args = Mapping({"Green,10,20"}, c.show);
    EXPECT_EQ(Played(&args).first, c.option);
  }
}

TEST_F(CurvesRequestTest, NoDescriptorPlaysAnEmptyAdjustment) {
  const auto [option, played] = Played(nullptr);
  EXPECT_EQ(option, kDialogSilent);
  // Curves is still played when there is nothing to map, with an empty list of adjustments.
  EXPECT_EQ(played, CurvesDescriptor({}));
}

}  // namespace
}  // namespace tessela::hostapp::testing
