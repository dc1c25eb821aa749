#include "x_window.h"

#include <X11/Xlib.h>

namespace varnex_test {

XWindow::XWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  display_ = display;
  id_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
  XSync(display, False);
}

XWindow::~XWindow() {
  if (display_ == nullptr) return;
  Display* display = static_cast<Display*>(display_);
  if (id_ != 0) XDestroyWindow(display, id_);
  XCloseDisplay(display);
}

bool XWindow::Alive() const {
  if (display_ == nullptr || id_ == 0) return false;
  Display* display = static_cast<Display*>(display_);
  XSync(display, False);
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, id_, &attributes) != 0;
}

}  // namespace varnex_test
