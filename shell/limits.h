// Limits on what pages and links from outside can make the program do.
#pragma once

#include <chrono>
#include <cstddef>

namespace kv::limits {

// Handler processes (the desktop's opener) started and still running at one
// time; further addresses wait in order and start as earlier ones end, so a
// delivery of thousands of links never starts thousands of processes at once.
inline constexpr std::size_t max_concurrent_openers = 4;

// How long a started handler holds its place among those above. A handler
// that keeps running (one that stays with the browser it started) stops
// counting after this, so that the addresses behind it are not held forever.
inline constexpr std::chrono::milliseconds opener_slot_time{5000};

}  // namespace kv::limits
