// Picking requests out of the raw bytes of an HTTP/1.1 connection.
#pragma once

#include <optional>
#include <string>

namespace kv::standin {

// Removes the first complete request (request line, headers and a
// Content-Length body) from `bytes` and returns its request target exactly as
// sent. None while the head of a request is still incomplete. A chunked body
// cannot be measured here, so it takes the rest of the bytes with it.
std::optional<std::string> take_request_target(std::string& bytes);

}  // namespace kv::standin
