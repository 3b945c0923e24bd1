// Answers a request of one of the shell's private schemes.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

#include "shell/bridge/bridge.h"

namespace kv::gtk {

// Finishes `request` with `status`, `reason`, `headers` (appended in order)
// and `body`. A non-empty `content_type` is set on the response and, unless
// `headers` already name one, also sent as a Content-Type header: WebKit
// hands the page only the headers it is given. Main thread.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* reason,
                           std::string_view content_type, const HeaderList& headers,
                           std::string_view body);

}  // namespace kv::gtk
