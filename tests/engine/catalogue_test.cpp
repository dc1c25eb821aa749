// Loading module records into the catalogue against real documents of the host:
// conditions, merging, kind order, descriptions, flags, reloads and look-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "tessela/queries/host_queries.h"
#include "tessela/hostapp/document_set.h"

namespace enginetest {
namespace {

using namespace varnex;
using ::testing::ElementsAre;

// gtest builds a new fixture object for each test, so each starts with its own host and an empty
// catalogue, and what one test loads cannot reach another.
class Catalogue : public CatalogueTest {};

TEST_F(Catalogue, EntriesOfOneNameMergeAndSetsOfOneNameConcatenate) {
  NewDocument(*host_, {});
  TestModule module(10);
  // The set is named "Basic.atn" here and "Basic" in the second entry. The extension is dropped on
  // the way into the catalogue, so both land in one set, which holds Soften and Blur first and
  // then Soften More, in entry order.
  module.Entry("Core", 0, {"1"}, {BlurSet("Basic.atn", {"Soften", "Blur"}), BlurSet("Finish", {"Glow"})})
      .Entry("Core", 0, {"1"}, {BlurSet("Basic", {"Soften More"})})
      .Entry("Other", 0, {"1"}, {BlurSet("Basic", {"Elsewhere"})});
  Load(module);

  EXPECT_THAT(ModuleNames(catalogue()), ElementsAre("Core", "Other"));
  EXPECT_THAT(SetNames(*catalogue().FindModule("Core")), ElementsAre("Basic", "Finish"));
  EXPECT_THAT(EffectNames(Set("Core", "Basic")), ElementsAre("Soften", "Blur", "Soften More"));
  // Set names are scoped by module: the same set name under Other starts a set of its own and adds
  // nothing to Core.
  EXPECT_THAT(EffectNames(Set("Other", "Basic")), ElementsAre("Elsewhere"));
}

TEST_F(Catalogue, ModulesStaySortedByKindWhateverOrderTheRecordsCome) {
  NewDocument(*host_, {});
  TestModule acuity(30), core(10), tint(20), core2(10);
  acuity.Entry("Acuity Source", 0, {"1"}, {BlurSet("S", {"a"})}).Entry("Acuity Final", 0, {"1"}, {BlurSet("S", {"b"})});
  core.Entry("Core", 0, {"1"}, {BlurSet("S", {"c"})});
  tint.Entry("Tint", 0, {"1"}, {BlurSet("S", {"d"})});
  core2.Entry("Core Extra", 0, {"1"}, {BlurSet("S", {"e"})});
  // The kinds arrive as 30, 10, 20, 10 and must end up as 10, 10, 20, 30, 30. Modules of equal
  // kind keep their load order, so Core Extra goes behind Core although Tint and the Acuity
  // modules were already there.
  Load(acuity);
  Load(core);
  Load(tint);
  Load(core2);
  EXPECT_THAT(ModuleNames(catalogue()), ElementsAre("Core", "Core Extra", "Tint", "Acuity Source", "Acuity Final"));
  std::vector<int32_t> orders;
  // A module's order is the kind of the record it came from, so two entries of one record share
  // the value.
  for (const ActionModule* m : catalogue().modules) orders.push_back(m->order);
  EXPECT_THAT(orders, ElementsAre(10, 10, 20, 30, 30));
}

TEST_F(Catalogue, EntryFlagsSetTheEffectAttributes) {
  struct Case {
    int32_t flags;
    bool fit, zoom;
    int32_t sizeMode;
    bool needsBackground, topLayer;
  };
  // The bits 0x040 and 0x080 form one number from 0 to 3, so 0x0C0 gives size mode 3. Bit 0x100
  // works the other way round from the rest: setting it clears needsBackground, which is why that
  // column is true elsewhere. 0x2D1 sets all the tested bits except 0x100. 0xFFFFFC2E is the exact
  // complement of 0x3D1, so it sets just the bits that must have no effect and has to read like
  // 0x000.
  const Case cases[] = {
      {0x000, false, false, 0, true, false},  {0x001, true, false, 0, true, false},
      {0x010, false, true, 0, true, false},   {0x040, false, false, 1, true, false},
      {0x080, false, false, 2, true, false},  {0x0C0, false, false, 3, true, false},
      {0x100, false, false, 0, false, false}, {0x200, false, false, 0, true, true},
      {0x2D1, true, true, 3, true, true},     {static_cast<int32_t>(0xFFFFFC2E), false, false, 0, true, false},
  };
  NewDocument(*host_, {});
  for (const Case& c : cases) {
    // The cases share the names M, S and E. In a common catalogue their entries would merge and
    // the look-up could return the effect of an earlier case.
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
  // Descriptions come in groups of four lines: patterns for module, set and effect, then the text.
  // Light sharpening reaches Sharpen Light first, so the second group fills just Soften and
  // Sharpen Strong.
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
  // No group fits Sepia in all three patterns: the first two fail on the module or set name and
  // the third on the effect name. Without a match the description stays a null pointer, not an
  // empty string.
  EXPECT_EQ(Set("Tint", "Toning").effects.Get(0)->description, nullptr);
  // The 22 lines make five whole groups and two left-over lines. Groups that matched nothing, even
  // the one with the broken pattern, are still counted.
  EXPECT_EQ(catalogue().descriptions.Count(), 5);
}

TEST_F(Catalogue, ResolveEffectComparesNamesExactly) {
  NewDocument(*host_, {});
  TestModule module(10);
  module.Entry("Core", 0, {"1"}, {BlurSet("Basic", {"Soften", "soften"})});
  Load(module);
  const ActionFile& basic = Set("Core", "Basic");
  // Pointers are compared, so the look-up must return the very object held by the set; two effects
  // that differ in case alone stay apart.
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic", "Soften"), basic.effects.Get(0));
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic", "soften"), basic.effects.Get(1));
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic", "Soften "), nullptr);
  EXPECT_EQ(ResolveEffect(catalogue(), "core", "Basic", "Soften"), nullptr);
  // Loading drops the extension of a set name but the look-up does not, so callers have to pass
  // the bare name.
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Basic.atn", "Soften"), nullptr);
  EXPECT_EQ(ResolveEffect(catalogue(), "Core", "Missing", "Soften"), nullptr);
}

}  // namespace
}  // namespace enginetest
