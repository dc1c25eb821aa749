// The catalogue's conditions against real documents of the host: keywords, the
// variants a document gets, and reloading for another size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "tessela/queries/host_queries.h"
#include "tessela/hostapp/document_set.h"

namespace enginetest {
namespace {

using namespace varnex;
using ::testing::ElementsAre;

// Checks which catalogue entries survive their conditions for a given document. A test first makes
// a document in the test host, because the conditions read the active one, then loads a TestModule
// whose entries carry condition tokens and looks at the modules, sets and effects that remain.
// Conditions are in postfix order: the operands come first, then the operator. The CatalogueReload
// fixture further down starts from one loaded catalogue and loads it again for other sizes.
class CatalogueForDocument : public CatalogueTest {};

// A family of variants split by resolution bands: exactly one loads for any
// resolution, and a band's upper bound belongs to it.
TEST_F(CatalogueForDocument, ExactlyOneResolutionBandLoads) {
  struct Band {
    const char* name;
    std::vector<std::string> tokens;
  };
  // At 250 ppi the second band gives true for "> 210" and true for "<= 270", and "&&" joins the
  // two. Each lower bound is strict and each upper one is not, so neighbouring bands neither
  // overlap nor leave a gap.
  const Band bands[] = {
      {"up to 210", {"Resolution", "210", "<="}},
      {"210 to 270", {"Resolution", "210", ">", "Resolution", "270", "<=", "&&"}},
      {"270 to 330", {"Resolution", "270", ">", "Resolution", "330", "<=", "&&"}},
      {"330 to 480", {"Resolution", "330", ">", "Resolution", "480", "<=", "&&"}},
      {"above 480", {"Resolution", "480", ">"}},
  };
  const std::pair<double, const char*> cases[] = {{72, "up to 210"},   {210, "up to 210"},  {210.5, "210 to 270"},
                                                  {270, "210 to 270"}, {271, "270 to 330"}, {330, "270 to 330"},
                                                  {480, "330 to 480"}, {600, "above 480"}};
  for (const auto& [resolution, expected] : cases) {
    // A new context for each resolution, so that no variant loaded for the one before can be
    // counted.
    auto context = NewContext();
    DocumentSpec spec;
    spec.resolution = resolution;
    NewDocument(*host_, spec);
    TestModule module(30);
    // All bands share one module name and one set name and differ only in the effect, which is
    // named after its band. The effect list therefore tells which conditions held.
    for (const Band& band : bands) module.Entry("Acuity", 0, band.tokens, {BlurSet("Sharpen", {band.name})});
    LoadModuleRecord(module.Record(*context));
    ASSERT_EQ(context->catalogue->modules.Count(), 1) << resolution;
    const ActionFile* set = context->catalogue->modules.Get(0)->FindSet("Sharpen");
    ASSERT_NE(set, nullptr);
    EXPECT_THAT(EffectNames(*set), ElementsAre(expected)) << resolution << " ppi";
  }
}

TEST_F(CatalogueForDocument, KeywordsReadTheDocumentAndTheHost) {
  struct Case {
    std::vector<std::string> tokens;
    bool expected;
    const char* why;
  };
  // 3 inches at 300 ppi: 216 points, 900 pixels.
  DocumentSpec spec;
  spec.width = 900;
  spec.height = 600;
  spec.resolution = 300;
  NewDocument(*host_, spec);
  host_->settings().versionMajor = 12;
  host_->settings().hostName = "Tessela Test Host";
  // The "," operator joins two operands into a list, and "==" then holds if the mode is one of
  // them. A condition that ends in a string, such as "Mode" alone, counts as false.
  const Case cases[] = {
      {{"Width", "900", "=="}, true, "width in pixels"},
      {{"Width", "216", "=="}, false, "not in points"},
      {{"Resolution", "300", "=="}, true, "resolution"},
      {{"Mode", "RGB", "=="}, true, "mode name"},
      {{"Mode", "Grayscale", "=="}, false, "other mode"},
      {{"Mode", "RGB", "Grayscale", ",", "=="}, true, "mode list"},
      {{"PSVersion", "12", "=="}, true, "host version"},
      {{"PSVersion", "13", ">="}, false, "host version below 13"},
      {{"Host", "Tessela Test Host", "=="}, true, "host name"},
      {{"DocProfile", "None", "=="}, true, "a document without a profile"},
      {{"EXIF"}, false, "no camera data"},
      {{"EXIF", "!"}, true, "not camera data"},
      {{"Mode"}, false, "a string result"},
      {{"mode", "RGB", "=="}, false, "keywords are case-sensitive: 'mode' is a plain string"},
  };
  for (const Case& c : cases) {
    // These pointers borrow the strings in c.tokens, which live in the cases array and so outlast
    // the call.
    std::vector<const char*> raw;
    for (const std::string& t : c.tokens) raw.push_back(t.c_str());
    EXPECT_EQ(EvaluateCondition(raw.data(), static_cast<int32_t>(raw.size())), c.expected) << c.why;
  }
}

TEST_F(CatalogueForDocument, ModeConditionsFollowTheDocument) {
  DocumentSpec gray;
  gray.mode = hostapp::ColorMode::Grayscale;
  NewDocument(*host_, gray);
  const char* grayscale[] = {"Mode", "Grayscale", "=="};
  const char* rgb[] = {"Mode", "RGB", "=="};
  // The matching mode stands second in this list, so every member has to be compared and not just
  // the first.
  const char* either[] = {"Mode", "RGB", "Grayscale", ",", "=="};
  EXPECT_TRUE(EvaluateCondition(grayscale, 3));
  EXPECT_FALSE(EvaluateCondition(rgb, 3));
  EXPECT_TRUE(EvaluateCondition(either, 5));
}

TEST_F(CatalogueForDocument, FalseOrBrokenConditionsAndUnreadableSetsAreLeftOut) {
  NewDocument(*host_, {});
  TestModule module(10);
  // An entry without tokens is left out; it does not count as one that applies to every document.
  // An operator without operands, or a mode compared with a number, costs only its own entry, and
  // an unreadable set leaves the good set beside it in place.
  module.Entry("Kept", 0, {"Mode", "RGB", "=="}, {BlurSet("S", {"kept"})})
      .Entry("False", 0, {"Mode", "Lab", "=="}, {BlurSet("S", {"no"})})
      .Entry("Type error", 0, {"Mode", "3", "=="}, {BlurSet("S", {"no"})})
      .Entry("No tokens", 0, {}, {BlurSet("S", {"no"})})
      .Entry("Too few operands", 0, {"&&"}, {BlurSet("S", {"no"})})
      .EntryWithBrokenSet("Partly broken", 0, BlurSet("Good", {"still here"}));
  Load(module);
  EXPECT_THAT(ModuleNames(catalogue()), ElementsAre("Kept", "Partly broken"));
  EXPECT_THAT(SetNames(*catalogue().FindModule("Partly broken")), ElementsAre("Good"));
}

class CatalogueReload : public CatalogueForDocument {
 protected:
  void SetUp() override {
    DocumentSpec spec;
    spec.width = 720;   // 10 inches at 72 ppi
    spec.height = 360;
    spec.resolution = 72;
    NewDocument(*host_, spec);
    // At 72 ppi only "Low" loads. "High" needs more than 210 ppi and "Large" at least 3000 pixels
    // of width, so a change of resolution alone can bring in both.
    module_.Entry("Acuity", 0, {"Resolution", "210", "<="}, {BlurSet("Sharpen", {"Low"})})
        .Entry("Acuity", 0, {"Resolution", "210", ">"}, {BlurSet("Sharpen", {"High"})})
        .Entry("Acuity", 0, {"Width", "3000", ">="}, {BlurSet("Large", {"Poster"})});
    // The record has to be in place before LoadCatalogue runs. module_ is a member so that it
    // stays alive through the reloads the tests make later.
    catalogue().callerRecord = module_.Record(*context_);
    LoadCatalogue(*context_);
  }
  TestModule module_{30};
};

TEST_F(CatalogueReload, FirstLoadRemembersTheDocumentSize) {
  EXPECT_DOUBLE_EQ(catalogue().lastWidth, 720);
  EXPECT_DOUBLE_EQ(catalogue().lastHeight, 360);
  EXPECT_DOUBLE_EQ(catalogue().lastResolution, 72);
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), nullptr);
}

// False means that nothing was loaded again. The pointer must stay the same, since a reload could
// leave effects found earlier pointing at sets that are gone.
TEST_F(CatalogueReload, TheSameTripleKeepsEverythingResolved) {
  ActionSet* low = ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low");
  EXPECT_FALSE(ReloadForSize(*context_, 720, 360, 72));
  EXPECT_EQ(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), low);
}

TEST_F(CatalogueReload, ATargetSizeLoadsTheVariantsForItAndClearsTheOverrideAfterwards) {
  // 720 points at 300 ppi: 3000 pixels.
  EXPECT_TRUE(ReloadForSize(*context_, 720, 360, 300));
  // 720 points are 10 inches, so 3000 pixels at 300 ppi, which just meets the bound of "Large".
  // 300 is above 210, so "High" takes the place of "Low".
  EXPECT_EQ(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), nullptr);
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "High"), nullptr);
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Large", "Poster"), nullptr);
  // Zeros mean that no override is set. If one stayed behind, later conditions would see the
  // target size and not the document's.
  const SizeOverride after = GetSizeOverride();
  EXPECT_EQ(after.width, 0);
  EXPECT_EQ(after.height, 0);
  EXPECT_EQ(after.resolution, 0);
  EXPECT_DOUBLE_EQ(DocumentResolution(), 72);
  // The catalogue remembers the size it was loaded for, here 300, although the document itself is
  // still at 72.
  EXPECT_DOUBLE_EQ(catalogue().lastResolution, 300);

  // Back to the document as it is.
  EXPECT_TRUE(ReloadForSize(*context_, 0, 0, 0));
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), nullptr);
  EXPECT_EQ(catalogue().FindModule("Acuity")->FindSet("Large"), nullptr);
}

// Three zeros stand for the document as it is and are not compared with the remembered size, so
// the call reloads and returns true even when nothing has changed.
TEST_F(CatalogueReload, ReloadingForTheDocumentAsItIsAlwaysLooksAtItAgain) {
  EXPECT_TRUE(ReloadForSize(*context_, 0, 0, 0));
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), nullptr);
  // The document is resized to 300 ppi in between (as a resize item of a batch does).
  hostapp::Document* document = host_->documents().Active();
  // The state is copied, changed and committed, so the document really has a new resolution,
  // unlike the override used for a target size.
  hostapp::DocState state = document->state();
  state.resolution = 300;
  document->Commit(state, "Image Size");
  EXPECT_TRUE(ReloadForSize(*context_, 0, 0, 0));
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "High"), nullptr);
}

}  // namespace
}  // namespace enginetest
