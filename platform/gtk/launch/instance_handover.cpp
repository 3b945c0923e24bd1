#include "platform/gtk/launch/instance_handover.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {
namespace {

// What GApplication sends along with a start: the working folder, and the
// desktop's start-up notification token, which the running instance uses to
// take the focus for its window. Like GApplication, the token is handed on
// once and not inherited by anything this process starts.
GVariant* platform_data() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (const auto cwd = GCharPtr::adopt(g_get_current_dir())) {
    g_variant_builder_add(&builder, "{sv}", "cwd", g_variant_new_bytestring(cwd.get()));
  }
  for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    const char* value = std::getenv(name);
    if (!value || !g_utf8_validate(value, -1, nullptr)) continue;
    const char* key = name[0] == 'D' ? "desktop-startup-id" : "activation-token";
    g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value));
    g_unsetenv(name);
  }
  return g_variant_builder_end(&builder);
}

bool means_no_owner(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

std::string application_object_path(const std::string& id) {
  std::string path = "/" + id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

void trace_handover(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const auto text = GCharPtr::adopt(g_strdup_vprintf(format, args));
  va_end(args);
  g_log(kHandoverLogDomain, G_LOG_LEVEL_DEBUG, "[%d] %s", static_cast<int>(getpid()), text.get());
}

const char* handover_name(Handover handed) {
  switch (handed) {
    case Handover::kTaken:
      return "taken";
    case Handover::kNoInstance:
      return "no instance";
    case Handover::kNoAnswer:
      return "no answer";
    case Handover::kNoBus:
      return "no bus";
  }
  return "?";
}

Handover hand_over(GDBusConnection* bus, const std::string& id,
                   const std::vector<std::string>& links, int timeout_ms) {
  GVariant* parameters = nullptr;
  const char* method = nullptr;
  if (links.empty()) {
    method = "Activate";
    parameters = g_variant_new("(@a{sv})", platform_data());
  } else {
    method = "Open";
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& link : links) {
      // The bus carries UTF-8 only; an invalid byte reads as U+FFFD, as the
      // URL parser would read it.
      const auto valid =
          GCharPtr::adopt(g_utf8_make_valid(link.c_str(), static_cast<gssize>(link.size())));
      g_variant_builder_add(&uris, "s", valid.get());
    }
    parameters = g_variant_new("(ass@a{sv})", &uris, "", platform_data());
  }
  GErrorPtr error;
  // No auto-start: with nobody owning the name the bus answers at once, and
  // the caller starts the program itself.
  const auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
      bus, id.c_str(), application_object_path(id).c_str(), "org.gtk.Application", method,
      parameters, G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr,
      error.out()));
  const Handover handed = reply                         ? Handover::kTaken
                          : means_no_owner(error.get()) ? Handover::kNoInstance
                                                        : Handover::kNoAnswer;
  trace_handover("%s of %zu link(s): %s%s%s", method, links.size(), handover_name(handed),
                 error ? ": " : "", error ? error->message : "");
  return handed;
}

Handover hand_over_to_running_instance(const std::string& id,
                                       const std::vector<std::string>& links) {
  // The process's shared connection: a second call costs no new connection.
  const auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return Handover::kNoBus;
  return hand_over(bus.get(), id, links);
}

}  // namespace kv::gtk
