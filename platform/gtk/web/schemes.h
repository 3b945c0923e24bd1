// Serves the two private URL schemes of the web views (shell/own_origin.h):
// the shell's own origin with the embedded assets, and the IPC scheme.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/own_origin.h"

namespace kv {
struct Assets;
}

namespace kv::gtk {

// Handles one request of the IPC scheme; takes its own reference if it
// answers later.
using IpcHandler = std::function<void(WebKitURISchemeRequest* request)>;

// The schemes of one web context. The context keeps its handlers for its
// own life (the default context's is the process's): requests that reach
// them after this is gone get the answers of a program without assets or
// bridge.
class Schemes {
 public:
  // Registers both schemes with `context`; make one per context.
  explicit Schemes(WebKitWebContext* context);
  ~Schemes();
  Schemes(const Schemes&) = delete;
  Schemes& operator=(const Schemes&) = delete;

  // What the schemes serve from now on: the shell's assets, and the IPC
  // requests handed to `ipc`.
  void serve(const Assets* assets, IpcHandler ipc);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kv::gtk
