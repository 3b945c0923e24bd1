// Every bound that the program puts on what pages, links and other processes
// hand it, in one place: the README's "Limits" section lists them too.
#pragma once

#include <chrono>
#include <cstddef>

namespace kv::limits {

// The largest request body of the IPC scheme that the bridge reads. A larger
// one gets an error answer, and no byte past this limit is read.
inline constexpr std::size_t kMaxRequestBody = 4 * 1024 * 1024;

// The largest record the message channel takes; larger ones are dropped
// before they are parsed (the page's own transport refuses them first, with
// an error the page sees).
inline constexpr std::size_t kMaxChannelRecord = 4 * 1024 * 1024;

// The deepest nesting of arrays and objects in JSON from a page. Deeper text
// is refused before any value is built, so that nothing recursive (copying,
// serialising, destroying) ever meets a value deeper than this.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Calls with a wrong invoke key are reported on standard error, at most
// kWrongKeyBurst lines at once and then one line per kWrongKeyInterval; the
// next line that is shown counts those left out.
inline constexpr std::size_t kWrongKeyBurst = 5;
inline constexpr std::chrono::seconds kWrongKeyInterval{10};

}  // namespace kv::limits
