#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include "ui/settings.h"
#include "user_folders.h"

namespace varnex {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex_test::UserHome();
    std::filesystem::remove_all(varnex_test::UserHome() / ".config");
  }
  wxInitializer wx_;
};

TEST_F(SettingsTest, StoreLivesUnderTheConfigFolderAndIsMadeWhenMissing) {
  const auto expected = varnex_test::UserHome() / ".config" / "Corvane" / "Varnex.conf";
  EXPECT_EQ(SettingsFilePath(), expected.string());
  RunContext context;
  context.module = "Tessela Core 2";
  SaveSettings(context);
  EXPECT_TRUE(std::filesystem::is_regular_file(expected));
}

TEST_F(SettingsTest, FirstRunReadsEmptySelectionAndAllOptionsOff) {
  RunContext context;
  context.showBatch = context.mergeResults = context.createMask = context.hideEffect = true;
  context.identity = {1, 2, 3};
  LoadSettings(context);
  EXPECT_EQ(context.module, "");
  EXPECT_EQ(context.set, "");
  EXPECT_EQ(context.effect, "");
  EXPECT_FALSE(context.showBatch);
  EXPECT_FALSE(context.mergeResults);
  EXPECT_FALSE(context.createMask);
  EXPECT_FALSE(context.hideEffect);
  EXPECT_TRUE(context.identity.empty());
}

TEST_F(SettingsTest, MissingTextsKeepWhatTheContextHolds) {
  RunContext context;
  context.module = "kept module";
  context.set = "kept set";
  LoadSettings(context);
  EXPECT_EQ(context.module, "kept module");
  EXPECT_EQ(context.set, "kept set");
}

TEST_F(SettingsTest, SavedValuesComeBackOnTheNextRun) {
  RunContext saved;
  saved.module = "Tessela Acuity Final 2";
  saved.set = "Sharpen \xE9t\xE9";  // 8-bit text survives the store
  saved.effect = "Crisp";
  saved.showBatch = true;
  saved.mergeResults = true;
  saved.createMask = false;
  saved.hideEffect = true;
  SaveSettings(saved);

  RunContext loaded;
  LoadSettings(loaded);
  EXPECT_EQ(loaded.module, saved.module);
  EXPECT_EQ(loaded.set, saved.set);
  EXPECT_EQ(loaded.effect, saved.effect);
  EXPECT_TRUE(loaded.showBatch);
  EXPECT_TRUE(loaded.mergeResults);
  EXPECT_FALSE(loaded.createMask);
  EXPECT_TRUE(loaded.hideEffect);
}

TEST_F(SettingsTest, SingleEffectRunWithItsOwnMaskStoresTheMaskOption) {
  struct Case {
    bool showBatch, mergeResults;
    int32_t firstMask;
    bool storedCreateMask;
  } cases[] = {
      {false, false, kMaskReveal, true},   // single mode moved the option into the item
      {false, false, kMaskHide, true},
      {false, false, kMaskNone, false},
      {true, false, kMaskReveal, false},   // batch mode: items carry their own masks
      {false, true, kMaskReveal, false},
  };
  for (const Case& c : cases) {
    RunContext context;
    context.showBatch = c.showBatch;
    context.mergeResults = c.mergeResults;
    TesselaAction item;
    item.maskMode = c.firstMask;
    context.batch.push_back(item);
    SaveSettings(context);
    RunContext loaded;
    LoadSettings(loaded);
    EXPECT_EQ(loaded.createMask, c.storedCreateMask)
        << "showBatch " << c.showBatch << " merge " << c.mergeResults << " mask " << c.firstMask;
  }
}

TEST_F(SettingsTest, ModuleGroupRemembersLastSetAndTheEffectOfEverySet) {
  RunContext context;
  context.module = "Tessela Tint 2";
  context.set = "Warm";
  context.effect = "Amber";
  SaveSettings(context);
  context.set = "Cool";
  context.effect = "Ice";
  SaveSettings(context);

  std::unique_ptr<wxFileConfig> store = OpenSettingsStore();
  EXPECT_EQ(ReadLastSet(*store, "Tessela Tint 2", "fallback"), "Cool");
  EXPECT_EQ(ReadLastSet(*store, "Tessela Core 2", "fallback"), "fallback");
  // The read leaves the store at the path it was at.
  EXPECT_EQ(store->GetPath(), "");
  wxString effect;
  ASSERT_TRUE(store->Read("/Modules/Tessela Tint 2/Warm", &effect));
  EXPECT_EQ(effect, "Amber");
  ASSERT_TRUE(store->Read("/Modules/Tessela Tint 2/Cool", &effect));
  EXPECT_EQ(effect, "Ice");
}

}  // namespace
}  // namespace varnex
