// The shell's page scripts, assembled from the embedded .js files with their
// placeholders filled in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The isolated script world that holds the native message handler, and the
// handler's name.
inline constexpr std::string_view kChannelWorld = "kv-bridge";
inline constexpr std::string_view kChannelHandler = "kvipc";

// The first scripts of every web view, in injection order: the native
// message channel object, the marker flag and bridge object, the transport
// (with the invoke key), the labels record, and the bridge's core (pattern,
// routing, callbacks, call function, event dispatch).
std::vector<std::string> shell_page_scripts(std::string_view invoke_key,
                                            std::string_view window_label,
                                            std::string_view webview_label);

// The script of the isolated world kChannelWorld, top document only. It
// forwards only texts that hold the invoke key, so that records a page sends
// without it never leave the page's own process.
std::string channel_world_script(std::string_view invoke_key);

// The command groups' own scripts.
std::string_view path_group_script();     // the path conventions
std::string_view event_group_script();    // the listener-removal record
std::string_view window_group_script();   // drag regions
std::string_view webview_group_script();  // the window.print replacement

}  // namespace kv
