#include "shell/builder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "base/panic.h"
#include "shell/bridge/page_scripts.h"
#include "shell/commands/core_plugins.h"

namespace kv {
namespace {

// The page scripts of a web view, in injection order: the shell's bridge,
// then each plugin's in list order, then the context's extra ones.
std::vector<std::string> assemble_page_scripts(const AppCore& core, const std::string& label) {
  std::vector<std::string> scripts = shell_page_scripts(core.bridge.invoke_key(), label, label);
  for (const auto& plugin : core.plugins) {
    for (auto& s : plugin->page_scripts()) scripts.push_back(std::move(s));
  }
  for (const auto& s : core.context.plugin_scripts) scripts.push_back(s);
  return scripts;
}

void notify_plugins(AppHandle& app, const RunEvent& event) {
  for (const auto& plugin : app.plugins()) plugin->on_event(app, event);
}

// The platform's standard menu, titled with the package's name.
menu::Menu default_menu_for(const Context& context) {
  menu::AboutMetadata about;
  about.name = context.package.name;
  about.version = context.package.version.to_string();
  about.copyright = context.config.bundle.copyright;
  if (context.config.bundle.author) about.authors.push_back(*context.config.bundle.author);
  return menu::build_default_menu(about, context.package.name);
}

// Creates the toolkit's run time and installs the menu bar, if any.
Result<void> start_toolkit(Backend& backend, const Context& context,
                           const std::optional<menu::Menu>& menu) {
  AppIdentity identity{context.config.identifier, context.package.name,
                       context.package.version.to_string(), context.config.bundle.copyright};
  if (auto r = backend.create_event_loop(identity); !r) {
    return make_error(ErrorKind::kCreateEventLoop, r.error().message);
  }
  if (menu) {
    if (auto r = backend.set_menu(*menu); !r) {
      return make_error(ErrorKind::kMenu, r.error().message);
    }
  }
  return success();
}

// Completes the plugin list with the shell's own command groups, after the
// program's plugins, and initialises every plugin once, in list order, with
// the settings the configuration stores under its name.
Result<void> initialize_plugins(AppHandle& app, AppCore& core) {
  for (auto& group : make_core_plugins()) register_plugin(core.plugins, std::move(group));
  for (const auto& plugin : core.plugins) {
    const nlohmann::json* config = core.context.config.plugin_config(plugin->name());
    if (auto r = plugin->initialize(app, config); !r) {
      return make_error(ErrorKind::kPluginInitialization, r.error().message,
                        std::string(plugin->name()));
    }
  }
  return success();
}

// Creates every window that the configuration marks for start-up, each with
// the page scripts of the plugin list as it stands. The application cannot
// go on without its window, so a failure ends the process.
void create_start_windows(const std::shared_ptr<AppCore>& core) {
  WebViewSetup setup;
  setup.assets = &core->context.assets;
  setup.default_icon = &core->context.default_icon;
  setup.identifier = core->context.config.identifier;
  setup.bridge_world_scripts = {channel_world_script(core->bridge.invoke_key())};
  setup.allow_navigation = [core](const std::string& url) {
    return std::all_of(core->plugins.begin(), core->plugins.end(),
                       [&](const auto& p) { return p->on_navigation(url); });
  };
  for (const auto& window : core->context.config.windows) {
    if (!window.create) continue;
    setup.page_scripts = assemble_page_scripts(*core, window.label);
    if (auto r = core->backend.create_window(window, setup); !r) {
      panic("Failed to setup app: " + debug_form(r.error()));
    }
    std::lock_guard lock(core->webviews_mutex);
    core->webviews.insert(window.label);
  }
}

// The event loop's own notifications: at the first iteration the windows,
// then the set-up hook (once), then the plugins hear of it; later ones go to
// the plugins in list order.
void wire_run_events(LoopCallbacks& callbacks, const std::shared_ptr<AppCore>& core, AppHandle app,
                     SetupHook setup) {
  auto setup_hook = std::make_shared<SetupHook>(std::move(setup));
  callbacks.ready = [core, app, setup_hook]() mutable {
    create_start_windows(core);
    // Moved out, so that what the hook holds is released once it has run.
    SetupHook hook = std::exchange(*setup_hook, nullptr);
    if (hook) {
      if (auto r = hook(app); !r) panic("Failed to setup app: " + debug_form(r.error()));
    }
    notify_plugins(app, {RunEvent::Kind::kReady, {}});
  };
  callbacks.open_urls = [app](std::vector<std::string> urls) mutable {
    notify_plugins(app, {RunEvent::Kind::kOpenedUrls, std::move(urls)});
  };
  callbacks.reopen = [app]() mutable { notify_plugins(app, {RunEvent::Kind::kReopen, {}}); };
  callbacks.exit = [app]() mutable { notify_plugins(app, {RunEvent::Kind::kExit, {}}); };
}

// What windows and their pages report: lifetime and documents to the event
// bus, page calls to the bridge.
void wire_window_events(LoopCallbacks& callbacks, const std::shared_ptr<AppCore>& core,
                        AppHandle app) {
  callbacks.window_destroyed = [core](const std::string& label) {
    {
      std::lock_guard lock(core->webviews_mutex);
      core->webviews.erase(label);
    }
    core->events.forget_page(label);
  };
  // Closing is up to the page only when it subscribed to close requests.
  callbacks.close_requested = [core](const std::string& label) {
    return core->events.page_listens(label, kCloseRequestedEvent);
  };
  // The page hears file drags as window events only when it listens to them.
  callbacks.drag_events_wanted = [core](const std::string& label) {
    for (const char* event : {window_event::kDragEnter, window_event::kDragOver,
                              window_event::kDragDrop, window_event::kDragLeave}) {
      if (core->events.page_listens(label, event)) return true;
    }
    return false;
  };
  callbacks.ipc_request = [app, core](IpcRequest request, IpcRespond respond) {
    request.labels.document = core->events.document(request.labels.webview);
    handle_ipc_request(app, std::move(request), std::move(respond));
  };
  callbacks.channel_message = [app, core](const std::string& label, std::string text,
                                          std::string sender_url, std::string document_url) {
    handle_channel_message(app, text, {label, label, core->events.document(label)}, sender_url,
                           document_url);
  };
  callbacks.document_committed = [core](const std::string& label) {
    core->events.new_document(label);
  };
  callbacks.window_event = [core](const std::string& label, const std::string& event,
                                  std::string payload) {
    (void)core->events.emit_to(label, event, payload);
  };
}

}  // namespace

void register_plugin(std::vector<std::shared_ptr<Plugin>>& list, std::shared_ptr<Plugin> plugin) {
  std::erase_if(list, [&](const auto& p) { return p->name() == plugin->name(); });
  list.push_back(std::move(plugin));
}

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
  register_plugin(plugins_, std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::menu(menu::Menu menu) {
  menu_ = std::move(menu);
  return *this;
}

Builder& Builder::default_menu(bool on) {
  default_menu_ = on;
  return *this;
}

Result<int> Builder::run(Context context, Backend& backend, int argc, char** argv) {
  auto core = std::make_shared<AppCore>(std::move(context), backend);
  AppHandle app(core);
  core->plugins = plugins_;

  if (!menu_ && default_menu_) menu_ = default_menu_for(core->context);
  if (auto r = start_toolkit(backend, core->context, menu_); !r) return r.error();
  if (auto r = initialize_plugins(app, *core); !r) return r.error();

  LoopCallbacks callbacks;
  wire_run_events(callbacks, core, app, std::move(setup_));
  wire_window_events(callbacks, core, app);
  const int status = backend.run(argc, argv, std::move(callbacks));
  // Subscribers that live for the whole run (the program's own among them)
  // hold handles to the core, which owns the bus: they go with the run.
  core->events.end_run();
  return status;
}

}  // namespace kv
