// The message window's target under a real GUI (Xvfb): verbose lines of the run
// log never show in it, everything else does.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "engine/run_log.h"
#include "owned_gui.h"
#include "ui/log_gui.h"

namespace varnex {
namespace {

// Notes every modal dialog (its message when it is a message box) and closes it.
class DialogRecorder : public wxModalDialogHook {
 public:
  DialogRecorder() { Register(); }
  ~DialogRecorder() override { Unregister(); }
  std::vector<std::string> shown;

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    shown.push_back(box != nullptr ? box->GetMessage().utf8_string() : "a dialog listing several messages");
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

class LogGuiTest : public varnex_test::OwnedGuiTest {
 protected:
  void SetUp() override {
    OwnedGuiTest::SetUp();
    if (IsSkipped()) return;
    wxLog::SetVerbose(true);  // as while the run log is open
  }
  void TearDown() override {
    wxLog::SetVerbose(false);
    OwnedGuiTest::TearDown();
  }
};

TEST_F(LogGuiTest, VerboseLinesNeverReachTheWindow) {
  DialogRecorder recorder;
  {
    cvLogChain chain(new cvLogGui);
    chain.PassMessages(false);
    LogVerbose("  Module: Tessela Core 2");
    LogError("The effect could not be applied.");
    LogVerbose("    Set: Portrait");
    wxLog::FlushActive();
  }
  ASSERT_EQ(recorder.shown.size(), 1u);
  EXPECT_EQ(recorder.shown[0], "The effect could not be applied.");
}

TEST_F(LogGuiTest, OnlyVerboseLinesShowNothing) {
  DialogRecorder recorder;
  {
    cvLogChain chain(new cvLogGui);
    chain.PassMessages(false);
    LogVerbose("trace only");
    wxLog::FlushActive();
  }
  EXPECT_TRUE(recorder.shown.empty());
}

}  // namespace
}  // namespace varnex
