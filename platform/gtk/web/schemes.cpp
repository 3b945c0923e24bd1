#include "platform/gtk/web/schemes.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web/scheme_response.h"
#include "shell/assets.h"

namespace kv::gtk {

struct Schemes::State {
  const Assets* assets = nullptr;
  IpcHandler ipc;
};

namespace {

using StatePtr = std::shared_ptr<Schemes::State>;

void finish_with(WebKitURISchemeRequest* request, int status, const char* reason,
                 const char* content_type, const std::string& body, bool own_origin = false) {
  HeaderList headers;
  if (own_origin) {
    // The shell's own pages are the only ones the policy grants anything;
    // pages of other origins must not show them in frames of their own
    // (clickjacking their controls, or racing their calls). Top-level
    // navigation to them is unaffected.
    headers.emplace_back("Content-Security-Policy", "frame-ancestors 'self'");
    headers.emplace_back("X-Frame-Options", "SAMEORIGIN");
  }
  finish_scheme_request(request, status, reason, content_type, headers, body);
}

// The type of an asset, from the extension of the table key that served it.
const char* content_type_of(std::string_view key) {
  struct Type {
    std::string_view extension;
    const char* mime;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".ico", "image/vnd.microsoft.icon"},
      {".wasm", "application/wasm"},
  };
  for (const auto& type : kTypes) {
    if (key.ends_with(type.extension)) return type.mime;
  }
  return "application/octet-stream";
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Assets* assets = (*static_cast<StatePtr*>(data))->assets;
  std::optional<std::string> body;
  std::optional<std::string_view> key;
  if (assets) {
    key = resolve_asset_path(*assets, path ? path : "/");
    body = lookup_asset(*assets, path ? path : "/");
  }
  if (!body || !key) {
    finish_with(request, 404, "Not Found", "text/plain", "not found", true);
    return;
  }
  finish_with(request, 200, "OK", content_type_of(*key), *body, true);
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
  // A copy: the handler may replace what the schemes serve.
  if (const IpcHandler ipc = (*static_cast<StatePtr*>(data))->ipc) {
    ipc(request);
    return;
  }
  finish_with(request, 503, "Service Unavailable", "text/plain", "no command bridge");
}

}  // namespace

Schemes::Schemes(WebKitWebContext* context) : state_(std::make_shared<State>()) {
  const std::string asset_scheme(kAssetScheme);
  const std::string ipc_scheme(kIpcScheme);
  // Each handler holds the state for as long as the context keeps it.
  const auto hold = [](const StatePtr& state) { return new StatePtr(state); };
  const auto release = [](gpointer data) { delete static_cast<StatePtr*>(data); };
  webkit_web_context_register_uri_scheme(context, asset_scheme.c_str(), serve_asset, hold(state_),
                                         release);
  webkit_web_context_register_uri_scheme(context, ipc_scheme.c_str(), serve_ipc, hold(state_),
                                         release);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // https pages may reach the IPC scheme only if it counts as secure (else
  // mixed content); it must not count as local, or http pages could not.
  webkit_security_manager_register_uri_scheme_as_secure(security, ipc_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ipc_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme.c_str());
}

Schemes::~Schemes() {
  state_->assets = nullptr;
  state_->ipc = nullptr;
}

void Schemes::serve(const Assets* assets, IpcHandler ipc) {
  state_->assets = assets;
  state_->ipc = std::move(ipc);
}

}  // namespace kv::gtk
