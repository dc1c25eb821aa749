/*
 * Checks that the choices of one run come back in the next through a wxFileConfig file under the
 * user's home. Most tests fill a RunContext, pass it to SaveSettings and read it into a fresh one
 * with LoadSettings; some open the store directly to look at its groups. The root holds the latest
 * selection and the four options, and the Modules group keeps each module's last set and the
 * effect chosen for each set. When a value is missing, a text keeps what the context already
 * holds, while an option turns off.
 */
#include <filesystem>
#include <fstream>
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
    // Removes the whole folder, not just the file, so each test begins as a first run and saving
    // has to create every folder on the way.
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
  // Starting from true proves that LoadSettings itself turns the options off; a fresh context
  // could pass without being touched.
  context.showBatch = context.mergeResults = context.createMask = context.hideEffect = true;
  // The identity comes with a request and is not a stored setting, so loading has to clear what an
  // earlier request left behind.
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
  // The byte E9 standing alone is not valid UTF-8, so a plain UTF-8 conversion on the way to the
  // file would lose it.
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

// The option is stored as on when both showBatch and mergeResults are off and the first item has a
// mask of either kind. The file is not removed between cases, so the third one also shows that a
// stored true is overwritten by false.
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

// The second save moves the last set from "Warm" to "Cool" but must leave Warm's effect in place,
// so that going back to that set can offer "Amber" again.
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
  // A module that was never saved gives back the caller's fallback.
  EXPECT_EQ(ReadLastSet(*store, "Tessela Core 2", "fallback"), "fallback");
  // The read leaves the store at the path it was at.
  EXPECT_EQ(store->GetPath(), "");
  wxString effect;
  // An absolute path, so the result doesn't depend on the store's current group.
  ASSERT_TRUE(store->Read("/Modules/Tessela Tint 2/Warm", &effect));
  EXPECT_EQ(effect, "Amber");
  ASSERT_TRUE(store->Read("/Modules/Tessela Tint 2/Cool", &effect));
  EXPECT_EQ(effect, "Ice");
  EXPECT_EQ(ReadSetEffect(*store, "Tessela Tint 2", "Warm", "none"), "Amber");
  EXPECT_EQ(ReadSetEffect(*store, "Tessela Tint 2", "Hot", "none"), "none");
  EXPECT_EQ(store->GetPath(), "");
}

TEST_F(SettingsTest, EachOptionComesBackOnItsOwn) {
  const struct {
    const char* name;
    bool RunContext::*flag;
  } options[] = {{"ShowBatch", &RunContext::showBatch},
                 {"MergeResults", &RunContext::mergeResults},
                 {"CreateMask", &RunContext::createMask},
                 {"HideEffect", &RunContext::hideEffect}};
  // Turns on one option at a time and reads all four back, so two options sharing or swapping a
  // key would be caught. Each round also starts with the previous round's option still on in the
  // file, so false values have to be written as well.
  for (const auto& on : options) {
    RunContext saved;
    saved.*on.flag = true;
    SaveSettings(saved);
    RunContext loaded;
    LoadSettings(loaded);
    for (const auto& other : options) EXPECT_EQ(loaded.*other.flag, other.flag == on.flag) << on.name << ": " << other.name;
  }
}

// Module and set names come from module data and run parameters; as group and key
// names of the store they must stay inside their module's group.
TEST_F(SettingsTest, NamesWithPathCharactersStayInTheirModulesGroup) {
  // Used raw as a path below the module's group, "../../Module" would land on a value in the root
  // and "../Tessela Tint 2/Last Set" in another module's group. The other names cover dots as a
  // whole name, the separator, line breaks and tabs, and "%2F", which has to come back as these
  // three characters and not as a slash.
  const struct {
    const char* module;
    const char* set;
  } cases[] = {
      {"Tessela Core 2", "../../Module"},
      {"Tessela Core 2", "../Tessela Tint 2/Last Set"},
      {"..", "Set"},
      {"../..", "ShowBatch"},
      {"Tessela/Core", "A/B"},
      {".", "."},
      {"100%", "%2F"},
      {"Line\nbreak", "Tab\there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.module << " | " << c.set);
    // Each case needs an empty store, or entries from the one before would spoil the counts at the
    // end.
    std::filesystem::remove_all(varnex_test::UserHome() / ".config");
    RunContext saved;
    saved.module = c.module;
    saved.set = c.set;
    saved.effect = "Chosen effect";
    SaveSettings(saved);

    RunContext loaded;
    LoadSettings(loaded);
    EXPECT_EQ(loaded.module, c.module);
    EXPECT_EQ(loaded.set, c.set);
    EXPECT_EQ(loaded.effect, "Chosen effect");
    EXPECT_FALSE(loaded.showBatch);
    std::unique_ptr<wxFileConfig> store = OpenSettingsStore();
    // Lookups take the same raw names as the save, so both sides must turn names into keys in the
    // same way.
    EXPECT_EQ(ReadLastSet(*store, c.module, "fallback"), c.set);
    EXPECT_EQ(ReadSetEffect(*store, c.module, c.set, "none"), "Chosen effect");
    // Fails if a set name has climbed out of its group into this module's.
    EXPECT_EQ(ReadLastSet(*store, "Tessela Tint 2", "fallback"), "fallback");
    // The root holds the seven values and the one group, nothing else.
    EXPECT_EQ(store->GetNumberOfEntries(false), 7u);
    // Counted without descending: the single group is Modules, and a second one would mean that a
    // module name escaped from it.
    EXPECT_EQ(store->GetNumberOfGroups(false), 1u);
  }
}

TEST_F(SettingsTest, ADamagedFileReadsAsDefaults) {
  const auto file = varnex_test::UserHome() / ".config" / "Corvane" / "Varnex.conf";
  // The first text contains a zero byte, so its length of 47 is given explicitly; without it the
  // string would end after three bytes. The second has a number with trailing junk and values left
  // empty, and the third is one very long line of opening brackets.
  const std::string damaged[] = {
      std::string("\x01\x02\xFF\x00[[[\nShowBatch=maybe\nCreateMask\n=\n[Modules/\n", 47),
      "MergeResults=2x\nHideEffect=\n[/Modules/A]\nLast Set\n",
      std::string(100000, '['),
  };
  for (const std::string& text : damaged) {
    std::filesystem::create_directories(file.parent_path());
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << text;
    }
    // Damage follows the same rule as absence: the text keeps "kept" and all four options read as
    // off, even with "ShowBatch=maybe" or "MergeResults=2x".
    RunContext loaded;
    loaded.module = "kept";
    LoadSettings(loaded);
    EXPECT_EQ(loaded.module, "kept");
    EXPECT_FALSE(loaded.showBatch);
    EXPECT_FALSE(loaded.mergeResults);
    EXPECT_FALSE(loaded.createMask);
    EXPECT_FALSE(loaded.hideEffect);

    // The next successful run writes values that read back.
    RunContext saved;
    saved.module = "Tessela Core 2";
    saved.hideEffect = true;
    // Saves over the damaged file without removing it first, so leftovers of the bad text must not
    // hide the new values.
    SaveSettings(saved);
    RunContext again;
    LoadSettings(again);
    EXPECT_EQ(again.module, "Tessela Core 2");
    EXPECT_TRUE(again.hideEffect);
  }
}

}  // namespace
}  // namespace varnex
