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
    "LIBGL_ALWAYS_SOFTWARE",
    "GALLIUM_DRIVER",
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_FORCE_COMPOSITING_MODE",
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING",
    "WEBKIT_DISABLE_DMABUF_RENDERER",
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
  // A value for GDK_DEBUG to set with it. GDK initialises GL when it opens
  // an X display, whatever the renderer, which maps Mesa's driver and LLVM
  // into the process; "gl-disable" keeps GL out of the toolkit altogether.
  std::optional<std::string> toolkit_debug;
  // True: web views render without GPU compositing (WebKit's hardware
  // acceleration policy "never").
  bool web_software_rendering = false;
};

GpuVerdict classify_graphics(const GraphicsReport& report, const RenderingEnvironment& env);

RenderingChoice choose_rendering(const GraphicsReport& report, const RenderingEnvironment& env);

}  // namespace kv
