// A test that owns the windowing library, as a host does that shows Varnex's
// dialogs in its own application; skipped without a display (the tests run under
// Xvfb).
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace varnex_test {

class OwnedGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wxSetAssertHandler(nullptr);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxApp::SetInstance(new wxApp);
    int argc = 0;
    wxChar* argv[] = {nullptr};
    started_ = wxEntryStart(argc, argv);
    if (!started_) {
      wxEntryCleanup();
      GTEST_SKIP() << "no display for the windowing library";
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  void TearDown() override {
    if (started_) wxEntryCleanup();
  }
  bool started_ = false;
};

}  // namespace varnex_test
