// A plain X11 window standing for the host's main window (Xlib stays in its own
// file: its macros clash with the test and windowing headers).
#pragma once

#include <vector>

namespace varnex_test {

class XWindow {
 public:
  XWindow();  // made on the default display; valid() is false without one
  ~XWindow();
  XWindow(const XWindow&) = delete;
  XWindow& operator=(const XWindow&) = delete;

  bool valid() const { return id_ != 0; }
  unsigned long id() const { return id_; }
  bool Alive() const;  // the server still knows the window

 private:
  void* display_ = nullptr;
  unsigned long id_ = 0;
};

}  // namespace varnex_test

namespace varnex_test {

// Where a mapped top-level window of another program shows, found by its title.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};
bool FindShownWindow(const char* title, ScreenRect& rect);

}  // namespace varnex_test

namespace varnex_test {

// The screen's pixels in rect as RGB bytes, row by row, read from the X server as
// they are now; false without a display.
bool GrabScreen(const ScreenRect& rect, std::vector<unsigned char>& rgb);

}  // namespace varnex_test
