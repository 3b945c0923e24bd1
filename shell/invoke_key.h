// The invoke key: the secret that the bridge writes into every page's
// transport script and that every call must carry back. Pages of other
// frames or injected content cannot read it, so a call without it did not
// come from the bridge.
#pragma once

#include <string>

namespace kv {

// A fresh key: 16 bytes from the system's entropy source, Z85-encoded to 20
// characters. Without entropy there is no safe key, so failure ends the
// process.
std::string generate_invoke_key();

// The key of this process, made on first use and the same ever after. Never
// log it.
const std::string& process_invoke_key();

}  // namespace kv
