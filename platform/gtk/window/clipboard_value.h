// What reading a clipboard gave: the value within the limit, or why not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::gtk {

enum class ClipboardOutcome {
  kData,      // the whole value, within the limit
  kNone,      // no owner, no such type, or the read failed
  kTooLarge,  // the owner sent, or announced, more than the limit
  kTimedOut,  // the owner went silent for longer than limits::kPasteSilence
};

struct ClipboardValue {
  ClipboardOutcome outcome = ClipboardOutcome::kNone;
  std::vector<std::uint8_t> bytes;
  // The type the value was read as (a picture's MIME type, as offered).
  std::string type;
};

}  // namespace kv::gtk
