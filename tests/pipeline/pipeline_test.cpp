// Applying batches to real documents of the host: the history step, the result
// layer, preparation steps, resizing, masks, merge mode, the colour-settings guard
// and what happens when an effect fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "pipeline/effect_pipeline.h"
#include "tessela/queries/host_queries.h"
#include "tessela/hostapp/document_set.h"

namespace enginetest {
namespace {

using namespace varnex;
using ::testing::ElementsAre;

// The parameter takes exactly four characters plus the closing zero, so shorter codes need their
// padding blanks, as in "Nm  ", or they do not compile.
constexpr TypeID Code(const char (&c)[5]) { return TS_FOURCC(c[0], c[1], c[2], c[3]); }
// Flags for the second argument of Entry in SetUp. The first marks effects for which no background
// is made; the second marks effects that go on top of the topmost layer instead of the targeted
// one.
constexpr int32_t kNoBackgroundFlag = 0x100;
constexpr int32_t kTopLayerFlag = 0x200;

// Text of an effect with one step that makes a layer of the given name. The layer names of a
// document then show which effects ran, and in what order.
std::string MakeLayerEffect(const std::string& effect, const std::string& layer) {
  return "  effect \"" + effect +
         "\" {\n"
         "    command \"make\" {\n"
         "      descriptor \"\" 'Mk  ' {\n"
         "        'null' obj { Clss 'Lyr ' }\n"
         "        'Usng' Objc \"\" 'Lyr ' { 'Nm  ' TEXT \"" + layer + "\" }\n"
         "      }\n"
         "    }\n"
         "  }\n";
}

// Unlike MakeLayerEffect, this changes pixels and adds no layer, and its event is 'GsnB'. A test
// can therefore make the blur fail while the layer-making effects go on working. std::to_string
// writes the radius with six decimals, so 2 becomes "2.000000".
std::string BlurEffect(const std::string& effect, double radius) {
  return "  effect \"" + effect + "\" {\n    command \"gaussianBlur\" {\n      descriptor \"\" 'GsnB' { 'Rds ' UntF '#Pxl' " +
         std::to_string(radius) + " }\n    }\n  }\n";
}

// Selecting the background layer fails on a document without one.
const char* kSelectBackground =
    "  effect \"Uses Background\" {\n"
    "    command \"select\" {\n"
    "      descriptor \"\" 'slct' { 'null' obj { prop 'Lyr ' 'Bckg' } }\n"
    "    }\n"
    "  }\n";

// A step whose descriptor holds a list: playing it needs the list suite.
const char* kListEffect =
    "  effect \"Needs A List\" {\n"
    "    command \"make\" {\n"
    "      descriptor \"\" 'Mk  ' { 'null' obj { Clss 'Lyr ' }  'Lst ' VlLs { long 1 } }\n"
    "    }\n"
    "  }\n";

std::string Set(const std::string& name, const std::string& effects) {
  return "set \"" + name + "\" {\n" + effects + "}\n";
}

// The module is fixed because the entries in SetUp all carry the name "Test"; set and effect are
// what tell the items apart.
TesselaAction Item(const std::string& set, const std::string& effect) {
  TesselaAction item;
  item.module = "Test";
  item.set = set;
  item.effect = effect;
  return item;
}

// SetUp describes the module's entries, Open makes a document and loads the catalogue for it, and
// Apply runs whatever the test has put into context_->batch. A test must call Open before Apply,
// or there is neither a document nor a loaded catalogue.
class Pipeline : public HostTest {
 protected:
  void SetUp() override {
    // The third argument is the entry's condition. "Banded" exists twice with an effect "Sharpen":
    // a blur up to 150 ppi, and a new layer "high" above it, so the layers show which variant was
    // played. "High Only" has no counterpart at low resolution.
    module_
        .Entry("Test", 0, {"1"},
               {Set("Layers", MakeLayerEffect("One", "one") + MakeLayerEffect("Two", "two") +
                                  MakeLayerEffect("Three", "three") + BlurEffect("Blur", 2)),
                Set("Background", kSelectBackground), Set("Lists", kListEffect)})
        .Entry("Test", kNoBackgroundFlag, {"1"}, {Set("Plain", std::string(kSelectBackground))})
        .Entry("Test", kTopLayerFlag, {"1"}, {Set("Top", MakeLayerEffect("On Top", "top"))})
        .Entry("Test", 0, {"Resolution", "150", "<="}, {Set("Banded", BlurEffect("Sharpen", 1))})
        .Entry("Test", 0, {"Resolution", "150", ">"}, {Set("Banded", MakeLayerEffect("Sharpen", "high"))})
        .Entry("Test", 0, {"Resolution", "150", ">"}, {Set("High Only", MakeLayerEffect("Later", "later"))});
    // Must be in place before Open, whose LoadCatalogue call comes after it.
    context_->catalogue->callerRecord = module_.Record(*context_);
  }

  // The document comes first because the resolution conditions are judged against it. Opening a
  // second document in the same test loads the catalogue again for that one.
  hostapp::Document& Open(const DocumentSpec& spec = {}) {
    hostapp::Document& d = NewDocument(*host_, spec);
    LoadCatalogue(*context_);
    return d;
  }

  SPErr Apply(const hostapp::Document& document) { return ApplyBatch(*context_, static_cast<int32_t>(document.id())); }

  // currentHistory is an index into history(); at() throws if it is out of range instead of
  // reading past the end.
  const std::string& LastHistoryName(const hostapp::Document& document) {
    return document.history().at(static_cast<size_t>(document.currentHistory())).name;
  }

  TestModule module_{10};
  // gtest builds a new fixture object for each test, so settings do not leak between tests. Within
  // one test, the batch and mergeResults stay as they are until the test changes them.
  std::unique_ptr<RunContext> context_ = NewContext();
};

TEST_F(Pipeline, OneItemNamesTheHistoryStepAfterItsEffect) {
  hostapp::Document& document = Open();
  const size_t before = document.history().size();
  context_->batch = {Item("Layers", "One")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background", "one"));
  // One step more, however many events the host handled while the batch ran.
  EXPECT_EQ(document.history().size(), before + 1);
  EXPECT_EQ(LastHistoryName(document), "One");
}

TEST_F(Pipeline, SeveralItemsMakeOneStepNamedCorvaneVarnex) {
  hostapp::Document& document = Open();
  const size_t before = document.history().size();
  context_->batch = {Item("Layers", "One"), Item("Layers", "Two")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background", "one", "two"));
  EXPECT_EQ(document.history().size(), before + 1);
  EXPECT_EQ(LastHistoryName(document), "Corvane Varnex");
  // An empty batch gets the general name too; the effect's own name is used for a batch of exactly
  // one item.
  EXPECT_EQ(HistoryStepName({}), "Corvane Varnex");
  EXPECT_EQ(ResultLayerName({Item("a", "b"), Item("c", "d")}), "Corvane Varnex Layer");
}

// The missing effect comes second on purpose. "One" could have run, so an unchanged document shows
// that the whole batch is resolved before its first item is played.
TEST_F(Pipeline, AnEffectThatIsNotInTheCatalogueFailsWithParmAndChangesNothing) {
  hostapp::Document& document = Open();
  const size_t before = document.history().size();
  context_->batch = {Item("Layers", "One"), Item("Layers", "Missing")};
  EXPECT_EQ(Apply(document), kErrParm);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background"));
  EXPECT_EQ(document.history().size(), before);
}

TEST_F(Pipeline, AFailingSecondOfThreeKeepsTheFirstAndSkipsTheThird) {
  hostapp::Document& document = Open();
  context_->batch = {Item("Layers", "One"), Item("Layers", "Blur"), Item("Layers", "Three")};
  // Only the blur sends this event, so the items around it would succeed. The batch reports
  // kUserCanceled, not the code set here; the log says which effect failed.
  host_->FailEvent(Code("GsnB"), hostapp::kNotAvailableErr);
  LogCapture log;
  EXPECT_EQ(Apply(document), kUserCanceled);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background", "one"));
  EXPECT_TRUE(log.Has("Error executing Test/Layers/Blur")) << testing::PrintToString(log.errors);
}

TEST_F(Pipeline, ABackgroundIsMadeForTheEffectOnlyWhenTheDocumentLacksOne) {
  {
    // A layered document without background: made for the effect, removed after.
    DocumentSpec spec;
    spec.background = false;
    hostapp::Document& document = Open(spec);
    // Selecting the background fails on a document without one, so a result of 0 proves that one
    // was made, and the checks after it prove that it was taken away again.
    context_->batch = {Item("Background", "Uses Background")};
    EXPECT_EQ(Apply(document), 0);
    EXPECT_FALSE(document.state().hasBackground());
    EXPECT_THAT(LayerNames(document), ElementsAre("Layer 1"));
  }
  {
    // The same effect from an entry that says it needs none: nothing is made, and
    // selecting the background fails.
    DocumentSpec spec;
    spec.background = false;
    hostapp::Document& document = Open(spec);
    context_->batch = {Item("Plain", "Uses Background")};
    EXPECT_EQ(Apply(document), kUserCanceled);
  }
  {
    // A document with its own background keeps it.
    hostapp::Document& document = Open();
    // Taken before the run, to be compared with the background's raster afterwards.
    const auto pixels = document.state().layers.front().pixels;
    context_->batch = {Item("Background", "Uses Background")};
    EXPECT_EQ(Apply(document), 0);
    ASSERT_TRUE(document.state().hasBackground());
    EXPECT_THAT(LayerNames(document), ElementsAre("Background"));
    EXPECT_EQ(document.state().layers.front().pixels, pixels);
  }
}

// The blur alone adds no layer, so the layer "Blur" can only be the pasted result. An unchanged
// number of documents shows that the duplicate was closed, and the active document must be the
// run's own again.
TEST_F(Pipeline, MergeModeWorksOnAFlattenedDuplicateAndPastesOneNamedLayerBack) {
  hostapp::Document& document = Open();
  const size_t documents = host_->documents().Count();
  context_->mergeResults = true;
  context_->batch = {Item("Layers", "Blur")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_EQ(host_->documents().Count(), documents);
  EXPECT_EQ(host_->documents().Active(), &document);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background", "Blur"));
  EXPECT_EQ(LastHistoryName(document), "Blur");
  // The blurred copy differs from the untouched background below it.
  const auto& layers = document.state().layers;
  // One differing sample in row 20 is enough. Equal rows would mean that the pasted layer holds
  // the unblurred picture.
  bool differs = false;
  for (int x = 0; x < 64 && !differs; ++x)
    differs = layers[0].pixels->at(x, 20, 0) != layers[1].pixels->at(x, 20, 0);
  EXPECT_TRUE(differs);

  // The same document again, now with two items: the pasted layer gets the general name instead of
  // an effect's.
  context_->batch = {Item("Layers", "Blur"), Item("Layers", "One")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_EQ(document.state().layers.back().name, "Corvane Varnex Layer");
}

// The document starts 64 pixels wide. If only the duplicate were resized, a layer 32 pixels wide
// would be pasted into a document still 64 wide, hence the checks on both the document and the
// layer.
TEST_F(Pipeline, MergeModeResizesTheRunsDocumentLikeTheDuplicateBeforeThePaste) {
  hostapp::Document& document = Open();
  context_->mergeResults = true;
  TesselaAction item = Item("Layers", "Blur");
  item.resize = ResizeSpec{};
  item.resize->pixelWidth = 32;
  item.resize->pixelHeight = 24;
  item.resize->resample = true;
  context_->batch = {item};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_EQ(document.state().width, 32);
  EXPECT_EQ(document.state().height, 24);
  ASSERT_EQ(document.state().layers.size(), 2u);
  EXPECT_EQ(document.state().layers[1].pixels->width(), 32);
}

// The counterpart of a successful merge: one document more than before, the duplicate still
// active, and the run's document without a pasted layer. Code that runs after such a failure must
// not take the active document for the run's own.
TEST_F(Pipeline, InMergeModeAFailureLeavesTheDuplicateOpen) {
  hostapp::Document& document = Open();
  const size_t documents = host_->documents().Count();
  context_->mergeResults = true;
  context_->batch = {Item("Layers", "Blur")};
  host_->FailEvent(Code("GsnB"), hostapp::kNotAvailableErr);
  EXPECT_EQ(Apply(document), kUserCanceled);
  EXPECT_EQ(host_->documents().Count(), documents + 1);
  EXPECT_NE(host_->documents().Active(), &document);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background"));
}

TEST_F(Pipeline, AResizeTheHostRefusesEndsTheBatchAndSaysWhy) {
  hostapp::Document& document = Open();
  const hostapp::SharedRaster before = document.state().layers.front().pixels;
  // 300000 pixels wide in proportion: far beyond the largest document.
  TesselaAction item = Item("Layers", "One");
  item.resize = ResizeSpec{};
  item.resize->pixelWidth = 300000;
  item.resize->resample = true;
  // Both modes must leave the run's document alone: same width, same raster, and no layer from
  // either item, since the refused resize comes before the first effect.
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge mode" : "in place");
    context_->mergeResults = merge;
    // "Two" has no resize of its own and would succeed; its absence shows that the batch ended at
    // the refusal.
    context_->batch = {item, Item("Layers", "Two")};
    LogCapture log;
    EXPECT_EQ(Apply(document), kUserCanceled);
    EXPECT_THAT(LayerNames(document), ElementsAre("Background"));
    EXPECT_EQ(document.state().width, 64);
    EXPECT_EQ(document.state().layers.front().pixels, before);
    EXPECT_TRUE(log.Has("Error resizing the image for Test/Layers/One")) << testing::PrintToString(log.errors);
    bool told = false;  // the host's own words reach the user, not only a code
    // Searches each logged line for the words, because the host's message may stand on a line
    // other than the one naming the effect.
    for (const std::string& line : log.errors) told = told || line.find("Image Size") != std::string::npos;
    EXPECT_TRUE(told) << testing::PrintToString(log.errors);
    // After a failure in merge mode the active document is the duplicate, so this closes the right
    // one; the run's document is then made active again.
    if (merge) host_->documents().Close(host_->documents().Active()->id());  // the duplicate left open
    host_->documents().Activate(document.id());
  }
}

TEST_F(Pipeline, InMergeModeTheRunsDocumentMustTakeTheResizeTooBeforeThePaste) {
  hostapp::Document& document = Open();
  // Two layers to the run's document, one to its flattened duplicate: room for
  // the duplicate at 640 x 480, not for the document.
  hostapp::DocState layered = document.state();
  layered.layers.push_back(hostapp::MakeLayer(layered, 77, "Extra", false));
  // Committed as a state of the document, so that Apply finds two layers when it starts.
  document.Commit(std::move(layered), "Extra");
  // 5 bytes a pixel, 1536000 in all. One opaque RGB layer at 8 bits needs 3 bytes a pixel and
  // fits; a second layer with transparency brings it to 7, which does not.
  host_->settings().maxDocumentBytes = 640 * 480 * 5;
  context_->mergeResults = true;
  TesselaAction item = Item("Layers", "Blur");
  item.resize = ResizeSpec{};
  item.resize->pixelWidth = 640;
  item.resize->pixelHeight = 480;
  item.resize->resample = true;
  context_->batch = {item};
  LogCapture log;
  EXPECT_NE(Apply(document), 0);
  // The duplicate could be resized, but the run's document keeps its old width and gets no pasted
  // layer: a refusal at this late point still stops the paste.
  EXPECT_EQ(document.state().width, 64);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background", "Extra"));
  EXPECT_TRUE(log.Has("Error resizing the image for Test/Layers/Blur")) << testing::PrintToString(log.errors);
}

// Hiding fills the mask with 0 and makes the foreground 255, so that painting brings the effect
// out; revealing fills it with 255 and makes the foreground 0, so that painting covers it. The
// background colour is the opposite in both cases. Colours and tool belong to the host, not the
// document, so the second pass must replace those of the first.
TEST_F(Pipeline, MasksHideOrRevealTheEffectAndSetThePaintColours) {
  for (int32_t mode : {kMaskReveal, kMaskHide}) {
    hostapp::Document& document = Open();
    TesselaAction item = Item("Layers", "One");
    item.maskMode = mode;
    context_->batch = {item};
    ASSERT_EQ(Apply(document), 0);
    const hostapp::Layer& layer = document.state().layers.back();
    ASSERT_NE(layer.mask, nullptr) << mode;
    const uint32_t expectedMask = mode == kMaskHide ? 0u : hostapp::Raster::MaxValue(8);
    EXPECT_EQ(layer.mask->at(5, 5, 0), expectedMask) << mode;
    const double paint = mode == kMaskHide ? 255 : 0;
    EXPECT_EQ(host_->documents().foreground().r, paint) << mode;
    EXPECT_EQ(host_->documents().background().r, 255 - paint) << mode;
    EXPECT_EQ(host_->documents().currentTool(), Code("PbTl")) << mode;
  }
}

TEST_F(Pipeline, TargetTopLayerLeavesTheTopmostLayerTargetedWithoutSelection) {
  hostapp::Document& document = Open();
  // Two layers, the lower one targeted.
  context_->batch = {Item("Layers", "One"), Item("Layers", "Two")};
  ASSERT_EQ(Apply(document), 0);
  hostapp::DocState state = document.state();
  // Index 1 is "one", above the background at 0. A layer made above the target would land between
  // "one" and "two"; the expected order has it last, so the topmost layer must have been targeted
  // first.
  state.targetLayer = 1;
  document.Commit(state, "Select");
  context_->batch = {Item("Top", "On Top")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_THAT(LayerNames(document), ElementsAre("Background", "one", "two", "top"));
  EXPECT_FALSE(document.state().hasSelection());
}

// Colour settings named after a preset are relaxed for the batch and re-applied by
// name; "Custom" with every prompt off is left alone.
TEST_F(Pipeline, ColourSettingsPromptsAreOffDuringTheBatchAndComeBackAfterwards) {
  hostapp::Document& document = Open();
  host_->settings().colorSettingsName = "North America General Purpose 2";
  // Switched on after Open, so the steps searched below come from the batch.
  host_->SetRecording(true);
  context_->batch = {Item("Layers", "One")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_EQ(host_->settings().colorSettingsName, "North America General Purpose 2");
  EXPECT_TRUE(host_->settings().askWhenOpeningMismatch);
  EXPECT_TRUE(host_->settings().askWhenPastingMismatch);
  EXPECT_TRUE(host_->settings().askWhenOpeningMissingProfile);
  // During the batch the three prompts were switched off before the effect ran.
  int relaxed = -1, effect = -1, restored = -1;
  const auto& steps = host_->RecordedSteps();
  const TypeID colorSettings = hostapp::StringIDToTypeID("colorSettings");
  for (size_t i = 0; i < steps.size(); ++i) {
    const hostapp::Descriptor* to = steps[i].descriptor.GetObject(Code("T   "));
    if (steps[i].event == Code("setd") && to != nullptr) {
      const hostapp::Reference* ref = steps[i].descriptor.GetReference(Code("null"));
      if (ref != nullptr && ref->Front().property == colorSettings) {
        // A step that sets the colour settings by name re-applies the preset; one without a name
        // switches the prompts.
        if (to->Has(Code("Nm  "))) restored = static_cast<int>(i);
        else relaxed = static_cast<int>(i);
      }
    }
    if (steps[i].event == Code("Mk  ")) effect = static_cast<int>(i);
  }
  // Needed because -1 would pass the next comparison. Together the three checks also prove that
  // the effect and the restoring step were seen: if either were still -1, its comparison would
  // fail.
  EXPECT_GE(relaxed, 0);
  EXPECT_LT(relaxed, effect);
  EXPECT_GT(restored, effect);
}

// However the batch body ends, the prompts come back: here a suite the host cannot
// give makes the action player throw out of the body after the prompts were
// switched off.
TEST_F(Pipeline, ColourSettingsPromptsComeBackWhenTheBatchBodyThrows) {
  hostapp::Document& document = Open();
  host_->settings().colorSettingsName = "North America General Purpose 2";
  context_->batch = {Item("Lists", "Needs A List")};
  // The list suite is acquired afresh, and the host cannot give it.
  tessela::frame::ReleaseAll();
  // Works because of the release above: a suite already held would be used without asking the
  // host, and the failure would not be met.
  host_->FailSuite(kPSActionListSuite, kErrParm);
  host_->SetRecording(true);
  EXPECT_NE(Apply(document), 0);
  // Lifted again before the checks, so that later use of the list suite is not refused.
  host_->FailSuite(kPSActionListSuite, kNoErr);
  // Guards against an empty success: had the body ended before the prompts were switched off, they
  // would still be on and the checks below would pass without testing the restoring.
  bool relaxed = false;
  const TypeID colorSettings = hostapp::StringIDToTypeID("colorSettings");
  for (const auto& step : host_->RecordedSteps()) {
    const hostapp::Reference* ref = step.descriptor.GetReference(Code("null"));
    if (step.event == Code("setd") && ref != nullptr && ref->Front().property == colorSettings) relaxed = true;
  }
  EXPECT_TRUE(relaxed) << "the body ended before the prompts were switched off";
  EXPECT_EQ(host_->settings().colorSettingsName, "North America General Purpose 2");
  EXPECT_TRUE(host_->settings().askWhenOpeningMismatch);
  EXPECT_TRUE(host_->settings().askWhenPastingMismatch);
  EXPECT_TRUE(host_->settings().askWhenOpeningMissingProfile);
}

// Needs both conditions, the name "Custom" and all three prompts off. The recorded steps are
// searched because writing the same values back would leave the final settings looking untouched.
TEST_F(Pipeline, CustomColourSettingsWithPromptsOffAreNeitherChangedNorRestored) {
  hostapp::Document& document = Open();
  host_->settings().colorSettingsName = "Custom";
  host_->settings().askWhenOpeningMismatch = false;
  host_->settings().askWhenPastingMismatch = false;
  host_->settings().askWhenOpeningMissingProfile = false;
  host_->SetRecording(true);
  context_->batch = {Item("Layers", "One")};
  ASSERT_EQ(Apply(document), 0);
  const TypeID colorSettings = hostapp::StringIDToTypeID("colorSettings");
  for (const auto& step : host_->RecordedSteps()) {
    const hostapp::Reference* ref = step.descriptor.GetReference(Code("null"));
    EXPECT_FALSE(step.event == Code("setd") && ref != nullptr && ref->Front().property == colorSettings);
  }
  EXPECT_EQ(host_->settings().colorSettingsName, "Custom");
}

// "Custom" is no preset that could be re-applied by name, so the flags themselves must come back.
// The mixed pattern on, off, on catches code that simply switches all three on again.
TEST_F(Pipeline, CustomColourSettingsWithAPromptOnGetTheirFlagsBack) {
  hostapp::Document& document = Open();
  host_->settings().colorSettingsName = "Custom";
  host_->settings().askWhenOpeningMismatch = true;
  host_->settings().askWhenPastingMismatch = false;
  host_->settings().askWhenOpeningMissingProfile = true;
  context_->batch = {Item("Layers", "One")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_TRUE(host_->settings().askWhenOpeningMismatch);
  EXPECT_FALSE(host_->settings().askWhenPastingMismatch);
  EXPECT_TRUE(host_->settings().askWhenOpeningMissingProfile);
}

TEST_F(Pipeline, AResizeReloadsTheCatalogueAndLaterItemsResolveAgainstIt) {
  hostapp::Document& document = Open();  // 72 ppi: the low band
  TesselaAction resize = Item("Layers", "One");
  resize.resize = ResizeSpec{};
  resize.resize->resolution = 300;
  // "Sharpen" exists at 72 ppi and at 300, so the batch resolves both before and after the resize.
  // Had the first resolution been kept, the blur would have run and there would be no layer
  // "high".
  context_->batch = {resize, Item("Banded", "Sharpen")};
  ASSERT_EQ(Apply(document), 0);
  EXPECT_DOUBLE_EQ(document.state().resolution, 300);
  // Resolved before the resize to the low band's blur; played as the high band's
  // variant, which makes a layer.
  EXPECT_THAT(LayerNames(document), ElementsAre("Background", "one", "high"));
}

TEST_F(Pipeline, AnItemLostToAResizeEndsTheBatchWithParmAndRestoresTheColourSettings) {
  hostapp::Document& document = Open();
  host_->settings().colorSettingsName = "North America General Purpose 2";
  TesselaAction resize = Item("Layers", "One");
  resize.resize = ResizeSpec{};
  resize.resize->resolution = 100;  // stays in the low band: "Later" is not there
  context_->batch = {resize, Item("High Only", "Later")};
  // Resolved before the resize by hand, as the dialog would for a target size.
  ASSERT_TRUE(ReloadForSize(*context_, 0, 0, 300));
  ASSERT_TRUE(ResolveBatch(*context_->catalogue, context_->batch));
  // The resize to 100 ppi reloads the catalogue without "High Only", so the second item is not
  // found. The result is kErrParm, as for an unknown effect, not the kUserCanceled of an effect
  // that failed while playing.
  EXPECT_EQ(Apply(document), kErrParm);
  EXPECT_TRUE(host_->settings().askWhenOpeningMismatch);
  EXPECT_TRUE(host_->settings().askWhenPastingMismatch);
  EXPECT_TRUE(host_->settings().askWhenOpeningMissingProfile);
}

TEST_F(Pipeline, ApplyResizeSendsOnlyWhatIsGiven) {
  hostapp::Document& document = Open();
  LogCapture log(true);
  ResizeSpec spec;
  // 36 points are 36/72 of an inch; at 144 ppi that makes the 72 pixels expected below.
  spec.width = 36;  // points: half an inch
  spec.resolution = 144;
  spec.resample = true;
  // Takes no document: the resize goes to the active one, which here is the document just opened.
  EXPECT_EQ(ApplyResize(spec), 0);
  EXPECT_EQ(document.state().width, 72);
  EXPECT_DOUBLE_EQ(document.state().resolution, 144);
  EXPECT_TRUE(log.Has("Resizing image"));
  EXPECT_TRUE(log.Has("  Width: 36"));
  EXPECT_TRUE(log.Has("  Resolution: 144"));
  EXPECT_TRUE(log.Has("  Resample: bicubic"));
  // The height was not given, so it must not appear as 0, neither in the log nor as a size for the
  // host.
  EXPECT_FALSE(log.Has("  Height: 0"));

  host_->FailEvent(Code("ImgS"), hostapp::kNotAvailableErr, 1);
  // Called directly, the function returns the host's own code; within a batch, Apply turns a
  // refused resize into kUserCanceled.
  EXPECT_EQ(ApplyResize(spec), hostapp::kNotAvailableErr);
  EXPECT_TRUE(log.Has("  Error: " + std::to_string(hostapp::kNotAvailableErr)));
}

}  // namespace
}  // namespace enginetest
