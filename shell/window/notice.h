// The notice shown above the page when a user's click asked for something
// the program does not do (a new window, a download): which events show it,
// with which words, and which address its "Open in Browser" may hand on.
// What the page sees does not change; the notice is for the user alone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_format.h"
#include "shell/words.h"

namespace kv::notice {

enum class Kind {
  kNewWindow,          // a link or window.open asked for a new window
  kDownload,           // the engine cancelled a download
  kNavigationDropped,  // the engine dropped the load a click on a link asked for
};

// The notice's sentence, in the program's own name (`program`, as the user
// knows it), which the shell does not know, in the language of `words`.
std::string text(Kind kind, std::string_view program, const Words& words = {});

// The bar's button, which hands the address to the desktop's browser.
inline constexpr const char* kOpenInBrowser = N_("Open in Browser");

// The new-window link a page's link-click script hands to the opener reaches
// the program as this command; its refusal means the click opened nothing.
inline constexpr std::string_view kOpenUrlCommand = "plugin:opener|open_url";

// How the program learnt that something was left undone.
enum class Source {
  kRefusedCall,       // a page call refused by the policy
  kNewWindowRequest,  // the engine asked for a view for a new window
  kDownload,          // the engine started (and the program cancelled) a download
  // A click on a link that the page let go led to no load: the engine
  // drops a page's navigations past a rate (WebKitGTK 2.54: 200 in 10 s),
  // the user's too.
  kDroppedNavigation,
};

// One such event. `user_gesture` says whether a user's input, and not a
// page's script on its own, led to it; `command` is the refused call's.
struct Event {
  Source source;
  bool user_gesture = false;
  std::string_view command;
};

// The notice an event shows, or nothing: a page's script acting on its own
// never shows one, so a page cannot fill the window with notices.
std::optional<Kind> notice_for(const Event& event);

// Whether "Open in Browser" may hand `address` on: a web address (http: or
// https:) as the URL parser writes it. The control characters and other
// checks of the opener come first, in the caller.
bool opens_in_browser(std::string_view address);

// The host an address shows on the bar, as the URL parser writes it (an
// international name in its ASCII form, which cannot pass for another), or
// "" for an address without one.
std::string shown_host(std::string_view address);

// The user's latest click in the page (by pointer, or a key that activates
// what has the focus) and the link it was on, which a refused call only the
// page's script can tell of must follow closely. Each click admits one
// notice, so a page that repeats a refused call shows at most one per
// user's action; keys typed into a field are no click.
class UserActivation {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough for a click to travel to the page's process and its call
  // back; short enough that a later call of the page's own is not taken
  // for the click's.
  static constexpr std::chrono::milliseconds kWindow{1000};

  // `link` is the address of the link clicked, "" for a click on none.
  void activated(Clock::time_point at, std::string link);
  // The link of a click at most kWindow before `now`, once; nothing when
  // there was no such click.
  std::optional<std::string> take(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
  std::string link_;
};

}  // namespace kv::notice
