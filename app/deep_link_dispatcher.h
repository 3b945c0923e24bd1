// The program's answer to its own deep links: "kestrovane://auth?token=…"
// completes a sign-in in the main window, "kestrovane://open?url=…" opens an
// address outside the application. Everything else is ignored, and every
// failure is dropped: there is no one to report it to.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "shell/app.h"

namespace kv {

// Acts on each URL in order. Safe to call from any thread and concurrently
// with itself.
void handle_deep_link(const AppHandle& app, std::vector<Url> urls);

// The notification's payload: a JSON array of strings, each an absolute URL.
// Anything else, even one bad string, rejects the whole list.
std::optional<std::vector<Url>> parse_deep_link_payload(std::string_view payload);

// The subscriber of "deep-link://new-url": a payload that does not parse is
// ignored as a whole.
void handle_deep_link_notification(const AppHandle& app, std::string_view payload);

}  // namespace kv
