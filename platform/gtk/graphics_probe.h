// A quick look at the machine's graphics, cheap enough to run at every start
// before the toolkit starts: it asks the display server which buffers it
// takes and the kernel which devices drive them, and loads no GL driver.
// Reading GL's renderer string would mean loading the driver (hundreds of
// milliseconds for Mesa's, with LLVM, which stays mapped after dlclose), so
// the probe reads the facts from which Mesa picks its driver instead.
#pragma once

#include "shell/rendering_choice.h"

namespace kv::gtk {

GraphicsReport probe_graphics();

// The GTK and WebKitGTK versions the process runs with.
ToolkitVersions toolkit_versions();

// The user's own settings among kRenderingVariables.
RenderingEnvironment rendering_environment();

// Probes, decides, and puts the variables of the choice (GSK_RENDERER,
// GDK_DEBUG or GDK_DISABLE, WEBKIT_DISABLE_DMABUF_RENDERER) into the
// environment. Call before GTK starts, while the process has no other thread.
// The web views take their part from rendering_choice().
const RenderingChoice& choose_and_apply_rendering();

// The choice made by choose_and_apply_rendering(); the default choice (change
// nothing) before it ran.
const RenderingChoice& rendering_choice();

// The probe keeps its X connection until GTK has opened its own: a server
// whose last client leaves resets itself, and GTK's connect would wait for
// that (Xvfb, Xvnc). Call once GTK is initialised.
void release_probe_display();

}  // namespace kv::gtk
