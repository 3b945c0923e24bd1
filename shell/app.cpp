#include "shell/app.h"

namespace kv {

std::shared_ptr<Plugin> AppHandle::plugin(std::string_view name) const {
  for (const auto& p : core_->plugins) {
    if (p->name() == name) return p;
  }
  return nullptr;
}

bool AppHandle::has_webview(const std::string& label) const {
  std::lock_guard lock(core_->webviews_mutex);
  return core_->webviews.contains(label);
}

Result<void> AppHandle::navigate(const std::string& label, const Url& url) const {
  if (!has_webview(label)) return make_error("webview not found: " + label);
  auto core = core_;
  core->backend.run_on_main([core, label, href = url.href()] {
    // The web view may have gone while the request was queued; nothing to do then.
    (void)core->backend.navigate(label, href);
  });
  return success();
}

void AppHandle::run_on_main(std::function<void()> task) const {
  core_->backend.run_on_main(std::move(task));
}

}  // namespace kv
