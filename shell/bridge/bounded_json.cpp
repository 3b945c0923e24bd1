/*
 * Handles JSON text in two passes: a SAX scan counts open arrays and objects against a limit, and
 * only text it accepts is parsed again into a value. The scan handler's flag tells excess depth
 * apart from bad syntax, since both end the scan early.
 */
#include "shell/bridge/bounded_json.h"

#include <string>

namespace kv {
namespace {

// A SAX handler that keeps nothing but the depth. nlohmann's SAX parser
// keeps its own state in a vector, not on the call stack, so deep text
// costs it no recursion either.
struct DepthScan {
  std::size_t max_depth;
  std::size_t depth = 0;
  bool too_deep = false;

  bool open() {
    // With max_depth 2, "[[1]]" reaches depth 2 and passes; the third bracket of "[[[" makes it 3,
    // and returning false stops the parser there.
    if (++depth > max_depth) {
      too_deep = true;
      return false;
    }
    return true;
  }
  bool close() {
    --depth;
    return true;
  }

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(nlohmann::json::number_integer_t) { return true; }
  bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
  bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool key(std::string&) { return true; }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

}  // namespace

JsonScan scan_json(std::string_view text, std::size_t max_depth) {
  DepthScan scan{max_depth};
  const bool ok = nlohmann::json::sax_parse(text, &scan, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
  // Tested before ok, because stopping for depth also makes sax_parse return false and would
  // otherwise be reported as kInvalid.
  if (scan.too_deep) return JsonScan::kTooDeep;
  return ok ? JsonScan::kOk : JsonScan::kInvalid;
}

Result<nlohmann::json> parse_bounded_json(std::string_view text, std::size_t max_depth) {
  switch (scan_json(text, max_depth)) {
    case JsonScan::kTooDeep:
      return make_error("JSON nested deeper than " + std::to_string(max_depth) + " levels");
    case JsonScan::kInvalid:
      return make_error("invalid JSON");
    case JsonScan::kOk:
      break;
  }
  // With exceptions off, a failed parse yields a discarded value instead of throwing.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return make_error("invalid JSON");
  return value;
}

}  // namespace kv
