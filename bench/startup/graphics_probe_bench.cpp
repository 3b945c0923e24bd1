// Cost of the start-up graphics probe: wall time of each run (the first one
// cold, as at a real start) and what it leaves mapped in the process. Run it
// on the display to measure, e.g. `xvfb-run -a kv_graphics_probe_bench 50`.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gtk/graphics_probe.h"

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Maps {
  int lines = 0;
  int gl = 0;  // GL driver mappings (the dispatch libraries come with WebKit)
};

Maps read_maps() {
  Maps maps;
  std::ifstream in("/proc/self/maps");
  for (std::string line; std::getline(in, line);) {
    ++maps.lines;
    for (const char* mark : {"_mesa.so", "_dri.so", "libgallium", "libLLVM", "libglapi"}) {
      if (line.find(mark) != std::string::npos) {
        ++maps.gl;
        break;
      }
    }
  }
  return maps;
}

const char* verdict_name(kv::GpuVerdict v) {
  switch (v) {
    case kv::GpuVerdict::kHardware:
      return "hardware";
    case kv::GpuVerdict::kSoftware:
      return "software";
    case kv::GpuVerdict::kNone:
      return "none";
    case kv::GpuVerdict::kUnknown:
      return "unknown";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  // The program links libEGL through WebKit; so is the probe measured here.
  dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  // As at a start: probe and apply once, cold, then start GTK.
  const Maps before = read_maps();
  double start = now_ms();
  const kv::RenderingChoice choice = kv::gtk::choose_and_apply_rendering();
  const double first = now_ms() - start;
  const Maps probed = read_maps();
  gtk_init();
  kv::gtk::release_probe_display();
  const Maps started = read_maps();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    start = now_ms();
    kv::choose_rendering(kv::gtk::probe_graphics(), kv::gtk::rendering_environment(),
                         kv::gtk::toolkit_versions());
    times.push_back(now_ms() - start);
  }
  kv::gtk::release_probe_display();
  std::sort(times.begin(), times.end());
  std::printf(
      "verdict %s, GSK_RENDERER %s, GDK_DEBUG %s, GDK_DISABLE %s, web software %s, "
      "DMA-BUF renderer %s\n",
      verdict_name(choice.verdict),
      choice.toolkit_renderer ? choice.toolkit_renderer->c_str() : "(unchanged)",
      choice.toolkit_debug ? choice.toolkit_debug->c_str() : "(unchanged)",
      choice.toolkit_disable ? choice.toolkit_disable->c_str() : "(unchanged)",
      choice.web_software_rendering ? "yes" : "no",
      choice.web_dmabuf_renderer_off ? "off" : "(unchanged)");
  std::printf("probe: first %.2f ms; again after gtk_init: median %.2f ms, slowest %.2f ms (%d)\n",
              first, times[times.size() / 2], times.back(), runs);
  std::printf("mappings: %d before the probe, %d after it, %d after gtk_init\n", before.lines,
              probed.lines, started.lines);
  std::printf("GL driver mappings: %d before the probe, %d after it, %d after gtk_init\n",
              before.gl, probed.gl, started.gl);
  return 0;
}
