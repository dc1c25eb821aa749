#include "x_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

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

namespace varnex_test {

bool FindShownWindow(const char* title, ScreenRect& rect) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool found = false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) == 0 || name == nullptr) continue;
      XWindowAttributes attributes;
      if (std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        rect = {attributes.x, attributes.y, attributes.width, attributes.height};
        found = true;
      }
      XFree(name);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

}  // namespace varnex_test

namespace varnex_test {

bool GrabScreen(const ScreenRect& rect, std::vector<unsigned char>& rgb) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSync(display, False);
  XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, rect.width, rect.height, AllPlanes,
                            ZPixmap);
  bool ok = false;
  if (image != nullptr) {
    rgb.resize(static_cast<size_t>(rect.width) * rect.height * 3);
    unsigned char* out = rgb.data();
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        *out++ = (pixel & image->red_mask) >> 16;
        *out++ = (pixel & image->green_mask) >> 8;
        *out++ = pixel & image->blue_mask;
      }
    XDestroyImage(image);
    ok = true;
  }
  XCloseDisplay(display);
  return ok;
}

}  // namespace varnex_test
