#include "shell/rendering_choice.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"

namespace kv {
namespace {

// Kernel display drivers with no 3D engine behind them (virtual, emulated
// and framebuffer-only devices): Mesa rasterises on the CPU there.
constexpr std::array<std::string_view, 16> kSoftwareOnlyDrivers = {
    "vkms",        "vgem",       "simpledrm", "simple-framebuffer",
    "ofdrm",       "bochs",      "bochs-drm", "cirrus",
    "cirrus-qemu", "qxl",        "mgag200",   "ast",
    "udl",         "hyperv_drm", "vboxvideo", "gud",
};

// GTK 4.16 took GL's switch out of GDK_DEBUG ("gl-disable", now an
// unrecognised value) into GDK_DISABLE ("gl").
constexpr unsigned kGtkWithDisable = 16;

// WebKitGTK 2.54 sets up GL in the UI process for its DMA-BUF renderer
// whatever the acceleration policy. Only on X11 is the renderer turned off:
// on Wayland it is how the web process's frames reach the compositor, and
// with it off a view on weston never got the paste its Ctrl+V asked for
// (Debian 13, the paste test under Wayland).
constexpr unsigned kWebKitGlForDmabuf = 54;

// Mesa's software rasterisers, as GALLIUM_DRIVER names them.
constexpr std::array<std::string_view, 3> kSoftwareGalliumDrivers = {"llvmpipe", "softpipe", "swr"};

std::optional<std::string_view> lookup(const RenderingEnvironment& env, std::string_view name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Mesa reads its boolean variables this way.
bool truthy(std::string_view value) {
  const std::string v = ascii::to_lower(value);
  return v == "1" || v == "true" || v == "yes" || v == "y";
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_set(const RenderingEnvironment& env, std::string_view name) {
  auto value = lookup(env, name);
  return value && !value->empty();
}

}  // namespace

GpuVerdict classify_graphics(const GraphicsReport& report, const RenderingEnvironment& env) {
  if (!report.gl_library) return GpuVerdict::kNone;
  // The user told Mesa to rasterise in software.
  if (auto v = lookup(env, "LIBGL_ALWAYS_SOFTWARE"); v && truthy(*v)) return GpuVerdict::kSoftware;
  if (auto v = lookup(env, "GALLIUM_DRIVER");
      v && contains(kSoftwareGalliumDrivers, ascii::to_lower(*v))) {
    return GpuVerdict::kSoftware;
  }
  if (report.display == GraphicsReport::Display::kOther) return GpuVerdict::kUnknown;
  if (!report.direct_rendering) return GpuVerdict::kSoftware;
  const bool gpu = std::any_of(report.device_drivers.begin(), report.device_drivers.end(),
                               [](const std::string& driver) {
                                 return !contains(kSoftwareOnlyDrivers, ascii::to_lower(driver));
                               });
  return gpu ? GpuVerdict::kHardware : GpuVerdict::kSoftware;
}

RenderingChoice choose_rendering(const GraphicsReport& report, const RenderingEnvironment& env,
                                 const ToolkitVersions& versions) {
  RenderingChoice choice;
  choice.verdict = classify_graphics(report, env);
  if (choice.verdict != GpuVerdict::kSoftware && choice.verdict != GpuVerdict::kNone) {
    return choice;
  }
  // A renderer, or any of GDK's GL switches, chosen by the user leaves the
  // toolkit alone; their other flags are kept. GTK before 4.16 reads no
  // GDK_DISABLE, so there it is nobody's choice.
  const bool with_disable = versions.gtk_minor >= kGtkWithDisable;
  const std::string debug(lookup(env, "GDK_DEBUG").value_or(""));
  const std::string disable(with_disable ? lookup(env, "GDK_DISABLE").value_or("") : "");
  const auto names_gl = [](const std::string& flags) {
    return ascii::to_lower(flags).find("gl") != std::string::npos;
  };
  if (!is_set(env, "GSK_RENDERER") && !names_gl(debug) && !names_gl(disable)) {
    choice.toolkit_renderer = "cairo";
    if (with_disable) {
      choice.toolkit_disable = disable.empty() ? "gl" : disable + ",gl";
    } else {
      choice.toolkit_debug = debug.empty() ? "gl-disable" : debug + ",gl-disable";
    }
  }
  // Any of WebKit's own rendering variables means the user has chosen.
  const bool user_chose_web = std::any_of(
      std::begin(kRenderingVariables), std::end(kRenderingVariables),
      [&](std::string_view name) { return name.starts_with("WEBKIT_") && is_set(env, name); });
  choice.web_software_rendering = !user_chose_web;
  choice.web_dmabuf_renderer_off = !user_chose_web && versions.webkit_minor >= kWebKitGlForDmabuf &&
                                   report.display == GraphicsReport::Display::kX11;
  return choice;
}

}  // namespace kv
