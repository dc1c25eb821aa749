// Drives a real modal dialog the way a person would: once the dialog is on screen
// it moves the pointer and clicks a window, or presses Escape, through the X
// server's input (wxUIActionSimulator). What the dialog showed is noted when it
// opens; a dialog still open after a few seconds is ended and marked, so a test
// never hangs on it. Needs a display (the tests run under Xvfb).
#pragma once

#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace varnex_test {

class ModalDriver : public wxModalDialogHook, public wxEvtHandler {
 public:
  enum class Close { ClickWindow, Escape };

  // inspect runs when the dialog is about to be shown; clickId names the window a
  // ClickWindow close clicks.
  ModalDriver(Close how, std::function<void(wxDialog&)> inspect, int clickId = wxID_OK)
      : how_(how), inspect_(std::move(inspect)), clickId_(clickId), timer_(this) {
    Bind(wxEVT_TIMER, &ModalDriver::OnTimer, this);
    Register();
  }
  ~ModalDriver() override {
    timer_.Stop();
    Unregister();
  }

  int opened = 0;
  std::vector<int> returnCodes;
  bool endedByTimeout = false;

 protected:
  int Enter(wxDialog* dialog) override {
    ++opened;
    dialog_ = dialog;
    acted_ = false;
    ticks_ = 0;
    if (inspect_) inspect_(*dialog);
    timer_.Start(50);
    return wxID_NONE;  // the dialog shows for real
  }
  void Exit(wxDialog* dialog) override {
    timer_.Stop();
    returnCodes.push_back(dialog->GetReturnCode());
    dialog_ = nullptr;
  }

 private:
  void OnTimer(wxTimerEvent&) {
    if (dialog_ == nullptr) return;
    if (++ticks_ > 200) {  // ten seconds
      endedByTimeout = true;
      dialog_->EndModal(wxID_ABORT);
      return;
    }
    if (acted_ || !dialog_->IsShownOnScreen()) return;
    acted_ = true;
    wxUIActionSimulator input;
    wxWindow* target = how_ == Close::ClickWindow ? dialog_->FindWindow(clickId_) : dialog_;
    if (target == nullptr) target = dialog_;
    // The pointer goes over the target first: without a window manager the keyboard
    // follows the pointer.
    const wxRect rect = target->GetScreenRect();
    input.MouseMove(rect.GetX() + rect.GetWidth() / 2, rect.GetY() + rect.GetHeight() / 2);
    wxYield();
    if (how_ == Close::ClickWindow)
      input.MouseClick();
    else
      input.Char(WXK_ESCAPE);
  }

  Close how_;
  std::function<void(wxDialog&)> inspect_;
  int clickId_;
  wxTimer timer_;
  wxDialog* dialog_ = nullptr;
  bool acted_ = false;
  int ticks_ = 0;
};

}  // namespace varnex_test
