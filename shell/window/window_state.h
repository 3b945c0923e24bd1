// What a page may read about its window and web view.
#pragma once

#include <string>

namespace kv {

struct PhysicalSize {
  int width = 0, height = 0;
};
struct PhysicalPosition {
  int x = 0, y = 0;
};

struct WindowState {
  std::string title;
  PhysicalSize inner_size;  // content area, physical pixels
  PhysicalSize outer_size;  // with the frame
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  double scale_factor = 1.0;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool visible = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool enabled = true;
  bool always_on_top = false;
  std::string theme;  // "light" or "dark"
  PhysicalSize webview_size;
  PhysicalPosition webview_position;  // relative to the window's content area
};

}  // namespace kv
