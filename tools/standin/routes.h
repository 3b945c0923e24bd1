// What the stand-in answers, independent of the HTTP server that carries it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/standin/recorder.h"

namespace kv::standin {

struct Request {
  std::string method;
  std::string path;                  // as received, still percent-encoded
  std::optional<std::string> query;  // as received; none when the URL had no '?'
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ServiceState {
  Recorder recorder;
  std::filesystem::path pages_dir;
  unsigned long next_session = 1;
};

// Control endpoints live under "/__" and are never recorded; every other
// request is recorded before it is answered.
Response route(ServiceState& state, const Request& request);

}  // namespace kv::standin
