// What the shell needs of a platform's windowing layer. The Linux backend
// (platform/gtk) implements it; the portable shell never sees the toolkit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/bridge/bridge.h"
#include "shell/config.h"
#include "shell/window/menu_model.h"
#include "shell/window/window_events.h"
#include "shell/window/window_state.h"

namespace kv {

struct Assets;
struct Icon;

// The window event a backend emits when a close request is left to the page,
// and that the page listens to in order to be asked.
inline constexpr const char* kCloseRequestedEvent = window_event::kCloseRequested;

// The event loop's notifications, as the shell consumes them. All run on the
// main thread.
struct LoopCallbacks {
  std::function<void()> ready;                                   // first iteration
  std::function<void(std::vector<std::string> urls)> open_urls;  // the system opened URLs
  std::function<void()> reopen;                                  // a start without URLs
  std::function<void()> exit;                                    // the loop is ending
  std::function<void(const std::string& label)> window_destroyed;
  // The user asked to close the window; true keeps it open (a page listening
  // to kCloseRequestedEvent decides itself).
  std::function<bool(const std::string& label)> close_requested;
  // Whether the window's page listens to the file drag events
  // (kDragEnter … kDragLeave): then a file drag is the window's, and the page
  // hears it as those events; otherwise it is the page's, as in a browser.
  std::function<bool(const std::string& label)> drag_events_wanted;
  // A window event for pages and subscribers ("kv://resize", …), payload JSON.
  std::function<void(const std::string& label, const std::string& event, std::string payload)>
      window_event;
  // A text that the web view's top-frame bridge sent over the native message
  // channel, with the address of the document that sent it (as the bridge's
  // isolated world saw it) and of the document the web view has committed.
  std::function<void(const std::string& label, std::string text, std::string sender_url,
                     std::string document_url)>
      channel_message;
  // The web view committed a new top-level document (not for same-document
  // navigations).
  std::function<void(const std::string& label)> document_committed;
  // One request of the IPC scheme from a web view.
  std::function<void(IpcRequest request, IpcRespond respond)> ipc_request;
};

// How the application presents itself to the system.
struct AppIdentity {
  std::string identifier;  // reverse-DNS; also the single-instance name
  std::string name;        // the product's name, shown to the user
  std::string version;     // "0.1.0"
  std::optional<std::string> copyright;
};

// What the shell hands a web view when it creates it.
struct WebViewSetup {
  std::vector<std::string> page_scripts;  // in injection order, top frame, document start
  // Run in the isolated script world of the native message channel.
  std::vector<std::string> bridge_world_scripts;
  const Assets* assets = nullptr;      // served under the shell's own origin
  const Icon* default_icon = nullptr;  // for windows without an icon of their own
  std::string identifier;              // names the persistent data folders
  // Asked before each navigation; false refuses it.
  std::function<bool(const std::string& url)> allow_navigation;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Main thread only, as are the entry points up to reveal_items: the thread
  // that creates the backend runs its event loop, and a development build
  // panics when another thread calls them (shell/main_thread.h).
  //
  // Creates the windowing run time and its event loop.
  virtual Result<void> create_event_loop(const AppIdentity& identity) = 0;
  // Makes `menu` the application's menu bar.
  virtual Result<void> set_menu(const menu::Menu& menu) = 0;
  // Runs the event loop until the application ends; returns the exit status.
  virtual int run(int argc, char** argv, LoopCallbacks callbacks) = 0;

  virtual Result<void> create_window(const WindowDefinition& definition,
                                     const WebViewSetup& setup) = 0;
  virtual bool has_webview(const std::string& label) const = 0;
  virtual Result<void> navigate(const std::string& label, const std::string& url) = 0;
  virtual void evaluate_script(const std::string& label, const std::string& script) = 0;
  virtual std::optional<WindowState> window_state(const std::string& label) const = 0;
  virtual void toggle_maximize(const std::string& label) = 0;

  // Shows the items (absolute paths) selected in the file manager. Any thread.
  virtual Result<void> reveal_items(const std::vector<std::string>& paths) = 0;

  // Opens an address or absolute path with the desktop's default handler
  // (started detached; succeeds once started), or with `program`, which is
  // waited for and fails on a non-zero exit status. Checks no scope: callers
  // decide what may be opened. Any thread.
  virtual Result<void> open_address(std::string_view address,
                                    std::optional<std::string_view> program) = 0;

  // A page of the web view `label` named `command` and the policy refused
  // it. The page has its answer already; this is for the user's sake (a
  // notice of a link left unopened), and a backend may ignore it.
  virtual void call_refused(const std::string& label, std::string_view command) {
    (void)label;
    (void)command;
  }

  // Runs `task` on the main thread: at once when called there, else queued.
  virtual void run_on_main(std::function<void()> task) = 0;
};

}  // namespace kv
