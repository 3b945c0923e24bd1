/*
 * Turns a parsed request into a response without touching the network. route() splits on the path:
 * "/__" paths go to control(), which reads and changes the recorder, while other requests are
 * recorded first and then matched against the app and test pages. Both branches share one
 * ServiceState, so a page request shows up in a later control request. Headers common to a whole
 * branch are added after its handler has returned.
 */
#include "tools/standin/routes.h"

#include <algorithm>
#include <random>
#include <string_view>

#include "base/ascii.h"
#include "base/html_template.h"
#include "tools/standin/form_query.h"
#include "tools/standin/page_files.h"
#include "tools/standin/site.h"

namespace kv::standin {

namespace {

constexpr std::string_view kSessionCookie = "kv_session";
constexpr int kSessionSeconds = 24 * 60 * 60;

// The first field of that name wins. Names compare without regard to case, as HTTP requires.
std::optional<std::string> header(const Request& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (ascii::equal_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

// With its default strict handler, dump() would throw on bytes that are not UTF-8. The indent of
// -1 keeps the output on one line.
std::string to_json_text(const nlohmann::json& value) {
  // Header values and queries may hold any bytes: keep the output valid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Response text(int status, std::string_view content_type, std::string body) {
  return Response{status, std::string(content_type), std::move(body), {}};
}

// 200 with an empty body rather than 204: libsoup closes the connection after
// a 204, and pages post reports often enough for that to cost.
Response empty_ok() {
  return text(200, "text/plain; charset=utf-8", "");
}

Response not_found() {
  return text(404, "text/html; charset=utf-8",
              "<!doctype html><title>Not found</title><h1>Not found</h1>");
}

// HTTP requires a 405 response to list the permitted methods in Allow.
Response method_not_allowed(std::string_view allow) {
  Response r = text(405, "text/plain; charset=utf-8", "method not allowed\n");
  r.headers.emplace_back("Allow", std::string(allow));
  return r;
}

// Pairs "name=value" of the Cookie header.
bool has_session_cookie(const Request& request) {
  auto cookies = header(request, "Cookie");
  if (!cookies) return false;
  std::string_view rest = *cookies;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    std::string_view pair = rest.substr(0, semi);
    // The last pair has no semicolon after it, so rest becomes empty and the loop ends.
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    auto eq = pair.find('=');
    // The name must match exactly and the value must not be empty: "kv_session=5" counts as signed
    // in, "kv_session=" does not.
    if (eq != std::string_view::npos && pair.substr(0, eq) == kSessionCookie &&
        eq + 1 < pair.size())
      return true;
  }
  return false;
}

// The counter makes each id differ from the earlier ones of the same state. The generator is
// seeded once, on the first call, and is shared by all states.
std::string new_session_id(ServiceState& state) {
  static std::mt19937_64 random{std::random_device{}()};
  return std::to_string(state.next_session++) + "-" + std::to_string(random());
}

Response app_page(const Request& request) {
  bool signed_in = has_session_cookie(request);
  return text(200, "text/html; charset=utf-8",
              fill_template(site::app_html, {{"state", signed_in ? "signed-in" : "signed-out"},
                                             {"status", signed_in ? "Signed in" : "Signed out"}}));
}

// A missing token and an empty one both get a 400 and no cookie. On success the cookie set here is
// what has_session_cookie() looks for when /app is requested later.
Response desktop_auth_page(ServiceState& state, const Request& request) {
  auto token = first_form_value(request.query.value_or(""), "token");
  if (!token || token->empty()) {
    return text(400, "text/html; charset=utf-8", std::string(site::missing_token_html));
  }
  Response r = text(200, "text/html; charset=utf-8",
                    fill_template(site::desktop_auth_html, {{"token", *token}}));
  r.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + new_session_id(state) +
                                           "; Max-Age=" + std::to_string(kSessionSeconds) +
                                           "; Path=/; HttpOnly; SameSite=Lax");
  return r;
}

// Decoding comes before the name check in read_page_file(), so an escaped slash is judged as a
// slash. Any failure there, whatever its cause, becomes a 404.
Response test_page(const ServiceState& state, std::string_view encoded_name) {
  auto file = read_page_file(state.pages_dir, percent_decode(encoded_name, false));
  if (!file) return not_found();
  return text(200, file->content_type, std::move(file->content));
}

nlohmann::json request_record(const Request& request, std::size_t seq) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [key, value] : request.headers) {
    // Lower-casing makes repeated fields meet under one key: "Accept: a" and "accept: b" are
    // recorded as "accept" with the value "a, b".
    std::string name = ascii::to_lower(key);
    if (headers.contains(name)) {
      headers[name] = headers[name].get<std::string>() + ", " + value;
    } else {
      headers[name] = value;
    }
  }
  nlohmann::json record = {{"seq", seq},
                           {"method", request.method},
                           {"path", request.path},
                           {"query", nullptr},
                           {"headers", std::move(headers)}};
  // The query stays null when the URL had no '?', and is an empty string when the URL ended in
  // one, so the two can be told apart.
  if (request.query) record["query"] = *request.query;
  return record;
}

Response control(ServiceState& state, const Request& request) {
  const std::string& m = request.method;
  const std::string& p = request.path;
  Recorder& recorder = state.recorder;
  // Answers preflights for every control path; the checks below would turn them into a 404 or 405.
  if (m == "OPTIONS") return empty_ok();
  if (p == "/__requests" || p == "/__reports") {
    if (m != "GET" && m != "HEAD") return method_not_allowed("GET, HEAD");
    return text(200, "application/json",
                to_json_text(p == "/__requests" ? recorder.requests() : recorder.reports()));
  }
  if (p == "/__report") {
    if (m != "POST") return method_not_allowed("POST");
    // The last argument turns exceptions off, so malformed input comes back as a discarded value.
    auto report = nlohmann::json::parse(request.body, nullptr, false);
    if (report.is_discarded()) return text(400, "text/plain; charset=utf-8", "not JSON\n");
    recorder.add_report(std::move(report));
    return empty_ok();
  }
  if (p == "/__reset") {
    if (m != "POST") return method_not_allowed("POST");
    recorder.clear();
    return empty_ok();
  }
  if (p == "/__scenario") {
    if (m != "PUT") return method_not_allowed("PUT");
    // The body is kept unparsed and served as the script; an empty body empties it.
    recorder.set_scenario(request.body);
    return empty_ok();
  }
  if (p == "/__scenario.js" || p == "/__probe.js") {
    if (m != "GET" && m != "HEAD") return method_not_allowed("GET, HEAD");
    return text(200, "text/javascript; charset=utf-8",
                p == "/__probe.js" ? std::string(site::probe_js) : recorder.scenario());
  }
  return not_found();
}

}  // namespace

Response route(ServiceState& state, const Request& request) {
  Response response;
  if (request.path.starts_with("/__")) {
    response = control(state, request);
    // Test pages on other origins (cross-origin frames) report here as well.
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
    // A browser preflights a cross-origin POST of application/json and sends it only if
    // Content-Type is allowed here.
    response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
  } else {
    // seq is the number of requests already recorded, so it starts at 0 and does so again after a
    // reset. Recording comes before the method check, so requests that end in a 404 or 405 are
    // listed too.
    state.recorder.add_request(request_record(request, state.recorder.requests().size()));
    const std::string& p = request.path;
    if (request.method != "GET" && request.method != "HEAD") {
      response = method_not_allowed("GET, HEAD");
    } else if (p == "/app") {
      response = app_page(request);
    } else if (p == "/app/desktop-auth") {
      response = desktop_auth_page(state, request);
    } else if (p.starts_with("/test/")) {
      // 6 is the length of "/test/": "/test/intro.html" leaves "intro.html".
      response = test_page(state, std::string_view(p).substr(6));
    } else {
      response = not_found();
    }
  }
  // Without this a client could reuse a cached page, and the repeated load would never reach the
  // recorder.
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

}  // namespace kv::standin
