#include "platform/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/candidate_link.h"
#include "base/panic.h"
#include "platform/gtk/desktop/desktop_services.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/graphics_probe.h"
#include "platform/gtk/launch/instance_handover.h"
#include "platform/gtk/launch/process_launch.h"
#include "platform/gtk/quiet_log.h"
#include "platform/gtk/signals.h"
#include "platform/gtk/translation.h"
#include "platform/gtk/web/ipc_request.h"
#include "platform/gtk/web/network_session.h"
#include "platform/gtk/web/page_lifecycle.h"
#include "platform/gtk/web/schemes.h"
#include "platform/gtk/window/menu_bar.h"
#include "platform/gtk/window/web_view_window.h"
#include "platform/gtk/window/window_queries.h"
#include "shell/main_thread.h"

namespace kv::gtk {
namespace {

// The keys of windows when the program has no menu.
const KeyBindings kNoShortcuts;

// WebKit writes local storage about a second after the page does; the loop
// keeps running this long after the last web view is gone so that it lands.
constexpr guint kSettleMs = 1200;

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(FileHeaders headers) : file_headers_(std::move(headers)) {}
  ~GtkBackend() override {
    windows_.clear();
    retired_.clear();
    menu_bar_.reset();
    desktop_.reset();
  }

  Result<void> create_event_loop(const AppIdentity& identity) override {
    on_main("create_event_loop");
    install_quiet_log();
    if (!g_application_id_is_valid(identity.identifier.c_str())) {
      return make_error("invalid application identifier " + identity.identifier);
    }
    identity_ = identity;
    g_set_application_name(identity.name.c_str());
    // Before GTK starts, which sets the locale the catalogues are read by.
    bind_translations();
    return create_application(G_APPLICATION_HANDLES_OPEN);
  }

  Result<void> set_menu(const menu::Menu& menu) override {
    on_main("set_menu");
    menu_ = menu;
    return success();
  }

  int run(int argc, char** argv, LoopCallbacks callbacks) override {
    on_main("run");
    callbacks_ = std::move(callbacks);
    // No options: GLib would print its help for --help and end the program
    // with status 1 on an unknown option. Only the arguments that can be
    // links are passed on, after "--", so that GLib reads none as an option.
    const std::vector<std::string> links = candidate_links(argc, argv);
    if (auto handed = hand_over_if_running(links)) return *handed;
    require_display();
    std::vector<char*> args{argc > 0 ? argv[0] : const_cast<char*>("kestrovane")};
    if (!links.empty()) args.push_back(const_cast<char*>("--"));
    for (const auto& link : links) args.push_back(const_cast<char*>(link.c_str()));
    args.push_back(nullptr);
    const int status = g_application_run(G_APPLICATION(app_.get()),
                                         static_cast<int>(args.size()) - 1, args.data());
    windows_.clear();
    retired_.clear();
    menu_bar_.reset();
    if (created_window_) settle();
    desktop_.reset();
    return status;
  }

  Result<void> create_window(const WindowDefinition& definition,
                             const WebViewSetup& setup) override {
    on_main("create_window");
    if (windows_.contains(definition.label)) {
      return make_error("a window labelled " + definition.label + " already exists");
    }
    if (!desktop_) return make_error("the application has not started");
    desktop_->schemes().serve(setup.assets,
                              [this](WebKitURISchemeRequest* request) { handle_ipc(request); });
    const std::string label = definition.label;
    WindowHooks hooks;
    hooks.destroyed = [this, label] {
      retire_window(label);
      if (callbacks_.window_destroyed) callbacks_.window_destroyed(label);
    };
    hooks.close_requested = [this, label] {
      return callbacks_.close_requested && callbacks_.close_requested(label);
    };
    hooks.drag_events_wanted = [this, label] {
      return callbacks_.drag_events_wanted && callbacks_.drag_events_wanted(label);
    };
    hooks.event = [this, label](const std::string& event, std::string payload) {
      if (callbacks_.window_event) callbacks_.window_event(label, event, std::move(payload));
    };
    hooks.channel_message = [this, label](std::string text, std::string sender_url,
                                          std::string document_url) {
      if (callbacks_.channel_message) {
        callbacks_.channel_message(label, std::move(text), std::move(sender_url),
                                   std::move(document_url));
      }
    };
    auto window = WebViewWindow::create(app_.get(), definition, setup, std::move(hooks), *desktop_,
                                        menu_bar_ ? menu_bar_->shortcuts() : kNoShortcuts);
    if (!window) return window.error();
    // The bridge's pending answers go only to the document that asked; the
    // first commit comes from the main loop, after this.
    window.value()->page().observe([this, label](PageEvent event, const PageState&) {
      if (event == PageEvent::kCommitted && callbacks_.document_committed) {
        callbacks_.document_committed(label);
      }
    });
    windows_.emplace(label, std::move(window).value());
    created_window_ = true;
    return success();
  }

  bool has_webview(const std::string& label) const override {
    on_main("has_webview");
    return windows_.contains(label);
  }

  Result<void> navigate(const std::string& label, const std::string& url) override {
    on_main("navigate");
    auto it = windows_.find(label);
    if (it == windows_.end()) return make_error("webview not found: " + label);
    return it->second->navigate(url);
  }

  void evaluate_script(const std::string& label, const std::string& script) override {
    on_main("evaluate_script");
    auto it = windows_.find(label);
    if (it != windows_.end()) it->second->evaluate(script);
  }

  std::optional<WindowState> window_state(const std::string& label) const override {
    on_main("window_state");
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return read_window_state(it->second->window(), it->second->webview());
  }

  void toggle_maximize(const std::string& label) override {
    on_main("toggle_maximize");
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    GtkWindow* window = it->second->window();
    if (!gtk_window_get_resizable(window)) return;
    toggle_maximized(window);
  }

  Result<void> reveal_items(const std::vector<std::string>& paths) override {
    return show_items_in_file_manager(workers_bus_.connection(), paths);
  }

  Result<void> open_address(std::string_view address,
                            std::optional<std::string_view> program) override {
    return open_with_default_handler(address, program);
  }

  void call_refused(const std::string& label, std::string_view command) override {
    auto it = windows_.find(label);
    if (it != windows_.end()) it->second->call_refused(command);
  }

  void run_on_main(std::function<void()> task) override {
    // GLib owns the task from here and deletes it after its one run.
    auto* heap = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

 private:
  Result<void> create_application(GApplicationFlags flags) {
    app_ =
        GObjectPtr<GtkApplication>::adopt(gtk_application_new(identity_.identifier.c_str(), flags));
    if (!app_) return make_error("unable to create the application");
    // Others may hold the application longer than this backend lives.
    app_signals_.clear();
    app_signals_.push_back(connect(app_.get(), signal::kStartup, &on_startup, this));
    app_signals_.push_back(connect(app_.get(), signal::kActivate, &on_activate, this));
    app_signals_.push_back(connect(app_.get(), signal::kOpen, &on_open, this));
    app_signals_.push_back(connect(app_.get(), signal::kShutdown, &on_shutdown, this));
    return success();
  }

  // GTK ends the process with status 1 and a log line that nobody sees when
  // it cannot open a display; a start that cannot show its window is a
  // start-up failure like any other. Links are handed over before this, so a
  // second start without a display still passes them on.
  static void require_display() {
    if (!gtk_init_check()) panic("unable to open a display for the window");
  }

  // When another instance owns the application's name, hands the links to it
  // and waits for its answer: the exit status then, or nothing when this
  // process is to run the window. The hand-over is tried before GApplication
  // registers, which would wait on an instance that does not answer and then
  // send the links without waiting. An owner that does not take them leaves
  // this process to run on its own with them, so that they are not lost.
  std::optional<int> hand_over_if_running(const std::vector<std::string>& links) {
    Handover handed = hand_over_to_running_instance(identity_.identifier, links);
    if (handed == Handover::kNoBus) return std::nullopt;  // nobody to hand over to
    if (handed == Handover::kNoInstance) {
      require_display();  // registering starts GTK
      GApplication* app = G_APPLICATION(app_.get());
      if (g_application_register(app, nullptr, nullptr) && !g_application_get_is_remote(app)) {
        trace_handover("registered: this start runs the window");
        return std::nullopt;
      }
      // Another start took the name in the meantime.
      trace_handover("another start registered first");
      handed = hand_over_to_running_instance(identity_.identifier, links);
    }
    if (handed == Handover::kTaken) return 0;
    trace_handover("the owner did not take the links: this start runs a window of its own");
    if (!create_application(static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                           G_APPLICATION_NON_UNIQUE))) {
      return kPanicExitStatus;
    }
    return std::nullopt;
  }

  static void on_startup(GApplication* app, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    release_probe_display();  // GTK holds its own connection now
    self->desktop_ = std::make_unique<DesktopServices>(
        GTK_APPLICATION(app), self->identity_.identifier, self->file_headers_);
    self->desktop_->on_answer_changed_from_menu([self] { self->restart_service_pages(); });
    self->desktop_->on_download_cancelled(
        [self](WebKitDownload* download) { self->download_cancelled(download); });
    self->workers_bus_ = self->desktop_->bus();
    self->desktop_->follow_color_scheme();
    if (self->menu_) {
      self->menu_bar_ = std::make_unique<ApplicationMenu>(
          GTK_APPLICATION(app), *self->menu_, self->desktop_->spelling_menu(), self->identity_);
    }
  }

  // A start without URLs. The first one sets the application up; later ones
  // (a second start handing over) show, raise and create nothing.
  static void on_activate(GApplication*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    const bool first = self->ensure_ready();
    trace_handover("activate (%s)", first ? "the window is made now" : "the window exists");
    if (first) return;
    if (self->callbacks_.reopen) self->callbacks_.reopen();
  }

  // A start with URLs (at launch GIO emits this instead of "activate"): the
  // application is set up first so that the URLs reach its subscribers.
  static void on_open(GApplication*, GFile** files, gint n_files, const gchar*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    std::vector<std::string> urls;
    for (gint i = 0; i < n_files; ++i) {
      const auto uri = GCharPtr::adopt(g_file_get_uri(files[i]));
      if (uri) urls.emplace_back(uri.get());
    }
    const bool first = self->ensure_ready();
    trace_handover("open %d link(s) (%s)", n_files,
                   first ? "the window is made now" : "the window exists");
    if (self->callbacks_.open_urls) self->callbacks_.open_urls(std::move(urls));
  }

  static void on_shutdown(GApplication*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    if (self->callbacks_.exit) self->callbacks_.exit();
  }

  // The window in the list that shows `view`, if any.
  WebViewWindow* window_showing(WebKitWebView* view) const {
    for (const auto& [label, window] : windows_) {
      if (view && window->webview() == view) return window.get();
    }
    return nullptr;
  }

  void download_cancelled(WebKitDownload* download) {
    if (WebViewWindow* window = window_showing(webkit_download_get_web_view(download))) {
      window->download_cancelled(download);
    }
  }

  void handle_ipc(WebKitURISchemeRequest* request) {
    const WebViewWindow* owner = window_showing(webkit_uri_scheme_request_get_web_view(request));
    if (!owner || !callbacks_.ipc_request) {
      const auto error = GErrorPtr::adopt(
          g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such web view"));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    auto keep = GObjectPtr<WebKitURISchemeRequest>::retain(request);
    callbacks_.ipc_request(
        to_ipc_request(request, {owner->label(), owner->label()}),
        [keep](IpcResponse response) { finish_ipc_request(keep.get(), response); });
  }

  // A window whose toolkit window is gone leaves the list at once (its label
  // may be used again), but the object lives until the main loop is idle:
  // the call comes from the object's own "destroy" handler, which must not
  // return into a deleted object.
  void retire_window(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    retired_.push_back(std::move(it->second));
    windows_.erase(it);
    if (!retired_cleanup_.pending()) {
      retired_cleanup_.start_idle(
          [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkBackend*>(data);
            self->retired_cleanup_.fired();
            self->retired_.clear();
            return G_SOURCE_REMOVE;
          },
          this);
    }
  }

  // The engine hands stored notification answers only to new web
  // processes: pages of the service start again in one, so that a changed
  // answer applies at once.
  void restart_service_pages() {
    for (const auto& [label, window] : windows_) {
      // The error page of a failed service load counts too: its retry
      // loads the service in the same web process.
      if (!desktop_->shows_service(window->page().shown_origin())) continue;
      webkit_web_view_terminate_web_process(window->webview());
      webkit_web_view_reload(window->webview());
    }
  }

  // Returns true when this call did the set-up.
  bool ensure_ready() {
    if (ready_) return false;
    ready_ = true;
    if (callbacks_.ready) callbacks_.ready();
    return true;
  }

  // Lets WebKit finish writing what the pages stored once every web view and
  // the session are gone.
  void settle() {
    if (desktop_) desktop_->release_network_session();
    const auto loop = GMainLoopPtr::adopt(g_main_loop_new(nullptr, FALSE));
    // The source ends the loop, so it cannot outlive it.
    g_timeout_add(
        kSettleMs,
        [](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop.get());
    g_main_loop_run(loop.get());
  }

  // The entry points' "main thread only", checked in development builds.
  void on_main([[maybe_unused]] const char* entry) const {
#ifdef KV_DEVELOPMENT_BUILD
    main_thread_.require(entry);
#endif
  }

  MainThreadCheck main_thread_;  // the thread that made the backend runs its loop
  AppIdentity identity_;
  FileHeaders file_headers_;
  GObjectPtr<GtkApplication> app_;
  std::vector<SignalConnection> app_signals_;
  LoopCallbacks callbacks_;
  std::optional<menu::Menu> menu_;
  // The menu bar's model, the application's actions and the menu's keys,
  // which every window dispatches; made at start-up when there is a menu.
  std::unique_ptr<ApplicationMenu> menu_bar_;
  // What the windows share with the desktop; made at the application's
  // start-up, gone after the last window.
  std::unique_ptr<DesktopServices> desktop_;
  // The desktop's one bus, for the page commands' workers, which may call
  // in until the backend ends: the desktop's owner goes when the loop ends.
  // Set at start-up, before any page exists, and not changed after.
  SessionBus workers_bus_{nullptr};
  std::map<std::string, std::unique_ptr<WebViewWindow>> windows_;
  std::vector<std::unique_ptr<WebViewWindow>> retired_;  // destroyed, deleted when idle
  SourceId retired_cleanup_;
  bool ready_ = false;
  bool created_window_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_gtk_backend(FileHeaders headers) {
  // While the process has one thread, and long before GTK starts.
  choose_and_apply_rendering();
  return std::make_unique<GtkBackend>(std::move(headers));
}

}  // namespace kv::gtk
