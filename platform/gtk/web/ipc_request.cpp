/*
 * Translates between WebKit's custom-scheme requests and the IPC types. to_ipc_request() takes
 * method, path and headers at once but leaves the body unread behind a closure, so the reader
 * chooses the size limit when it calls it; finish_ipc_request() sends the answer through the same
 * WebKit request.
 */
#include "platform/gtk/web/ipc_request.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web/scheme_response.h"

namespace kv::gtk {
namespace {

// Never reads past `max_bytes`: a page's oversized body costs no more than that.
Result<std::string> read_body(WebKitURISchemeRequest* request, std::size_t max_bytes) {
  const auto stream =
      GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return std::string();  // an empty body
  std::string body;
  char buffer[64 * 1024];
  GErrorPtr error;
  // With max_bytes 100000 and full reads, the first asks for 65536 bytes and the second for 34464.
  // A longer body is cut there without an error, so a result of exactly max_bytes may be
  // incomplete.
  while (body.size() < max_bytes) {
    const std::size_t want = std::min(sizeof buffer, max_bytes - body.size());
    gssize n = g_input_stream_read(stream.get(), buffer, want, nullptr, error.out());
    // A failed read discards what was gathered so far.
    if (n < 0) return make_error(error ? error->message : "unable to read the request body");
    if (n == 0) break;
    body.append(buffer, static_cast<size_t>(n));
  }
  return body;
}

}  // namespace

IpcRequest to_ipc_request(WebKitURISchemeRequest* request, const WebViewLabels& labels) {
  IpcRequest result;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  result.method = method ? method : "GET";
  const char* path = webkit_uri_scheme_request_get_path(request);
  result.path = path ? path : "/";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      result.headers.emplace_back(name, value ? value : "");
    }
  }
  result.labels = labels;
  // The closure holds its own reference, so the body can still be read after the caller has let go
  // of the request.
  auto keep = GObjectPtr<WebKitURISchemeRequest>::retain(request);
  result.read_body = [keep](std::size_t max_bytes) { return read_body(keep.get(), max_bytes); };
  return result;
}

void finish_ipc_request(WebKitURISchemeRequest* request, const IpcResponse& response) {
  finish_scheme_request(request, response.status, response.reason.c_str(), response.content_type,
                        response.headers, response.body);
}

}  // namespace kv::gtk
