// The URL record: its serialisation, its origin and the accessors that
// scripts know from the URL interface. Parsing is in url_parser.cpp, hosts
// in url_host.cpp.
#include "base/url.h"

#include <string>

#include "base/url_syntax.h"

namespace kv {

// ---- Serialisation and accessors -------------------------------------------

void Url::serialize() {
  href_ = scheme_;
  href_.push_back(':');
  if (host_) {
    href_ += "//";
    if (!username_.empty() || !password_.empty()) {
      href_ += username_;
      if (!password_.empty()) href_ += ":" + password_;
      href_.push_back('@');
    }
    href_ += *host_;
    // Appended piece by piece: `":" + std::string&&` makes GCC 12 at -O3
    // report a bogus overlapping memcpy (GCC bug 105329, -Wrestrict).
    if (port_) {
      href_ += ':';
      href_ += std::to_string(*port_);
    }
  }
  // "/." keeps a path that starts with an empty segment from reading as a host.
  if (!host_ && !opaque_ && path_.size() > 1 && path_[0].empty()) href_ += "/.";
  href_ += pathname();
  if (query_) href_ += "?" + *query_;
  if (fragment_) href_ += "#" + *fragment_;
}

const std::string& Url::href() const {
  return href_;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the URL it wraps, for web URLs only.
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    return scheme_ + "://" + host();
  }
  return "null";
}

bool same_origin(const Url& a, const Url& b) {
  return a.has_host() && b.has_host() && a.scheme() == b.scheme() && a.hostname() == b.hostname() &&
         a.port() == b.port();
}

std::string Url::protocol() const {
  return scheme_ + ":";
}
const std::string& Url::scheme() const {
  return scheme_;
}
std::string Url::username() const {
  return username_;
}
std::string Url::password() const {
  return password_;
}

std::string Url::host() const {
  if (!host_) return "";
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
  return host_.value_or("");
}
bool Url::has_host() const {
  return host_.has_value();
}
std::string Url::port() const {
  return port_ ? std::to_string(*port_) : "";
}
std::optional<uint16_t> Url::port_number() const {
  return port_;
}

std::string Url::pathname() const {
  if (opaque_) return opaque_path_;
  std::string out;
  for (const std::string& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

bool Url::has_opaque_path() const {
  return opaque_;
}

std::string Url::search() const {
  return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::optional<std::string> Url::query() const {
  return query_;
}

std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::optional<std::string> Url::fragment() const {
  return fragment_;
}
bool Url::is_special() const {
  return url_detail::special_scheme(scheme_);
}

}  // namespace kv
