// Loading module records into the catalogue against real documents of the host:
// conditions, merging, kind order, descriptions, flags, reloads and look-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "pipeline/host_queries.h"
#include "tessela/hostapp/document_set.h"

namespace enginetest {
namespace {

using namespace varnex;
using ::testing::ElementsAre;

class Catalogue : public HostTest {
 protected:
  void Load(TestModule& module) { LoadModuleRecord(module.Record(*context_)); }
  ModuleCatalogue& catalogue() { return *context_->catalogue; }
  const ActionFile& Set(const std::string& module, const std::string& set) {
    const ActionModule* m = catalogue().FindModule(module);
    EXPECT_NE(m, nullptr) << module;
    const ActionFile* s = m ? m->FindSet(set) : nullptr;
    EXPECT_NE(s, nullptr) << set;
    static const ActionFile empty;
    return s ? *s : empty;
  }

  std::unique_ptr<RunContext> context_ = NewContext();
};

TEST_F(Catalogue, EntriesOfOneNameMergeAndSetsOfOneNameConcatenate) {
  NewDocument(*host_, {});
  TestModule module(10);
  module.Entry("Core", 0, {"1"}, {BlurSet("Basic.atn", {"Soften", "Blur"}), BlurSet("Finish", {"Glow"})})
      .Entry("Core", 0, {"1"}, {BlurSet("Basic", {"Soften More"})})
      .Entry("Other", 0, {"1"}, {BlurSet("Basic", {"Elsewhere"})});
  Load(module);

  EXPECT_THAT(ModuleNames(catalogue()), ElementsAre("Core", "Other"));
  EXPECT_THAT(SetNames(*catalogue().FindModule("Core")), ElementsAre("Basic", "Finish"));
  EXPECT_THAT(EffectNames(Set("Core", "Basic")), ElementsAre("Soften", "Blur", "Soften More"));
  EXPECT_THAT(EffectNames(Set("Other", "Basic")), ElementsAre("Elsewhere"));
}

TEST_F(Catalogue, ModulesStaySortedByKindWhateverOrderTheRecordsCome) {
  NewDocument(*host_, {});
  TestModule acuity(30), core(10), tint(20), core2(10);
  acuity.Entry("Acuity Source", 0, {"1"}, {BlurSet("S", {"a"})}).Entry("Acuity Final", 0, {"1"}, {BlurSet("S", {"b"})});
  core.Entry("Core", 0, {"1"}, {BlurSet("S", {"c"})});
  tint.Entry("Tint", 0, {"1"}, {BlurSet("S", {"d"})});
  core2.Entry("Core Extra", 0, {"1"}, {BlurSet("S", {"e"})});
  Load(acuity);
  Load(core);
  Load(tint);
  Load(core2);
  EXPECT_THAT(ModuleNames(catalogue()), ElementsAre("Core", "Core Extra", "Tint", "Acuity Source", "Acuity Final"));
  std::vector<int32_t> orders;
  for (const ActionModule* m : catalogue().modules) orders.push_back(m->order);
  EXPECT_THAT(orders, ElementsAre(10, 10, 20, 30, 30));
}

// A family of variants split by resolution bands: exactly one loads for any
// resolution, and a band's upper bound belongs to it.
TEST_F(Catalogue, ExactlyOneResolutionBandLoads) {
  struct Band {
    const char* name;
    std::vector<std::string> tokens;
  };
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
    auto context = NewContext();
    DocumentSpec spec;
    spec.resolution = resolution;
    NewDocument(*host_, spec);
    TestModule module(30);
    for (const Band& band : bands) module.Entry("Acuity", 0, band.tokens, {BlurSet("Sharpen", {band.name})});
    LoadModuleRecord(module.Record(*context));
    ASSERT_EQ(context->catalogue->modules.Count(), 1) << resolution;
    const ActionFile* set = context->catalogue->modules.Get(0)->FindSet("Sharpen");
    ASSERT_NE(set, nullptr);
    EXPECT_THAT(EffectNames(*set), ElementsAre(expected)) << resolution << " ppi";
  }
}

TEST_F(Catalogue, KeywordsReadTheDocumentAndTheHost) {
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
    std::vector<const char*> raw;
    for (const std::string& t : c.tokens) raw.push_back(t.c_str());
    EXPECT_EQ(EvaluateCondition(raw.data(), static_cast<int32_t>(raw.size())), c.expected) << c.why;
  }
}

TEST_F(Catalogue, ModeConditionsFollowTheDocument) {
  DocumentSpec gray;
  gray.mode = hostapp::ColorMode::Grayscale;
  NewDocument(*host_, gray);
  const char* grayscale[] = {"Mode", "Grayscale", "=="};
  const char* rgb[] = {"Mode", "RGB", "=="};
  const char* either[] = {"Mode", "RGB", "Grayscale", ",", "=="};
  EXPECT_TRUE(EvaluateCondition(grayscale, 3));
  EXPECT_FALSE(EvaluateCondition(rgb, 3));
  EXPECT_TRUE(EvaluateCondition(either, 5));
}

TEST_F(Catalogue, EntryFlagsSetTheEffectAttributes) {
  struct Case {
    int32_t flags;
    bool fit, zoom;
    int32_t sizeMode;
    bool needsBackground, topLayer;
  };
  const Case cases[] = {
      {0x000, false, false, 0, true, false},  {0x001, true, false, 0, true, false},
      {0x010, false, true, 0, true, false},   {0x040, false, false, 1, true, false},
      {0x080, false, false, 2, true, false},  {0x0C0, false, false, 3, true, false},
      {0x100, false, false, 0, false, false}, {0x200, false, false, 0, true, true},
      {0x2D1, true, true, 3, true, true},     {static_cast<int32_t>(0xFFFFFC2E), false, false, 0, true, false},
  };
  NewDocument(*host_, {});
  for (const Case& c : cases) {
    auto context = NewContext();
    TestModule module(10);
    module.Entry("M", c.flags, {"1"}, {BlurSet("S", {"E"})});
    LoadModuleRecord(module.Record(*context));
    const ActionSet* e = ResolveEffect(*context->catalogue, "M", "S", "E");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->previewFit, c.fit) << std::hex << c.flags;
    EXPECT_EQ(e->previewZoom, c.zoom) << std::hex << c.flags;
    EXPECT_EQ(e->sizeMode, c.sizeMode) << std::hex << c.flags;
    EXPECT_EQ(e->needsBackground, c.needsBackground) << std::hex << c.flags;
    EXPECT_EQ(e->targetTopLayer, c.topLayer) << std::hex << c.flags;
  }
}

TEST_F(Catalogue, FalseOrBrokenConditionsAndUnreadableSetsAreLeftOut) {
  NewDocument(*host_, {});
  TestModule module(10);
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

TEST_F(Catalogue, IdentityLinesGiveInfoAddressAndHelpFile) {
  NewDocument(*host_, {});
  std::vector<std::string> identity;
  for (int i = 0; i < 12; ++i) identity.push_back("line " + std::to_string(i));
  identity[9] = "https://example.org/core";
  identity[10] = "Help/Core.html";
  TestModule module(10, identity);
  module.Entry("Core", 0, {"1"}, {BlurSet("S", {"E"})});
  Load(module);
  const ActionModule* m = catalogue().FindModule("Core");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->infoAddress, "https://example.org/core");
  EXPECT_EQ(m->helpFile, "Help/Core.html");
}

TEST_F(Catalogue, DescriptionsFirstMatchingGroupWins) {
  NewDocument(*host_, {});
  TestModule first(10);
  first.Entry("Tessela Core", 0, {"1"}, {BlurSet("Basic", {"Soften", "Sharpen Light", "Sharpen Strong"})});
  Load(first);
  TestModule second(20, {},
                    {
                        // Reaches an effect of the earlier record, anywhere in the name.
                        "Core", "^Basic$", "Light", "Light sharpening.",
                        // Every effect of Basic; only those without a text get this one.
                        "^Tessela Core$", "Basic", ".*", "Anything in Basic.",
                        // Matches what already has a text: changes nothing.
                        ".", ".", "Soften", "Too late.",
                        // A pattern that does not compile matches nothing.
                        "(", ".", ".", "Never.",
                        // Case-sensitive.
                        "tessela core", ".", ".", "Never either.",
                        // A group cut short by the end of the block is not read.
                        ".", ".",
                    });
  second.Entry("Tint", 0, {"1"}, {BlurSet("Toning", {"Sepia"})});
  Load(second);

  const ActionFile& basic = Set("Tessela Core", "Basic");
  ASSERT_EQ(basic.effects.Count(), 3);
  EXPECT_STREQ(basic.effects.Get(0)->description, "Anything in Basic.");
  EXPECT_STREQ(basic.effects.Get(1)->description, "Light sharpening.");
  EXPECT_STREQ(basic.effects.Get(2)->description, "Anything in Basic.");
  EXPECT_EQ(Set("Tint", "Toning").effects.Get(0)->description, nullptr);
  EXPECT_EQ(catalogue().descriptions.Count(), 5);
}

TEST_F(Catalogue, ResolveEffectComparesNamesExactly) {
  NewDocument(*host_, {});
  TestModule module(10);
  module.Entry("Core", 0, {"1"}, {BlurSet("Basic", {"Soften", "soften"})});
  Load(module);
  const ActionFile& basic = Set("Core", "Basic");
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic", "Soften"), basic.effects.Get(0));
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic", "soften"), basic.effects.Get(1));
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic", "Soften "), nullptr);
  EXPECT_EQ(ResolveEffect(catalogue(), "core", "Basic", "Soften"), nullptr);
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic.atn", "Soften"), nullptr);
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Missing", "Soften"), nullptr);
}

class CatalogueReload : public Catalogue {
 protected:
  void SetUp() override {
    DocumentSpec spec;
    spec.width = 720;   // 10 inches at 72 ppi
    spec.height = 360;
    spec.resolution = 72;
    NewDocument(*host_, spec);
    module_.Entry("Acuity", 0, {"Resolution", "210", "<="}, {BlurSet("Sharpen", {"Low"})})
        .Entry("Acuity", 0, {"Resolution", "210", ">"}, {BlurSet("Sharpen", {"High"})})
        .Entry("Acuity", 0, {"Width", "3000", ">="}, {BlurSet("Large", {"Poster"})});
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

TEST_F(CatalogueReload, TheSameTripleKeepsEverythingResolved) {
  ActionSet* low = ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low");
  EXPECT_FALSE(ReloadForSize(*context_, 720, 360, 72));
  EXPECT_EQ(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), low);
}

TEST_F(CatalogueReload, ATargetSizeLoadsTheVariantsForItAndClearsTheOverrideAfterwards) {
  // 720 points at 300 ppi: 3000 pixels.
  EXPECT_TRUE(ReloadForSize(*context_, 720, 360, 300));
  EXPECT_EQ(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), nullptr);
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "High"), nullptr);
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Large", "Poster"), nullptr);
  const SizeOverride after = GetSizeOverride();
  EXPECT_EQ(after.width, 0);
  EXPECT_EQ(after.height, 0);
  EXPECT_EQ(after.resolution, 0);
  EXPECT_DOUBLE_EQ(DocumentResolution(), 72);
  EXPECT_DOUBLE_EQ(catalogue().lastResolution, 300);

  // Back to the document as it is.
  EXPECT_TRUE(ReloadForSize(*context_, 0, 0, 0));
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), nullptr);
  EXPECT_EQ(catalogue().FindModule("Acuity")->FindSet("Large"), nullptr);
}

TEST_F(CatalogueReload, ReloadingForTheDocumentAsItIsAlwaysLooksAtItAgain) {
  EXPECT_TRUE(ReloadForSize(*context_, 0, 0, 0));
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "Low"), nullptr);
  // The document is resized to 300 ppi in between (as a resize item of a batch does).
  hostapp::Document* document = host_->documents().Active();
  hostapp::DocState state = document->state();
  state.resolution = 300;
  document->Commit(state, "Image Size");
  EXPECT_TRUE(ReloadForSize(*context_, 0, 0, 0));
  EXPECT_NE(ResolveEffect(catalogue(), "Acuity", "Sharpen", "High"), nullptr);
}

}  // namespace
}  // namespace enginetest
