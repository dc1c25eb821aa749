// The Histogram filter played through the host: ranking, named levels in the
// "CVDictionary" entry and the requests recorded in normalised form.
#include "host_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Plays the Histogram filter over small synthetic documents and compares what it publishes with
// levels worked out by hand. A test adds a document, builds its texts with Requests and passes
// them to Measure, which also checks that nothing in the document changed. Dictionary then reads
// the answers back from the registry as values of this type, and Recorded reads the step that the
// same run left behind. Both depend on the latest Measure call, because it clears the recorded
// steps before playing.
struct Answer {
  std::string name;
  int32_t level;
  TypeID channel;  // 0: none
  bool operator==(const Answer&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows name, level and
// channel code instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << a.name << "=" << a.level << " '" << FourCCText(a.channel) << "'";
}

Descriptor Requests(const std::vector<std::string>& texts) {
  Descriptor d;
  List list;
  for (const std::string& text : texts) list.Append(Value::String(text));
  d.Put(C("hVal"), Value::ListOf(std::move(list)));
  return d;
}

class HistogramFilterTest : public HelperHostTest {
 protected:
  // Needs an active document. A null request plays the filter without a descriptor. The checks
  // inside are EXPECTs because ASSERT cannot be used in a function that returns a value; the error
  // code goes back for the caller to assert on.
  SPErr Measure(const Descriptor* requests) {
    Document* document = host_.documents().Active();
    const Raster before = Pixels(*document);
    const size_t history = document->history().size();
    // Earlier steps are dropped first, so that Recorded finds exactly one step, the one from this
    // call.
    host_.ClearRecordedSteps();
    host_.SetRecording(true);
    Descriptor result;
    const SPErr code = Play(C("hstg"), requests, result, kDialogDontDisplay);
    host_.SetRecording(false);
    EXPECT_TRUE(SamePixels(Pixels(*document), before));
    EXPECT_EQ(document->history().size(), history);
    return code;
  }

  // Returns the answers in stored order, which the tests rely on. A missing entry and an entry
  // without a list both give an empty vector, so callers check the size before they index.
  std::vector<Answer> Dictionary() {
    std::vector<Answer> answers;
    const std::optional<Descriptor> entry = host_.registry().Get("CVDictionary");
    EXPECT_FALSE(host_.registry().IsPersistent("CVDictionary"));
    if (!entry) return answers;
    const List* list = entry->GetList(C("hVal"));
    if (list == nullptr) return answers;
    for (const Value& item : list->Items()) {
      EXPECT_EQ(item.classID, C("hVal"));
      // The getters leave their target alone when a key is absent, so these defaults show through:
      // a request whose channel letter is unusable comes back with channel 0.
      Answer a{"", 0, 0};
      item.object->GetString(C("Nm  "), a.name);
      item.object->GetInteger(C("Vl  "), a.level);
      TypeID type = 0;
      if (item.object->GetEnumerated(C("Chnl"), type, a.channel)) {
        EXPECT_EQ(type, C("Chnl"));
      }
      answers.push_back(a);
    }
    return answers;
  }

  // 50 x 40 RGB, blue darkest, red brightest; levels spread so each channel has its
  // own shadow.
  static DocSpec DarkBlueSpec() {
    DocSpec spec;
    spec.width = 50;
    spec.height = 40;
    // The sum modulo 50 is just x, so each column holds one level: red 150 to 199, green 100 to
    // 149, blue 20 to 69, with 40 pixels per level.
    spec.pixel = [](int x, int y, int c) {
      const uint32_t base[] = {150, 100, 20};
      return base[c] + static_cast<uint32_t>((x + y * 50) % 50);
    };
    return spec;
  }

  // What a recording keeps of the last measurement.
  std::pair<std::string, std::vector<std::string>> Recorded() {
    // This check does not stop the function, hence the separate test for an empty list before
    // element 0 is touched. A missing request list and an empty one look the same in the result; a
    // test that cares must look at the descriptor itself.
    EXPECT_EQ(host_.RecordedSteps().size(), 1u);
    std::pair<std::string, std::vector<std::string>> recorded;
    if (host_.RecordedSteps().empty()) return recorded;
    const Descriptor& d = host_.RecordedSteps()[0].descriptor;
    d.GetString(C("hRnk"), recorded.first);
    if (const List* list = d.GetList(C("hVal")))
      for (const Value& item : list->Items()) recorded.second.push_back(item.text);
    return recorded;
  }
};

TEST_F(HistogramFilterTest, DarkBlueImageAnswersShadowFromBlue) {
  AddDocument(DarkBlueSpec());
  // L, M and H pick the darkest, middle and brightest channel of the ranking, here blue, green and
  // red, while G names green directly. Mid needs 1000 of 2000 pixels, reached at the 25th green
  // level, 100 + 24. Zero percent needs no pixels, so level 0 already satisfies it although no
  // green pixel is that dark.
  const Descriptor requests = Requests({"Shadow=L2", "Light=H98", "Mid=M50", "Green=G0"});
  ASSERT_EQ(Measure(&requests), kNoErr) << log_;
  // 2 % of 2000 pixels is 40: the 40th-darkest blue pixel is level 20 + 0 (40 pixels
  // per level value), the 1960th-darkest red one is 150 + 48.
  EXPECT_EQ(Dictionary(), (std::vector<Answer>{{"Shadow", 20, C("Bl  ")},
                                               {"Light", 198, C("Rd  ")},
                                               {"Mid", 124, C("Grn ")},
                                               {"Green", 0, C("Grn ")}}));
  const auto recorded = Recorded();
  EXPECT_EQ(recorded.first, "BGR");
  EXPECT_EQ(recorded.second, (std::vector<std::string>{"Shadow=L002", "Light=H098", "Mid=M050", "Green=G000"}));
}

TEST_F(HistogramFilterTest, UniformGreyRanksGreenRedBlueAndAnswersItsLevel) {
  DocSpec spec;
  spec.width = 10;
  spec.height = 10;
  AddDocument(spec);
  std::vector<std::string> texts;
  // With 100 pixels the percentage equals the number of pixels needed. From 1 to 100 that is first
  // reached at 128, where all pixels lie; 0 is reached at level 0. M resolves to red because equal
  // means rank as green, red, blue.
  for (int percent = 0; percent <= 100; ++percent) texts.push_back("P" + std::to_string(percent) + "=M" + std::to_string(percent));
  const Descriptor requests = Requests(texts);
  ASSERT_EQ(Measure(&requests), kNoErr);
  const std::vector<Answer> answers = Dictionary();
  ASSERT_EQ(answers.size(), 101u);
  for (int percent = 0; percent <= 100; ++percent)
    EXPECT_EQ(answers[percent], (Answer{"P" + std::to_string(percent), percent == 0 ? 0 : 128, C("Rd  ")}));
  EXPECT_EQ(Recorded().first, "GRB");
}

TEST_F(HistogramFilterTest, SixteenBitLevelsAreScaledAndCapped) {
  DocSpec spec;
  spec.width = 20;
  spec.height = 10;
  spec.depth = 16;
  // Left half at 16384, right half at full scale.
  spec.pixel = [](int x, int, int) { return x < 10 ? 16384u : 32768u; };
  AddDocument(spec);
  // Of 200 pixels, R50 needs 100 and gets them at 16384, which is 128 after division by 128. R75
  // needs 150 and lands on 32768, which would be 256 and is capped at 255.
  const Descriptor requests = Requests({"Half=R50", "Top=R75", "All=B100"});
  ASSERT_EQ(Measure(&requests), kNoErr);
  EXPECT_EQ(Dictionary(), (std::vector<Answer>{{"Half", 128, C("Rd  ")}, {"Top", 255, C("Rd  ")},
                                               {"All", 255, C("Bl  ")}}));
}

TEST_F(HistogramFilterTest, UnusableRequestsAreAnsweredNotFatal) {
  AddDocument(DocSpec{});
  const std::string longName(300, 'n');
  // One bad request must not fail the run or lose its place in the list. Level -1 marks a channel
  // that cannot be used, -3 a percentage outside 0 to 100; in the second case the channel is still
  // reported.
  const Descriptor requests = Requests({"X=Q050", "Y=R101", "Z=R-5", "NoLevel", longName + "=R50"});
  ASSERT_EQ(Measure(&requests), kNoErr);
  const std::vector<Answer> answers = Dictionary();
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], (Answer{"X", -1, 0}));
  EXPECT_EQ(answers[1], (Answer{"Y", -3, C("Rd  ")}));
  EXPECT_EQ(answers[2], (Answer{"Z", -3, C("Rd  ")}));
  EXPECT_EQ(answers[3].level, -1);
  // The request text is read with 256 bytes: 255 characters, all of them name.
  EXPECT_EQ(answers[4].name, std::string(255, 'n'));
  EXPECT_EQ(answers[4].level, -1);
  EXPECT_EQ(Recorded().second[0], "X=Q050");
  EXPECT_EQ(Recorded().second[1], "Y=R101");
}

TEST_F(HistogramFilterTest, SelectionCountsPixelsFromHalfOfFullScale) {
  for (int depth : {8, 16}) {
    const uint32_t full = depth == 16 ? 32768 : 255;
    DocSpec spec;
    spec.width = 4;
    spec.height = 1;
    spec.depth = depth;
    // Red levels are 10, 20, 30 and 40 at either depth: the factor 128 is undone when 16-bit
    // levels are scaled down.
    spec.pixel = [&](int x, int, int) { return static_cast<uint32_t>(x + 1) * 10u * (depth == 16 ? 128u : 1u); };
    Document& document = AddDocument(spec);
    // Mask samples: nothing, just under half, half, full.
    DocState state = document.state();
    Raster mask(4, 1, 1, depth);
    const uint32_t half = depth == 16 ? 16384 : 128;
    const uint32_t samples[] = {0, half - 1, half, full};
    for (int x = 0; x < 4; ++x) mask.set(x, 0, 0, samples[x]);
    state.selection = MakeShared(std::move(mask));
    // The selection is committed before Measure takes its history count, so this step is not
    // mistaken for a change made by the filter.
    document.Commit(std::move(state), "Select");

    // Percentages are shares of the selected pixels. With two of them selected, 50 % needs one
    // pixel and stops at 30, and 100 % needs both and stops at 40.
    const Descriptor requests = Requests({"Low=R50", "High=R100"});
    ASSERT_EQ(Measure(&requests), kNoErr) << depth;
    // Only the pixels at 30 and 40 count.
    EXPECT_EQ(Dictionary(), (std::vector<Answer>{{"Low", 30, C("Rd  ")}, {"High", 40, C("Rd  ")}})) << depth;
    host_.documents().Close(document.id());
  }
}

TEST_F(HistogramFilterTest, DictionaryKeepsTheNewestNamesFirst) {
  DocSpec spec;
  spec.pixel = [](int x, int, int c) { return static_cast<uint32_t>(x * 10 + c); };
  AddDocument(spec);
  const Descriptor a = Requests({"A=R10"});
  const Descriptor b = Requests({"B=G20"});
  ASSERT_EQ(Measure(&a), kNoErr);
  ASSERT_EQ(Measure(&b), kNoErr);
  std::vector<Answer> answers = Dictionary();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].name, "B");
  EXPECT_EQ(answers[1].name, "A");

  // Measuring a known name again replaces its answer and moves it to the front; it is not added a
  // second time. The new level 150 is the brightest red column, x = 15.
  const Descriptor a2 = Requests({"A=R100"});
  ASSERT_EQ(Measure(&a2), kNoErr);
  answers = Dictionary();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (Answer{"A", 150, C("Rd  ")}));
  EXPECT_EQ(answers[1].name, "B");
}

TEST_F(HistogramFilterTest, WithoutDescriptorRepublishesAndRecordsTheRanking) {
  AddDocument(DocSpec{});
  const Descriptor a = Requests({"A=R10"});
  ASSERT_EQ(Measure(&a), kNoErr);
  // Without a descriptor the stored answers must survive, and the recording gets a fresh ranking
  // with no requests.
  ASSERT_EQ(Measure(nullptr), kNoErr);
  EXPECT_EQ(Dictionary(), (std::vector<Answer>{{"A", 128, C("Rd  ")}}));
  const auto recorded = Recorded();
  EXPECT_EQ(recorded.first, "GRB");
  EXPECT_TRUE(recorded.second.empty());
  ASSERT_FALSE(host_.RecordedSteps().empty());
  // Recorded cannot tell an absent list from an empty one, so the key itself is checked here.
  EXPECT_TRUE(host_.RecordedSteps()[0].descriptor.GetList(C("hVal")) != nullptr);
}

// The histogram filter, then HistogramCurves on its answers, as a recorded effect
// plays them.
TEST_F(HistogramFilterTest, CurvesFollowTheMeasuredLevels) {
  const DocSpec spec = DarkBlueSpec();
  Document& document = AddDocument(spec);
  const Descriptor requests = Requests({"Shadow=L1"});
  ASSERT_EQ(Measure(&requests), kNoErr);
  Descriptor mapping;
  List list;
  // The first field takes its channel from the measured name, blue, and the second its level, 20.
  // The measurement must therefore come first, since the names are looked up in what it published.
  list.Append(Value::String("Shadow,Shadow,0"));
  mapping.Put(C("HCMp"), Value::ListOf(std::move(list)));
  Descriptor result;
  ASSERT_EQ(Play(C("HstC"), &mapping, result, kDialogDontDisplay), kNoErr) << log_;
  // The blue channel's darkest level (20) now maps to 0; red and green are untouched.
  const Raster after = Pixels(document);
  uint32_t darkestBlue = 255;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      darkestBlue = std::min(darkestBlue, after.at(x, y, 2));
      ASSERT_EQ(after.at(x, y, 0), spec.pixel(x, y, 0));
      ASSERT_EQ(after.at(x, y, 1), spec.pixel(x, y, 1));
    }
  EXPECT_EQ(darkestBlue, 0u);
  EXPECT_EQ(document.history().back().name, "Histogram Curves");
}

}  // namespace
}  // namespace tessela::hostapp::testing
