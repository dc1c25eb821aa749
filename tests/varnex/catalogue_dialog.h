// A test that shows Varnex's dialogs in-process on a catalogue loaded from the
// three module plug-ins, for a 3000 x 2000 pixel document at 300 ppi (720 x 480
// points) under the inch ruler, with empty settings and batch-set folders.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dialog_script.h"
#include "engine/run_context.h"
#include "modules/catalogue.h"
#include "owned_gui.h"
#include "tessela/frame.h"
#include "tessela/vocabulary.h"
#include "ui/batch_sets.h"
#include "ui/settings.h"
#include "varnex_host.h"

namespace varnex_test {

inline TypeID Ruler(const char* id) { return *tessela::vocabulary::CodeOf(id); }

inline void RemoveBatchSets() {
  std::error_code ignored;
  std::filesystem::remove_all(varnex::BatchSetFolder(), ignored);
}

class CatalogueDialogTest : public OwnedGuiTest {
 protected:
  void SetUp() override {
    OwnedGuiTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(v_.loaded());
    for (const char* file : {"Tessela Core 2.tsp", "Tessela Tint 2.tsp", "Tessela Acuity 2.tsp", "Varnex Preview.tsp"})
      ASSERT_GT(v_.host().plugins().LoadFile(std::string(TESSELA_PLUGIN_DIR) + "/" + file), 0) << file;
    v_.host().settings().rulerUnits = Ruler("rulerInches");
    v_.OpenDocument(8, 3000, 2000);
    // The dialog's host queries are this program's calls, as if Varnex's.
    scope_ = std::make_unique<tessela::frame::EntryScope>(v_.host().basicSuite(), nullptr);
    std::filesystem::remove(varnex::SettingsFilePath());
    RemoveBatchSets();
    scripts_ = std::make_unique<DialogScripts>();
    varnex::LoadCatalogue(context_);
    ASSERT_FALSE(varnex::CatalogueIsEmpty(context_));
  }
  void TearDown() override {
    scripts_.reset();
    scope_.reset();
    OwnedGuiTest::TearDown();
  }

  VarnexHost v_;
  std::unique_ptr<tessela::frame::EntryScope> scope_;
  varnex::RunContext context_;
  std::unique_ptr<DialogScripts> scripts_;  // made once the windowing library runs
};

}  // namespace varnex_test
