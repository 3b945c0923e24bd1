// The window events pages listen to, with the payloads they read: their
// names and shapes are what pages are written against, so every backend
// spells them from here.
#pragma once

#include <string>
#include <vector>

namespace kv::window_event {

inline constexpr char kCloseRequested[] = "kv://close-requested";
inline constexpr char kDestroyed[] = "kv://destroyed";
inline constexpr char kFocus[] = "kv://focus";
inline constexpr char kBlur[] = "kv://blur";
inline constexpr char kResize[] = "kv://resize";
inline constexpr char kScaleChange[] = "kv://scale-change";
inline constexpr char kThemeChanged[] = "kv://theme-changed";
inline constexpr char kDragEnter[] = "kv://drag-enter";
inline constexpr char kDragOver[] = "kv://drag-over";
inline constexpr char kDragDrop[] = "kv://drag-drop";
inline constexpr char kDragLeave[] = "kv://drag-leave";

// An event without a payload.
inline constexpr char kNoPayload[] = "null";

// Sizes are in physical pixels: the logical size times the scale factor.
std::string resize_payload(int width, int height, int scale);
std::string scale_change_payload(int scale, int width, int height);
std::string theme_payload(bool dark);
// A file drag over the window: the files' paths (none for a drag-over) and
// where the pointer is, in the window's logical coordinates.
std::string drag_payload(const std::vector<std::string>* paths, double x, double y);

}  // namespace kv::window_event
