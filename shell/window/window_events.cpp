/*
 * Writes window events as JSON text, with sizes multiplied by the scale.
 */
#include "shell/window/window_events.h"

#include <nlohmann/json.hpp>

namespace kv::window_event {

std::string resize_payload(int width, int height, int scale) {
  // 800 by 600 at scale 2 gives 1600 by 1200.
  return nlohmann::json{{"width", width * scale}, {"height", height * scale}}.dump();
}

std::string scale_change_payload(int scale, int width, int height) {
  return nlohmann::json{{"scaleFactor", scale},
                        {"size", {{"width", width * scale}, {"height", height * scale}}}}
      .dump();
}

std::string theme_payload(bool dark) {
  return nlohmann::json(dark ? "dark" : "light").dump();
}

std::string drag_payload(const std::vector<std::string>* paths, double x, double y) {
  // The casts drop the fraction: 10.9 becomes 10.
  nlohmann::json payload{{"position", {{"x", static_cast<int>(x)}, {"y", static_cast<int>(y)}}}};
  // A null `paths` leaves the key out, while an empty list is written as [].
  if (paths) payload["paths"] = *paths;
  return payload.dump();
}

}  // namespace kv::window_event
