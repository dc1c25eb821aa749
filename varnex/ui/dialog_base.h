// What every Varnex dialog shares: its base class, the size fields' text control,
// and whether the host wants tool tips.
#pragma once

#include <string>

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace varnex {

// The base of Varnex's own dialogs; destroying one never outlives the plug-in call.
class wxPSDialog : public wxDialog {
 public:
  using wxDialog::wxDialog;
  ~wxPSDialog() override = default;
};

// A size field: it consumes its own focus changes, so gaining or losing the focus
// never reaches the dialog (which would otherwise refresh the preview).
class wxRefocusTextCtrl : public wxTextCtrl {
 public:
  wxRefocusTextCtrl(wxWindow* parent, wxWindowID id, const wxSize& size);

 private:
  void OnFocus(wxFocusEvent&) {}
  wxDECLARE_EVENT_TABLE();
};

// The host's "show tool tips" preference; false when it cannot be read.
bool HostShowsToolTips();

// Sets tip on window when tips is on.
void MaybeToolTip(wxWindow* window, bool tips, const char* tip);

// Hands address (a web or file address) to the desktop's opener and returns at
// once; nothing is reported when no opener can be started. The windowing library's
// own launcher is not used: it leaves a child-process signal handler behind that
// outlives the library's shutdown at the end of the call, and the host's next
// child process to end would run it.
void OpenInDesktop(const std::string& address);

// A name or label held as 8-bit text, for a control and back.
wxString ToWx(const std::string& text);
std::string FromWx(const wxString& text);

}  // namespace varnex
