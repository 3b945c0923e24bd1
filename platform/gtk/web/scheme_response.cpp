/*
 * Builds a WebKit response from a status, a content type, headers and a body held in memory, then
 * finishes the request with it. The body goes through a GBytes and a memory stream, and the whole
 * answer is put together before WebKit gets it.
 */
#include "platform/gtk/web/scheme_response.h"

#include <libsoup/soup.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* reason,
                           std::string_view content_type, const HeaderList& headers,
                           std::string_view body) {
  // g_bytes_new copies the body, so the caller's buffer may go once this returns, even if the
  // stream is read later.
  const auto bytes = GBytesPtr::adopt(g_bytes_new(body.data(), body.size()));
  const auto stream =
      GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto owned_response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  WebKitURISchemeResponse* response = owned_response.get();
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  const std::string type(content_type);
  if (!type.empty()) webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  // Header names compare without regard to case, so a "content-type" among `headers` also keeps
  // its value.
  if (!type.empty() && !soup_message_headers_get_one(soup_headers, "Content-Type")) {
    soup_message_headers_replace(soup_headers, "Content-Type", type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace kv::gtk
