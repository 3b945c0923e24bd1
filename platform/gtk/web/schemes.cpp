#include "platform/gtk/web/schemes.h"

#include <libsoup/soup.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web/scheme_response.h"
#include "shell/assets.h"

namespace kv::gtk {
namespace {

struct SchemeState {
  const Assets* assets = nullptr;
  IpcHandler ipc;
};

SchemeState& state() {
  static SchemeState s;
  return s;
}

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

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Assets* assets = state().assets;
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

void serve_ipc(WebKitURISchemeRequest* request, gpointer) {
  if (state().ipc) {
    state().ipc(request);
    return;
  }
  finish_with(request, 503, "Service Unavailable", "text/plain", "no command bridge");
}

}  // namespace

void register_schemes(const Assets* assets, IpcHandler ipc) {
  static bool registered = false;
  state().assets = assets;
  state().ipc = std::move(ipc);
  if (registered) return;
  registered = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string asset_scheme(kAssetScheme);
  const std::string ipc_scheme(kIpcScheme);
  webkit_web_context_register_uri_scheme(context, asset_scheme.c_str(), serve_asset, nullptr,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context, ipc_scheme.c_str(), serve_ipc, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // https pages may reach the IPC scheme only if it counts as secure (else
  // mixed content); it must not count as local, or http pages could not.
  webkit_security_manager_register_uri_scheme_as_secure(security, ipc_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ipc_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme.c_str());
}

}  // namespace kv::gtk
