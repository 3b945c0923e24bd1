#include "base/idna.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>

#include "base/ascii.h"

namespace kv {
namespace {

// Non-transitional processing with the bidi and joiner checks on. Hyphen
// placement, empty labels and DNS lengths are not checked: browsers accept
// such hosts, and STD3 rules are left to the host parser's own list of
// forbidden code points.
constexpr uint32_t kOptions =
    UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* uts46() {
  // Created once and shared: the converter is immutable and thread-safe.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* made = uidna_openUTS46(kOptions, &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  // An all-ASCII domain is only lower-cased, Punycode labels included; this is
  // what browsers do, and it keeps hosts such as "xn--a" reachable.
  if (is_ascii(domain)) {
    std::string out = ascii::to_lower(domain);
    if (out.empty()) return make_error("empty host");
    return out;
  }
  const UIDNA* idna = uts46();
  if (idna == nullptr) return make_error("IDNA converter unavailable");
  if (domain.size() > INT32_MAX / 4) return make_error("host too long");
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return make_error("IDNA conversion failed");
    if ((info.errors & ~kIgnoredErrors) != 0) return make_error("invalid international domain");
    out.resize(static_cast<size_t>(length));
    if (out.empty()) return make_error("empty host");
    return out;
  }
  return make_error("IDNA conversion failed");
}

}  // namespace kv
