#include "ui/dialog_base.h"

#include <sys/wait.h>

#include <cerrno>
#include <unistd.h>

#include "engine/shared_names.h"
#include "tessela/codes.h"

namespace code = tessela::code;

namespace varnex {

wxBEGIN_EVENT_TABLE(wxRefocusTextCtrl, wxTextCtrl)
  EVT_SET_FOCUS(wxRefocusTextCtrl::OnFocus)
  EVT_KILL_FOCUS(wxRefocusTextCtrl::OnFocus)
wxEND_EVENT_TABLE()

wxRefocusTextCtrl::wxRefocusTextCtrl(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, size, 0, wxDefaultValidator, "text") {}

bool HostShowsToolTips() {
  bool shows = false;
  if (GetInfo(code::classApplication, code::keyShowToolTips, &shows) != 0) return false;
  return shows;
}

void MaybeToolTip(wxWindow* window, bool tips, const char* tip) {
  if (tips) window->SetToolTip(tip);
}

void OpenInDesktop(const std::string& address) {
  // Everything the child needs is made before the fork: between fork and exec only
  // async-signal-safe calls are allowed.
  std::string program = "xdg-open";
  char* const argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    // The opener runs in a grandchild, which the system adopts, so the host never
    // sees it end and no one has to wait for it.
    if (::fork() == 0) {
      ::execvp(argv[0], argv);
      ::_exit(127);
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Names are 8-bit texts of any code page; Latin-1 carries every byte unchanged.
wxString ToWx(const std::string& text) { return wxString(text.c_str(), wxConvISO8859_1); }
std::string FromWx(const wxString& text) {
  const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
  return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}

}  // namespace varnex
