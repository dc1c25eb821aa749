// Varnex's own GUI start under a display (Xvfb): its dialogs are owned by the
// host's main window, which Varnex adopts for the call and leaves alive.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/nativewin.h>

#include "varnex_host.h"
#include "x_window.h"

namespace {

using varnex_test::VarnexHost;

// Registered before Varnex starts the windowing library itself; answers every
// dialog and notes who owns it.
class OwnerProbe : public wxModalDialogHook {
 public:
  OwnerProbe() { Register(); }
  ~OwnerProbe() override { Unregister(); }

  std::vector<std::string> messages;
  std::vector<bool> ownedByHostWindow;
  std::vector<bool> ownerIsTopWindow;

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    messages.push_back(box != nullptr ? box->GetMessage().utf8_string() : "");
    wxWindow* owner = dialog->GetParent();
    ownedByHostWindow.push_back(dynamic_cast<wxNativeContainerWindow*>(owner) != nullptr);
    ownerIsTopWindow.push_back(owner != nullptr && wxTheApp != nullptr && wxTheApp->GetTopWindow() == owner);
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window_.valid()) GTEST_SKIP() << "no X display";
  }
  varnex_test::XWindow window_;
};

TEST_F(HostWindowTest, DialogsBelongToTheHostWindowWhichOutlivesTheCall) {
  VarnexHost v;
  v.OpenDocument(8);
  v.host().SetMainWindow(static_cast<intptr_t>(window_.id()));
  OwnerProbe probe;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(v.Play(kDialogDisplay), 1);
    EXPECT_TRUE(window_.Alive());
  }
  ASSERT_EQ(probe.messages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(probe.messages[i], "No Tessela modules available.");
    EXPECT_TRUE(probe.ownedByHostWindow[i]);
    EXPECT_TRUE(probe.ownerIsTopWindow[i]);
  }
  EXPECT_EQ(wxAppConsole::GetInstance(), nullptr);  // Varnex stopped what it started
}

TEST_F(HostWindowTest, WithoutAHostWindowDialogsHaveNoOwner) {
  VarnexHost v;
  v.OpenDocument(8);
  OwnerProbe probe;
  EXPECT_EQ(v.Play(kDialogDisplay), 1);
  ASSERT_EQ(probe.messages.size(), 1u);
  EXPECT_FALSE(probe.ownedByHostWindow[0]);
}

}  // namespace
