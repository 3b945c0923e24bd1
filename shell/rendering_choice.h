// Which renderers the window and the web view use, from what the machine
// reports about its graphics. On a machine whose GL is a software rasteriser
// (virtual machines, remote desktops, machines without a working driver) the
// GL paths of the toolkit and of WebKit only add start-up time and memory;
// there the cairo renderer and WebKit's non-composited mode are faster and
// lighter. With real GPU acceleration nothing changes, and a renderer the
// user chose through the environment always wins.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// What a quick look at the display and the devices found, without loading a
// GL driver.
struct GraphicsReport {
  // kOther: no display, or one the probe cannot ask (e.g. broadway).
  enum class Display { kOther, kX11, kWayland };
  Display display = Display::kOther;
  // Whether a GL library (libEGL or libGL) can be loaded at all.
  bool gl_library = true;
  // Whether the display server offers direct rendering on a GPU (DRI3, DRI2
  // or the NVIDIA extension on X11; dma-buf or wl_drm on Wayland). Without
  // it Mesa can only rasterise in software.
  bool direct_rendering = false;
  // Kernel drivers of the machine's render devices, e.g. "i915", "vkms".
  std::vector<std::string> device_drivers;
};

// The variables, set by the user, that bear on the choice; only these are
// looked up.
inline constexpr std::string_view kRenderingVariables[] = {
    "GSK_RENDERER",
    "GDK_DEBUG",
    "GDK_DISABLE",
    "LIBGL_ALWAYS_SOFTWARE",
    "GALLIUM_DRIVER",
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_FORCE_COMPOSITING_MODE",
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING",
    "WEBKIT_DISABLE_DMABUF_RENDERER",
};

// The versions of the toolkit and the web engine this process runs with: the
// switches that keep GL out of a process differ between them.
struct ToolkitVersions {
  unsigned gtk_minor = 8;      // GTK 4.x
  unsigned webkit_minor = 50;  // WebKitGTK 2.x
};

// Those of kRenderingVariables that are set, with their values.
using RenderingEnvironment = std::map<std::string, std::string, std::less<>>;

enum class GpuVerdict {
  kHardware,  // a GPU driver will render
  kSoftware,  // GL exists but rasterises on the CPU
  kNone,      // no GL at all
  kUnknown,   // the display could not be asked
};

struct RenderingChoice {
  GpuVerdict verdict = GpuVerdict::kUnknown;
  // A value for GSK_RENDERER to set before the toolkit starts; none leaves
  // the toolkit's own choice (or the user's) alone.
  std::optional<std::string> toolkit_renderer;
  // GDK initialises GL when it opens a display, whatever the renderer, which
  // maps Mesa's driver and LLVM into the process and starts llvmpipe's
  // threads. Up to GTK 4.14 "gl-disable" in GDK_DEBUG keeps GL out of the
  // toolkit; GTK 4.16 moved the switch to GDK_DISABLE ("gl") and rejects the
  // old flag. One of the two is set, never both.
  std::optional<std::string> toolkit_debug;
  std::optional<std::string> toolkit_disable;
  // True: web views render without GPU compositing (WebKit's hardware
  // acceleration policy "never").
  bool web_software_rendering = false;
  // True: WEBKIT_DISABLE_DMABUF_RENDERER=1. WebKitGTK 2.54's UI process sets
  // up GL for its DMA-BUF renderer (llvmpipe here) even under the policy
  // "never"; 2.50 does not.
  bool web_dmabuf_renderer_off = false;
};

GpuVerdict classify_graphics(const GraphicsReport& report, const RenderingEnvironment& env);

RenderingChoice choose_rendering(const GraphicsReport& report, const RenderingEnvironment& env,
                                 const ToolkitVersions& versions);

}  // namespace kv
