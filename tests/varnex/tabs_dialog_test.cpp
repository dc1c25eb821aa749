// The tab preference as the host holds it while Varnex shows a message box: the
// test owns the windowing library (Varnex borrows it) and looks at the host from
// inside the modal box. Needs a display (the tests run under Xvfb).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "owned_gui.h"
#include "varnex_host.h"

namespace {

using varnex_test::VarnexHost;

// Answers every modal dialog with OK, noting its text and the host's tab
// preference at that moment; no dialog is ever left waiting for a person.
class ProbeHook : public wxModalDialogHook {
 public:
  explicit ProbeHook(tessela::hostapp::Host& host) : host_(host) { Register(); }
  ~ProbeHook() override { Unregister(); }

  std::vector<std::string> messages;
  std::vector<bool> tabsWhileShown;

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    messages.push_back(box != nullptr ? box->GetMessage().utf8_string() : dialog->GetTitle().utf8_string());
    tabsWhileShown.push_back(host_.settings().openNewDocsAsTabs);
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}

 private:
  tessela::hostapp::Host& host_;
};

class OwnedGui : public varnex_test::OwnedGuiTest {};

TEST_F(OwnedGui, TabPreferenceIsOffDuringARunFromVersion11AndUntouchedBefore) {
  const struct {
    int version;
    bool tabsBefore;
    bool tabsDuring;
  } cases[] = {
      {10, true, true},  // the preference does not exist there: nothing switches
      {11, true, false},
      {13, true, false},
      {13, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << c.version << ", tabs " << c.tabsBefore);
    VarnexHost v(c.version, c.tabsBefore);
    v.OpenDocument(8);
    ProbeHook probe(v.host());
    EXPECT_EQ(v.Play(kDialogDisplay), 1);
    ASSERT_EQ(probe.messages.size(), 1u);
    EXPECT_EQ(probe.messages[0], "No Tessela modules available.");
    EXPECT_EQ(probe.tabsWhileShown[0], c.tabsDuring);
    EXPECT_EQ(v.host().settings().openNewDocsAsTabs, c.tabsBefore);
  }
}

TEST_F(OwnedGui, SilentRunShowsNoDialog) {
  VarnexHost v;
  v.OpenDocument(8);
  ProbeHook probe(v.host());
  EXPECT_EQ(v.Play(kDialogSilent), 1);
  EXPECT_TRUE(probe.messages.empty());
}

}  // namespace
