// An input stream that passes bytes through unchanged and keeps a copy of
// them. libsoup hands handlers a normalised URI (it decodes %7E, upper-cases
// escapes, removes dot segments); tests need the request line as the client
// sent it, so the stand-in reads it from this copy.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace kv::standin {

// Every byte read through the returned stream is appended to *sink. The
// stream is pollable, as libsoup requires, and does not own `base`'s socket.
GInputStream* tap_input_stream_new(GInputStream* base, std::shared_ptr<std::string> sink);

}  // namespace kv::standin
