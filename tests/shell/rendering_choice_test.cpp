/*
 * Checks the choice between hardware and software rendering at startup. A GraphicsReport says what
 * the machine offers, the environment says what the user has set, and the toolkit versions say
 * which switches exist; choose_rendering turns the three into a verdict and a set of overrides.
 * The first table varies machine and environment on one old pair of versions, the second holds the
 * machine fixed and varies versions and environment. Nothing is probed, so the results do not
 * depend on the machine that runs the tests.
 */
#include "shell/rendering_choice.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Display = GraphicsReport::Display;

// Builds a report by hand. The GL library is present unless a row says otherwise, since only one
// row needs it missing.
GraphicsReport report(Display display, bool direct, std::vector<std::string> drivers,
                      bool gl_library = true) {
  GraphicsReport r;
  r.display = display;
  r.direct_rendering = direct;
  r.device_drivers = std::move(drivers);
  r.gl_library = gl_library;
  return r;
}

// An empty optional means that the setting is left alone. toolkit_debug comes last and has a
// default, so rows name it only when they expect something other than the usual value.
struct Case {
  const char* name;
  GraphicsReport report;
  RenderingEnvironment env;
  GpuVerdict verdict;
  std::optional<std::string> toolkit_renderer;
  bool web_software;
  std::optional<std::string> toolkit_debug = std::nullopt;
};

constexpr const char* kGlOff = "gl-disable";
// Debian 12's toolkit and engine, and Debian 13's.
constexpr ToolkitVersions kGtk48 = {.gtk_minor = 8, .webkit_minor = 50};
// The two pairs lie on either side of both changes in behaviour: GTK from minor version 16 and
// WebKitGTK from 54.
constexpr ToolkitVersions kGtk418 = {.gtk_minor = 18, .webkit_minor = 54};

TEST(RenderingChoice, DecidesFromWhatTheMachineReports) {
  // Hardware needs direct rendering, a GL library and at least one device with a real driver, so
  // `nvidia` beside `simpledrm` is enough while `vkms` and `Bochs-DRM` together are not. The
  // environment can still turn a hardware machine into a software one. Names are compared without
  // regard to case, as the `SoftPipe` row shows, and `LIBGL_ALWAYS_SOFTWARE=0` does not count as
  // forcing software.
  const Case cases[] = {
      // A virtual X server (Xvfb, VNC) offers no direct rendering at all.
      {"x11 without direct rendering",
       report(Display::kX11, false, {}),
       {},
       GpuVerdict::kSoftware,
       "cairo",
       true},
      {"wayland without dma-buf",
       report(Display::kWayland, false, {"i915"}),
       {},
       GpuVerdict::kSoftware,
       "cairo",
       true},
      {"hardware on x11",
       report(Display::kX11, true, {"i915"}),
       {},
       GpuVerdict::kHardware,
       std::nullopt,
       false},
      {"hardware on wayland",
       report(Display::kWayland, true, {"amdgpu"}),
       {},
       GpuVerdict::kHardware,
       std::nullopt,
       false},
      {"nvidia beside a software device",
       report(Display::kX11, true, {"simpledrm", "nvidia"}),
       {},
       GpuVerdict::kHardware,
       std::nullopt,
       false},
      // Devices with no 3D engine: Mesa falls back to llvmpipe.
      {"only software devices",
       report(Display::kX11, true, {"vkms", "Bochs-DRM"}),
       {},
       GpuVerdict::kSoftware,
       "cairo",
       true},
      {"direct rendering but no device",
       report(Display::kWayland, true, {}),
       {},
       GpuVerdict::kSoftware,
       "cairo",
       true},
      {"no gl library at all",
       report(Display::kX11, true, {"i915"}, false),
       {},
       GpuVerdict::kNone,
       "cairo",
       true},
      // The user forced Mesa's software rasterisers on a GPU machine.
      {"llvmpipe forced",
       report(Display::kX11, true, {"i915"}),
       {{"GALLIUM_DRIVER", "llvmpipe"}},
       GpuVerdict::kSoftware,
       "cairo",
       true},
      {"softpipe forced",
       report(Display::kX11, true, {"i915"}),
       {{"GALLIUM_DRIVER", "SoftPipe"}},
       GpuVerdict::kSoftware,
       "cairo",
       true},
      {"swrast forced",
       report(Display::kX11, true, {"i915"}),
       {{"LIBGL_ALWAYS_SOFTWARE", "true"}},
       GpuVerdict::kSoftware,
       "cairo",
       true},
      {"software switched off",
       report(Display::kX11, true, {"i915"}),
       {{"LIBGL_ALWAYS_SOFTWARE", "0"}, {"GALLIUM_DRIVER", "radeonsi"}},
       GpuVerdict::kHardware,
       std::nullopt,
       false},
      // A display the probe cannot ask: change nothing.
      {"display of another kind",
       report(Display::kOther, false, {}),
       {},
       GpuVerdict::kUnknown,
       std::nullopt,
       false},
      // The user's own choices win, each for its own part.
      {"user's toolkit renderer",
       report(Display::kX11, false, {}),
       {{"GSK_RENDERER", "ngl"}},
       GpuVerdict::kSoftware,
       std::nullopt,
       true},
      {"user's webkit setting",
       report(Display::kX11, false, {}),
       {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       GpuVerdict::kSoftware,
       "cairo",
       false},
      {"user's gl switch",
       report(Display::kX11, false, {}),
       {{"GDK_DEBUG", "gl-glx"}},
       GpuVerdict::kSoftware,
       std::nullopt,
       true},
      {"other debug flags are kept",
       report(Display::kX11, false, {}),
       {{"GDK_DEBUG", "events"}},
       GpuVerdict::kSoftware,
       "cairo",
       true,
       "events,gl-disable"},
      {"empty variables count as unset",
       report(Display::kX11, false, {}),
       {{"GSK_RENDERER", ""}, {"WEBKIT_DISABLE_COMPOSITING_MODE", ""}},
       GpuVerdict::kSoftware,
       "cairo",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row runs on the older versions, which is why the last two checks of the loop hold for
    // all of them.
    const RenderingChoice choice = choose_rendering(c.report, c.env, kGtk48);
    // The verdict describes the machine and stays the same when the user has set a variable; only
    // the matching override is withheld. With `GSK_RENDERER=ngl` the verdict is still software,
    // yet no toolkit renderer is chosen.
    EXPECT_EQ(choice.verdict, c.verdict);
    EXPECT_EQ(choice.toolkit_renderer, c.toolkit_renderer);
    EXPECT_EQ(choice.web_software_rendering, c.web_software);
    // GL leaves the toolkit exactly when its renderer is chosen here.
    EXPECT_EQ(choice.toolkit_debug,
              c.toolkit_debug
                  ? c.toolkit_debug
                  : (c.toolkit_renderer ? std::optional<std::string>(kGlOff) : std::nullopt));
    // GTK 4.8 does not read GDK_DISABLE, so a value here would have no effect and GL would stay
    // on.
    EXPECT_EQ(choice.toolkit_disable, std::nullopt);
    EXPECT_FALSE(choice.web_dmabuf_renderer_off);
  }
}

// There is no report or verdict field because every row uses the same machine, an X11 display
// without direct rendering.
struct NewerCase {
  const char* name;
  RenderingEnvironment env;
  ToolkitVersions versions;
  std::optional<std::string> toolkit_debug;
  std::optional<std::string> toolkit_disable;
  bool dmabuf_off;
};

// GTK 4.16 rejects GDK_DEBUG=gl-disable and reads GDK_DISABLE=gl instead;
// WebKitGTK 2.54 needs its DMA-BUF renderer turned off as well.
TEST(RenderingChoice, TakesEachVersionsSwitches) {
  // The two version limits are independent, so two rows cross them: GTK 16 with WebKit 50 changes
  // only the GL switch, and GTK 14 with WebKit 54 only the DMA-BUF one. Flags the user already has
  // are extended, `vulkan` becoming `vulkan,gl`, because replacing the variable would lose them.
  // `EGL` in GDK_DISABLE is taken as the user's own GL choice, so the toolkit is left alone.
  // Setting the DMA-BUF variable counts as a choice even when its value is 0.
  const NewerCase cases[] = {
      {"gtk 4.18, webkit 2.54", {}, kGtk418, std::nullopt, "gl", true},
      {"gtk 4.16 is the first to read GDK_DISABLE",
       {},
       {.gtk_minor = 16, .webkit_minor = 50},
       std::nullopt,
       "gl",
       false},
      {"gtk 4.14 still reads GDK_DEBUG",
       {},
       {.gtk_minor = 14, .webkit_minor = 54},
       kGlOff,
       std::nullopt,
       true},
      {"the user's other GDK_DISABLE flags are kept",
       {{"GDK_DISABLE", "vulkan"}},
       kGtk418,
       std::nullopt,
       "vulkan,gl",
       true},
      {"the user's GDK_DEBUG is left as it is",
       {{"GDK_DEBUG", "events"}},
       kGtk418,
       std::nullopt,
       "gl",
       true},
      {"the user's own GL switch in GDK_DISABLE",
       {{"GDK_DISABLE", "EGL"}},
       kGtk418,
       std::nullopt,
       std::nullopt,
       true},
      // Before 4.16 GTK reads no GDK_DISABLE: it chooses nothing there.
      {"GDK_DISABLE on gtk 4.8", {{"GDK_DISABLE", "gl"}}, kGtk48, kGlOff, std::nullopt, false},
      {"the user's webkit setting keeps the DMA-BUF renderer",
       {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
       kGtk418,
       std::nullopt,
       "gl",
       false},
      {"the user's own DMA-BUF choice",
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
       kGtk418,
       std::nullopt,
       "gl",
       false},
  };
  for (const NewerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderingChoice choice =
        choose_rendering(report(Display::kX11, false, {}), c.env, c.versions);
    EXPECT_EQ(choice.verdict, GpuVerdict::kSoftware);
    // The cairo renderer and the GL switch go together: a row that expects neither GL variable
    // expects no renderer either.
    EXPECT_EQ(choice.toolkit_renderer, c.toolkit_debug || c.toolkit_disable
                                           ? std::optional<std::string>("cairo")
                                           : std::nullopt);
    EXPECT_EQ(choice.toolkit_debug, c.toolkit_debug);
    EXPECT_EQ(choice.toolkit_disable, c.toolkit_disable);
    EXPECT_EQ(choice.web_dmabuf_renderer_off, c.dmabuf_off);
  }
  // On Wayland the DMA-BUF renderer carries the frames: it stays on.
  const RenderingChoice wayland =
      choose_rendering(report(Display::kWayland, false, {}), {}, kGtk418);
  // The GL switch does not depend on the display, only the DMA-BUF one does. Same versions and an
  // X11 display gave true in the first row above.
  EXPECT_EQ(wayland.toolkit_disable, "gl");
  EXPECT_FALSE(wayland.web_dmabuf_renderer_off);
  // A machine with a GPU keeps every default on the newer versions too.
  const RenderingChoice gpu = choose_rendering(report(Display::kX11, true, {"i915"}), {}, kGtk418);
  // An optional is true here when it holds a value, whatever that value is, so even an empty
  // string would fail the check.
  EXPECT_FALSE(gpu.toolkit_disable || gpu.toolkit_debug || gpu.toolkit_renderer);
  EXPECT_FALSE(gpu.web_software_rendering || gpu.web_dmabuf_renderer_off);
}

}  // namespace
}  // namespace kv
