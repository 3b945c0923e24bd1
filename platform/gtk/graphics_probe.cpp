#include "platform/gtk/graphics_probe.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wayland-client.h>
#include <webkit/webkit.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/child_environment.h"

namespace kv::gtk {
namespace {

RenderingChoice& choice_slot() {
  static RenderingChoice choice;
  return choice;
}

xcb_connection_t*& held_connection() {
  static xcb_connection_t* connection = nullptr;
  return connection;
}

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// GDK's own order: an explicit GDK_BACKEND, else Wayland when a compositor
// is announced, else X11.
GraphicsReport::Display display_kind() {
  const std::string backend = env_or_empty("GDK_BACKEND");
  if (!backend.empty() && backend != "*") {
    if (backend.starts_with("wayland")) return GraphicsReport::Display::kWayland;
    if (backend.starts_with("x11")) return GraphicsReport::Display::kX11;
    return GraphicsReport::Display::kOther;
  }
  if (!env_or_empty("WAYLAND_DISPLAY").empty()) return GraphicsReport::Display::kWayland;
  if (!env_or_empty("DISPLAY").empty()) return GraphicsReport::Display::kX11;
  return GraphicsReport::Display::kOther;
}

// One round trip: whether the X server hands out GPU buffers to clients.
// Plain XCB: Xlib's connect costs ten times as much.
std::optional<bool> x11_direct_rendering() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return std::nullopt;
  }
  constexpr std::string_view kExtensions[] = {"DRI3", "DRI2", "NV-GLX"};
  xcb_query_extension_cookie_t cookies[std::size(kExtensions)];
  for (size_t i = 0; i < std::size(kExtensions); ++i) {
    cookies[i] = xcb_query_extension(connection, static_cast<uint16_t>(kExtensions[i].size()),
                                     kExtensions[i].data());
  }
  bool direct = false;
  for (auto cookie : cookies) {
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
    if (reply && reply->present) direct = true;
    std::free(reply);
  }
  release_probe_display();
  held_connection() = connection;
  return direct;
}

// Whether the compositor accepts GPU buffers (dma-buf, or Mesa's wl_drm).
std::optional<bool> wayland_direct_rendering() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return std::nullopt;
  bool direct = false;
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener listener = {
      .global =
          [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zwp_linux_dmabuf_v1") == 0 ||
                std::strcmp(interface, "wl_drm") == 0) {
              *static_cast<bool*>(data) = true;
            }
          },
      .global_remove = [](void*, wl_registry*, uint32_t) {},
  };
  wl_registry_add_listener(registry, &listener, &direct);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return std::nullopt;
  return direct;
}

// The kernel drivers behind the render nodes (/dev/dri/renderD*), plus the
// NVIDIA driver, which may expose none.
std::vector<std::string> render_device_drivers() {
  std::vector<std::string> drivers;
  if (DIR* dir = opendir("/dev/dri")) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
      const std::string link = std::string("/sys/class/drm/") + entry->d_name + "/device/driver";
      char target[4096];
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) {
        drivers.emplace_back("unknown");
        continue;
      }
      const std::string path(target, static_cast<size_t>(n));
      drivers.push_back(path.substr(path.rfind('/') + 1));
    }
    closedir(dir);
  }
  if (access("/dev/nvidiactl", F_OK) == 0) drivers.emplace_back("nvidia");
  return drivers;
}

// libepoxy, through which GTK and WebKit reach GL, loads one of these.
// The dispatch libraries load no driver until a display is opened, and
// unload again.
bool gl_library_present() {
  for (const char* name : {"libEGL.so.1", "libGL.so.1"}) {
    if (void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
      dlclose(handle);
      return true;
    }
  }
  return false;
}

}  // namespace

GraphicsReport probe_graphics() {
  GraphicsReport report;
  report.gl_library = gl_library_present();
  report.display = display_kind();
  std::optional<bool> direct;
  if (report.display == GraphicsReport::Display::kX11) direct = x11_direct_rendering();
  if (report.display == GraphicsReport::Display::kWayland) direct = wayland_direct_rendering();
  if (direct) {
    report.direct_rendering = *direct;
  } else {
    report.display = GraphicsReport::Display::kOther;  // could not be asked
  }
  report.device_drivers = render_device_drivers();
  return report;
}

ToolkitVersions toolkit_versions() {
  // The libraries' own answers at run time: a build against older headers
  // may run with newer libraries. Both are plain numbers, safe before GTK
  // starts.
  return {.gtk_minor = gtk_get_minor_version(), .webkit_minor = webkit_get_minor_version()};
}

RenderingEnvironment rendering_environment() {
  RenderingEnvironment env;
  for (std::string_view name : kRenderingVariables) {
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) env.emplace(key, value);
  }
  return env;
}

const RenderingChoice& choose_and_apply_rendering() {
  RenderingChoice& choice = choice_slot();
  choice = choose_rendering(probe_graphics(), rendering_environment(), toolkit_versions());
  // The decision has already left alone what the user set. The variables
  // stay for the whole run, because every web process WebKit starts
  // (after a crash, for another site) initialises GTK too and must take the
  // same path; programs started for the user get the user's values back.
  if (choice.toolkit_renderer) set_for_this_process("GSK_RENDERER", *choice.toolkit_renderer);
  if (choice.toolkit_debug) set_for_this_process("GDK_DEBUG", *choice.toolkit_debug);
  if (choice.toolkit_disable) set_for_this_process("GDK_DISABLE", *choice.toolkit_disable);
  if (choice.web_dmabuf_renderer_off) set_for_this_process("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  return choice;
}

const RenderingChoice& rendering_choice() {
  return choice_slot();
}

void release_probe_display() {
  if (held_connection()) xcb_disconnect(held_connection());
  held_connection() = nullptr;
}

}  // namespace kv::gtk
