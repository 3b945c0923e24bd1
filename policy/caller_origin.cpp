#include "policy/caller_origin.h"

#include <algorithm>

namespace kv {

namespace {

bool same_scheme_host_port(const Url& a, const Url& b) {
  // The parser drops a scheme's default port, so equal ports compare equal
  // whether or not the text spelled them out.
  return a.scheme() == b.scheme() && a.has_host() == b.has_host() && a.hostname() == b.hostname() &&
         a.port() == b.port();
}

}  // namespace

CallerOrigin classify_origin(const Url& page, const OriginContext& context) {
  if (page.scheme() == context.own_origin.scheme() && page.has_host() &&
      page.hostname() == context.own_origin.hostname()) {
    return CallerOrigin::local();
  }
  const Url& base = context.frontend_base ? *context.frontend_base : context.own_origin;
  if (same_scheme_host_port(page, base)) return CallerOrigin::local();
  if (std::find(context.custom_schemes.begin(), context.custom_schemes.end(), page.scheme()) !=
      context.custom_schemes.end()) {
    return CallerOrigin::local();
  }
  return CallerOrigin::remote(page.href());
}

}  // namespace kv
