#include "ui/dialog_base.h"

#include "engine/shared_names.h"
#include "tessela/vocabulary.h"

namespace varnex {

namespace {
// The application's class and its tool-tip preference.
constexpr TypeID kClassApplication = tessela::vocabulary::FourCC("capp");
constexpr TypeID kKeyShowToolTips = tessela::vocabulary::FourCC("ShwT");
}  // namespace

wxBEGIN_EVENT_TABLE(wxRefocusTextCtrl, wxTextCtrl)
  EVT_SET_FOCUS(wxRefocusTextCtrl::OnFocus)
  EVT_KILL_FOCUS(wxRefocusTextCtrl::OnFocus)
wxEND_EVENT_TABLE()

wxRefocusTextCtrl::wxRefocusTextCtrl(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, size, 0, wxDefaultValidator, "text") {}

bool HostShowsToolTips() {
  bool shows = false;
  if (GetInfo(kClassApplication, kKeyShowToolTips, &shows) != 0) return false;
  return shows;
}

void MaybeToolTip(wxWindow* window, bool tips, const char* tip) {
  if (tips) window->SetToolTip(tip);
}

// Names are 8-bit texts of any code page; Latin-1 carries every byte unchanged.
wxString ToWx(const std::string& text) { return wxString(text.c_str(), wxConvISO8859_1); }
std::string FromWx(const wxString& text) {
  const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
  return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}

}  // namespace varnex
