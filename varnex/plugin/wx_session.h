// The windowing library for one entry call of Varnex.
//
// wxWidgets is one shared copy per process, so only the outermost wx-using call
// starts and stops it; a nested call (a callback into Varnex while its dialog is
// up, or a test program that owns wx) borrows the running application.
//
// The outermost call starts a GUI application only when the call needs windows
// (the host asked to display dialogs) and a console application otherwise, so a
// silent run works without any display connection. When a GUI start fails (no
// display), the session falls back to a console application: the run still goes
// on, and only the steps that need a window fail, with an error.
#pragma once

class wxLog;
class wxWindow;
class wxNativeContainerWindow;

namespace varnex {

class WxSession {
 public:
  explicit WxSession(bool wantWindows);
  ~WxSession();
  WxSession(const WxSession&) = delete;
  WxSession& operator=(const WxSession&) = delete;

  // The library is running (own or borrowed).
  bool running() const { return running_; }
  // Windows can be opened: a GUI application runs.
  bool windows() const { return windows_; }
  // The window that stands for the host's main window, or null when the host
  // offers none. Dialogs of the run are owned by it.
  wxWindow* parent() const;

 private:
  bool Start(bool gui);
  void AdoptHostWindow();

  bool owner_ = false;    // this call started the library and stops it
  bool running_ = false;
  bool windows_ = false;
  bool replacedLog_ = false;
  wxLog* previousLog_ = nullptr;  // the target in place before the start
  wxNativeContainerWindow* hostWindow_ = nullptr;
};

}  // namespace varnex
