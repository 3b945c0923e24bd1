// Classifying the page that makes a call as local or remote.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "policy/policy.h"

namespace kv {

struct OriginContext {
  // The shell's own origin, under which it serves its embedded front-end
  // ("kvapp://localhost").
  Url own_origin;
  // The front-end source when it is an address; absent when the front-end is
  // served from the shell's own origin.
  std::optional<Url> frontend_base;
  // Schemes the application registered with the web view as custom
  // protocols. The shell's own private schemes do not belong here: a page at
  // any host of them would then count as local.
  std::vector<std::string> custom_schemes;
};

// Local when the page has the scheme and host of the shell's own origin, or
// the scheme, host and port of the front-end base, or a custom-protocol
// scheme; otherwise remote, carrying the page's full URL.
CallerOrigin classify_origin(const Url& page, const OriginContext& context);

}  // namespace kv
