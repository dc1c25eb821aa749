#include "plugin/wx_session.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/nativewin.h>

#include "tessela/frame.h"

namespace varnex {

namespace {

class ConsoleApp : public wxAppConsole {
 public:
  bool OnInit() override { return true; }
};

class GuiApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

WxSession::WxSession(bool wantWindows) {
  if (wxAppConsole* app = wxAppConsole::GetInstance()) {
    running_ = true;
    windows_ = app->IsGUI();
    return;
  }
  // Messages of the start itself go to stderr: with the GUI log active, a failed
  // GUI start would abort in the following cleanup.
  previousLog_ = wxLog::SetActiveTarget(new wxLogStderr);
  replacedLog_ = true;
  if (wantWindows && Start(true)) {
    windows_ = true;
    AdoptHostWindow();
  } else {
    Start(false);
  }
}

bool WxSession::Start(bool gui) {
  if (gui)
    wxApp::SetInstance(new GuiApp);
  else
    wxApp::SetInstance(new ConsoleApp);
  int argc = 0;
  wxChar* argv[] = {nullptr};
  if (!wxEntryStart(argc, argv)) {
    wxEntryCleanup();
    wxLog::SetActiveTarget(new wxLogStderr);
    return false;
  }
  owner_ = true;
  running_ = true;
  // A GUI start installs the GUI log, which would show any library error in a
  // message box nobody closes; the run installs its own targets on top of stderr.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  // The library's cleanup removes the image handlers; every session needs them.
  wxInitAllImageHandlers();
  return true;
}

void WxSession::AdoptHostWindow() {
  intptr_t handle = 0;
  try {
    handle = tessela::frame::UIHooks().MainAppWindow();
  } catch (const tessela::frame::HostError&) {
    return;  // no window service: dialogs have no owner
  }
  if (handle == 0) return;
  // The host's main window is an X11 window id on this platform.
  auto* window = new wxNativeContainerWindow(static_cast<wxNativeContainerWindowId>(handle));
  if (window->GetHandle() == nullptr) {
    delete window;
    return;
  }
  hostWindow_ = window;
  wxTheApp->SetTopWindow(hostWindow_);
}

wxWindow* WxSession::parent() const { return hostWindow_; }

WxSession::~WxSession() {
  if (hostWindow_ != nullptr) {
    // Unregister and delete the stand-in; the host's own window stays.
    if (wxTheApp != nullptr) wxTheApp->SetTopWindow(nullptr);
    delete hostWindow_;
    hostWindow_ = nullptr;
  }
  if (owner_) {
    wxEntryCleanup();  // deletes the active target
    wxLog::SetActiveTarget(previousLog_);
  } else if (replacedLog_) {
    delete wxLog::SetActiveTarget(previousLog_);
  }
}

}  // namespace varnex
