// The basic URL parser: a state machine that reads the input one byte at a
// time. `step` dispatches to one member function per state, each named for
// the state of the URL Standard it implements; what the states share (the
// pointer, the buffer, the URL being built) lives in `Url::Parts`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/url.h"
#include "base/url_host.h"
#include "base/url_syntax.h"
#include "base/utf8.h"

namespace kv {
namespace {

using url_detail::append_encoded;
using url_detail::default_port;
using url_detail::EncodeSet;
using url_detail::is_alpha;
using url_detail::is_digit;
using url_detail::special_scheme;
using url_detail::to_lower;

bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// Scripts hand the parser scalar values; do the same for stray bytes. Then
// the parser's first steps: strip leading and trailing C0 controls and
// spaces, and remove every ASCII tab or newline.
std::string clean_input(std::string_view raw) {
  const std::string input = utf8_decode_lossy(raw);
  size_t begin = 0, end = input.size();
  while (begin < end && is_c0_or_space(input[begin])) ++begin;
  while (end > begin && is_c0_or_space(input[end - 1])) --end;
  std::string cleaned;
  cleaned.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const char c = input[i];
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  return cleaned;
}

bool equals_ci(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (to_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) {
  return s == "." || equals_ci(s, "%2e");
}

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ci(s, ".%2e") || equals_ci(s, "%2e.") || equals_ci(s, "%2e%2e");
}

// ---- Windows drive letters (file URLs) ----------------------------------------

bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool starts_with_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

}  // namespace

struct Url::Parts {
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  // What a state returns: null while the input can still be a URL, else why
  // it is not one.
  using Failure = const char*;
  static constexpr int kEof = -1;

  static Result<Url> run(std::string_view raw, const Url* base);

  Parts(std::string text, const Url* base_url) : input(std::move(text)), base(base_url) {}

  Failure step(int c);

  Failure scheme_start_state(int c);
  Failure scheme_state(int c);
  Failure no_scheme_state(int c);
  Failure special_relative_or_authority_state(int c);
  Failure path_or_authority_state(int c);
  Failure relative_state(int c);
  Failure relative_slash_state(int c);
  Failure special_authority_slashes_state(int c);
  Failure special_authority_ignore_slashes_state(int c);
  Failure authority_state(int c);
  Failure host_state(int c);
  Failure port_state(int c);
  Failure file_state(int c);
  Failure file_slash_state(int c);
  Failure file_host_state(int c);
  Failure path_start_state(int c);
  Failure path_state(int c);
  Failure opaque_path_state(int c);
  Failure query_state(int c);
  Failure fragment_state(int c);

  // Steps that several states, or one long state, take.
  void set_scheme(std::string scheme);
  void enter_state_after_scheme();
  bool start_query_or_fragment(int c);
  bool ends_authority(int c) const;
  void take_userinfo();
  bool take_host();
  bool take_port();
  void copy_authority();
  void relative_to_file_base(int c);
  void end_path_segment(int c);
  void shorten_path();
  bool remaining_starts_with(char c) const;
  std::string_view from_pointer() const;

  const std::string input;
  const Url* const base;
  Url url;
  State state = State::kSchemeStart;
  std::string buffer;
  std::ptrdiff_t pointer = 0;
  bool special = false;  // url's scheme is special; kept with the scheme
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
};

Result<Url> Url::Parts::run(std::string_view raw, const Url* base) {
  Parts parser(clean_input(raw), base);
  const auto n = static_cast<std::ptrdiff_t>(parser.input.size());
  // The pointer runs one past the end: that position is the EOF code point.
  for (; parser.pointer <= n; ++parser.pointer) {
    const auto p = static_cast<size_t>(parser.pointer);
    const int c = parser.pointer < n ? static_cast<unsigned char>(parser.input[p]) : kEof;
    if (Failure failure = parser.step(c)) return make_error(failure);
  }
  parser.url.serialize();
  return std::move(parser.url);
}

Url::Parts::Failure Url::Parts::step(int c) {
  switch (state) {
    case State::kSchemeStart:
      return scheme_start_state(c);
    case State::kScheme:
      return scheme_state(c);
    case State::kNoScheme:
      return no_scheme_state(c);
    case State::kSpecialRelativeOrAuthority:
      return special_relative_or_authority_state(c);
    case State::kPathOrAuthority:
      return path_or_authority_state(c);
    case State::kRelative:
      return relative_state(c);
    case State::kRelativeSlash:
      return relative_slash_state(c);
    case State::kSpecialAuthoritySlashes:
      return special_authority_slashes_state(c);
    case State::kSpecialAuthorityIgnoreSlashes:
      return special_authority_ignore_slashes_state(c);
    case State::kAuthority:
      return authority_state(c);
    case State::kHost:
      return host_state(c);
    case State::kPort:
      return port_state(c);
    case State::kFile:
      return file_state(c);
    case State::kFileSlash:
      return file_slash_state(c);
    case State::kFileHost:
      return file_host_state(c);
    case State::kPathStart:
      return path_start_state(c);
    case State::kPath:
      return path_state(c);
    case State::kOpaquePath:
      return opaque_path_state(c);
    case State::kQuery:
      return query_state(c);
    case State::kFragment:
      return fragment_state(c);
  }
  return nullptr;
}

// ---- Scheme -------------------------------------------------------------------

// "scheme start state"
Url::Parts::Failure Url::Parts::scheme_start_state(int c) {
  if (c != kEof && is_alpha(static_cast<char>(c))) {
    buffer.push_back(to_lower(static_cast<char>(c)));
    state = State::kScheme;
  } else {
    state = State::kNoScheme;
    --pointer;
  }
  return nullptr;
}

// "scheme state"
Url::Parts::Failure Url::Parts::scheme_state(int c) {
  if (c != kEof && (is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) || c == '+' ||
                    c == '-' || c == '.')) {
    buffer.push_back(to_lower(static_cast<char>(c)));
  } else if (c == ':') {
    set_scheme(std::move(buffer));
    buffer.clear();
    enter_state_after_scheme();
  } else {
    // "Otherwise ... start over (from the first code point in input)": not a
    // scheme after all, so the input is read again as a relative reference.
    buffer.clear();
    state = State::kNoScheme;
    pointer = -1;
  }
  return nullptr;
}

// The scheme state's steps once it has read the ":" that ends the scheme.
void Url::Parts::enter_state_after_scheme() {
  if (url.scheme_ == "file") {
    state = State::kFile;
  } else if (special && base != nullptr && base->scheme_ == url.scheme_) {
    state = State::kSpecialRelativeOrAuthority;
  } else if (special) {
    state = State::kSpecialAuthoritySlashes;
  } else if (remaining_starts_with('/')) {
    state = State::kPathOrAuthority;
    ++pointer;
  } else {
    // "Otherwise, set url's path to the empty string and set state to opaque path state."
    url.opaque_ = true;
    state = State::kOpaquePath;
  }
}

// "no scheme state"
Url::Parts::Failure Url::Parts::no_scheme_state(int c) {
  if (base == nullptr || (base->opaque_ && c != '#')) return "not an absolute URL";
  if (base->opaque_) {
    // Only a fragment can be relative to a URL with an opaque path.
    set_scheme(base->scheme_);
    url.opaque_ = true;
    url.opaque_path_ = base->opaque_path_;
    url.query_ = base->query_;
    url.fragment_ = "";
    state = State::kFragment;
  } else {
    state = base->scheme_ != "file" ? State::kRelative : State::kFile;
    --pointer;
  }
  return nullptr;
}

// ---- Relative references ------------------------------------------------------

// "special relative or authority state"
Url::Parts::Failure Url::Parts::special_relative_or_authority_state(int c) {
  if (c == '/' && remaining_starts_with('/')) {
    state = State::kSpecialAuthorityIgnoreSlashes;
    ++pointer;
  } else {
    state = State::kRelative;
    --pointer;
  }
  return nullptr;
}

// "path or authority state"
Url::Parts::Failure Url::Parts::path_or_authority_state(int c) {
  if (c == '/') {
    state = State::kAuthority;
  } else {
    state = State::kPath;
    --pointer;
  }
  return nullptr;
}

// "relative state": everything the input leaves out comes from base.
Url::Parts::Failure Url::Parts::relative_state(int c) {
  set_scheme(base->scheme_);
  if (c == '/' || (special && c == '\\')) {
    state = State::kRelativeSlash;
    return nullptr;
  }
  copy_authority();
  url.path_ = base->path_;
  url.query_ = base->query_;
  if (start_query_or_fragment(c) || c == kEof) return nullptr;
  // A path: it replaces base's last segment.
  url.query_.reset();
  shorten_path();
  state = State::kPath;
  --pointer;
  return nullptr;
}

// "relative slash state"
Url::Parts::Failure Url::Parts::relative_slash_state(int c) {
  if (special && (c == '/' || c == '\\')) {
    state = State::kSpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state = State::kAuthority;
  } else {
    copy_authority();
    state = State::kPath;
    --pointer;
  }
  return nullptr;
}

// ---- Authority: userinfo, host and port -----------------------------------------

// "special authority slashes state"
Url::Parts::Failure Url::Parts::special_authority_slashes_state(int c) {
  state = State::kSpecialAuthorityIgnoreSlashes;
  if (c == '/' && remaining_starts_with('/')) {
    ++pointer;
  } else {
    --pointer;
  }
  return nullptr;
}

// "special authority ignore slashes state"
Url::Parts::Failure Url::Parts::special_authority_ignore_slashes_state(int c) {
  if (c != '/' && c != '\\') {
    state = State::kAuthority;
    --pointer;
  }
  return nullptr;
}

// "authority state": the buffer collects up to the last "@", which makes it
// userinfo; without one, the host state reads the authority again.
Url::Parts::Failure Url::Parts::authority_state(int c) {
  if (c == '@') {
    take_userinfo();
  } else if (ends_authority(c)) {
    if (at_sign_seen && buffer.empty()) return "credentials without a host";
    // "decrease pointer by buffer's code point length + 1": back to its start.
    pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
    buffer.clear();
    state = State::kHost;
  } else {
    buffer.push_back(static_cast<char>(c));
  }
  return nullptr;
}

// The authority state's step for "@": the buffer so far is userinfo, split at
// its first ":" into username and password.
void Url::Parts::take_userinfo() {
  // "If atSignSeen is true, then prepend "%40" to buffer": an earlier "@"
  // belonged to the userinfo.
  if (at_sign_seen) buffer.insert(0, "%40");
  at_sign_seen = true;
  for (char b : buffer) {
    if (b == ':' && !password_token_seen) {
      password_token_seen = true;
      continue;
    }
    append_encoded(password_token_seen ? url.password_ : url.username_, b, EncodeSet::kUserinfo);
  }
  buffer.clear();
}

// "host state" (the hostname state is the same state with an override).
Url::Parts::Failure Url::Parts::host_state(int c) {
  if (c == ':' && !inside_brackets) {
    if (buffer.empty()) return "missing host";
    if (!take_host()) return "invalid host";
    state = State::kPort;
  } else if (ends_authority(c)) {
    --pointer;
    if (special && buffer.empty()) return "missing host";
    if (!take_host()) return "invalid host";
    state = State::kPathStart;
  } else {
    // A ":" inside "[...]" belongs to an IPv6 address, not to a port.
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    buffer.push_back(static_cast<char>(c));
  }
  return nullptr;
}

// "port state"
Url::Parts::Failure Url::Parts::port_state(int c) {
  if (c != kEof && is_digit(static_cast<char>(c))) {
    buffer.push_back(static_cast<char>(c));
  } else if (ends_authority(c)) {
    if (!buffer.empty() && !take_port()) return "port out of range";
    state = State::kPathStart;
    --pointer;
  } else {
    return "invalid port";
  }
  return nullptr;
}

// The port state's step at the end of the digits: the scheme's default port
// is stored as no port.
bool Url::Parts::take_port() {
  uint32_t port = 0;
  for (char d : buffer) {
    port = port * 10 + static_cast<uint32_t>(d - '0');
    if (port > 65535) return false;
  }
  if (static_cast<int>(port) == default_port(url.scheme_)) {
    url.port_.reset();
  } else {
    url.port_ = static_cast<uint16_t>(port);
  }
  buffer.clear();
  return true;
}

bool Url::Parts::take_host() {
  auto host = url_detail::parse_host(buffer, !special);
  if (!host) return false;
  url.host_ = std::move(*host);
  buffer.clear();
  return true;
}

// ---- File URLs --------------------------------------------------------------------

// "file state"
Url::Parts::Failure Url::Parts::file_state(int c) {
  set_scheme("file");
  url.host_ = "";
  if (c == '/' || c == '\\') {
    state = State::kFileSlash;
  } else if (base != nullptr && base->scheme_ == "file") {
    relative_to_file_base(c);
  } else {
    state = State::kPath;
    --pointer;
  }
  return nullptr;
}

// The file state's steps when base is a file URL: as in the relative state,
// except that a path starting with a drive letter replaces base's whole path.
void Url::Parts::relative_to_file_base(int c) {
  url.host_ = base->host_;
  url.path_ = base->path_;
  url.query_ = base->query_;
  if (start_query_or_fragment(c) || c == kEof) return;
  url.query_.reset();
  if (!starts_with_drive_letter(from_pointer())) {
    shorten_path();
  } else {
    url.path_.clear();
  }
  state = State::kPath;
  --pointer;
}

// "file slash state"
Url::Parts::Failure Url::Parts::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state = State::kFileHost;
    return nullptr;
  }
  if (base != nullptr && base->scheme_ == "file") {
    url.host_ = base->host_;
    // "/x" against "file:///C:/y" stays on drive C.
    if (!starts_with_drive_letter(from_pointer()) && !base->path_.empty() &&
        is_normalized_drive_letter(base->path_[0])) {
      url.path_.push_back(base->path_[0]);
    }
  }
  state = State::kPath;
  --pointer;
  return nullptr;
}

// "file host state"
Url::Parts::Failure Url::Parts::file_host_state(int c) {
  if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer.push_back(static_cast<char>(c));
    return nullptr;
  }
  --pointer;
  if (is_drive_letter(buffer)) {
    // "file://C:/x": the drive letter starts the path; "buffer is not reset
    // here and instead used in the path state".
    state = State::kPath;
    return nullptr;
  }
  if (!buffer.empty()) {
    auto host = url_detail::parse_host(buffer, false);
    if (!host) return "invalid host";
    if (*host == "localhost") host->clear();
    url.host_ = std::move(*host);
    buffer.clear();
  } else {
    url.host_ = "";
  }
  state = State::kPathStart;
  return nullptr;
}

// ---- Path, query and fragment --------------------------------------------------------

// "path start state"
Url::Parts::Failure Url::Parts::path_start_state(int c) {
  if (special) {
    state = State::kPath;
    if (c != '/' && c != '\\') --pointer;
    return nullptr;
  }
  if (start_query_or_fragment(c) || c == kEof) return nullptr;
  state = State::kPath;
  if (c != '/') --pointer;
  return nullptr;
}

// "path state"
Url::Parts::Failure Url::Parts::path_state(int c) {
  if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
    end_path_segment(c);
    buffer.clear();
    start_query_or_fragment(c);
  } else {
    append_encoded(buffer, static_cast<char>(c), EncodeSet::kPath);
  }
  return nullptr;
}

// The path state's step at the end of a segment: "." and ".." (also
// percent-encoded) are resolved, and a leading drive letter is normalised
// to "C:".
void Url::Parts::end_path_segment(int c) {
  const bool slash = c == '/' || (special && c == '\\');
  if (is_double_dot(buffer)) {
    shorten_path();
    if (!slash) url.path_.emplace_back();
  } else if (is_single_dot(buffer)) {
    if (!slash) url.path_.emplace_back();
  } else {
    if (url.scheme_ == "file" && url.path_.empty() && is_drive_letter(buffer)) buffer[1] = ':';
    url.path_.push_back(buffer);
  }
}

// "opaque path state"
Url::Parts::Failure Url::Parts::opaque_path_state(int c) {
  if (start_query_or_fragment(c)) return nullptr;
  if (c == ' ') {
    // A space right before the query or fragment is encoded so that it
    // survives a round trip through the serialisation.
    const bool last = remaining_starts_with('?') || remaining_starts_with('#');
    url.opaque_path_ += last ? "%20" : " ";
  } else if (c != kEof) {
    append_encoded(url.opaque_path_, static_cast<char>(c), EncodeSet::kC0Control);
  }
  return nullptr;
}

// "query state": the query is encoded as a whole when it ends.
Url::Parts::Failure Url::Parts::query_state(int c) {
  if (c != '#' && c != kEof) {
    buffer.push_back(static_cast<char>(c));
    return nullptr;
  }
  append_encoded(*url.query_, buffer, special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
  buffer.clear();
  if (c == '#') {
    url.fragment_ = "";
    state = State::kFragment;
  }
  return nullptr;
}

// "fragment state"
Url::Parts::Failure Url::Parts::fragment_state(int c) {
  if (c != kEof) append_encoded(*url.fragment_, static_cast<char>(c), EncodeSet::kFragment);
  return nullptr;
}

// ---- Steps shared by the states ----------------------------------------------------------

void Url::Parts::set_scheme(std::string scheme) {
  url.scheme_ = std::move(scheme);
  special = special_scheme(url.scheme_);
}

// "?" starts an empty query, "#" an empty fragment; false for any other c.
bool Url::Parts::start_query_or_fragment(int c) {
  if (c == '?') {
    url.query_ = "";
    state = State::kQuery;
    return true;
  }
  if (c == '#') {
    url.fragment_ = "";
    state = State::kFragment;
    return true;
  }
  return false;
}

// Where the authority, host and port states stop: "c is the EOF code point,
// U+002F (/), U+003F (?), or U+0023 (#)", or "\" in a special URL.
bool Url::Parts::ends_authority(int c) const {
  return c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
}

void Url::Parts::copy_authority() {
  url.username_ = base->username_;
  url.password_ = base->password_;
  url.host_ = base->host_;
  url.port_ = base->port_;
}

// "shorten a url's path": a file URL's lone drive letter stays.
void Url::Parts::shorten_path() {
  if (url.scheme_ == "file" && url.path_.size() == 1 && is_normalized_drive_letter(url.path_[0])) {
    return;
  }
  if (!url.path_.empty()) url.path_.pop_back();
}

// "remaining starts with": the code point after the pointer.
bool Url::Parts::remaining_starts_with(char c) const {
  const auto next = static_cast<size_t>(pointer) + 1;
  return next < input.size() && input[next] == c;
}

// The input from the pointer on (empty at EOF).
std::string_view Url::Parts::from_pointer() const {
  return std::string_view(input).substr(static_cast<size_t>(pointer));
}

Result<Url> Url::parse(std::string_view input) {
  return Parts::run(input, nullptr);
}

Result<Url> Url::parse(std::string_view input, const Url& base) {
  return Parts::run(input, &base);
}

}  // namespace kv
