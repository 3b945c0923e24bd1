/* Prints the accessible name of every object that the application with
 * process id PID shows to assistive technologies (AT-SPI), one per line:
 * what a screen reader would read of its own widgets. An object without a
 * name is read by the objects that label it (its labelled-by relation), as
 * a screen reader does. Objects that other processes provide inside it (the
 * web page) are left out. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GDBusConnection* bus;

static GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                      GVariant* args, const char* type) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, args, G_VARIANT_TYPE(type),
                                     G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
}

/* ATSPI_RELATION_LABELLED_BY */
enum { kLabelledBy = 2 };

/* The object's name, or "" (never NULL); free it with g_free. */
static char* name_of(const char* name, const char* path) {
  GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
  char* text = NULL;
  if (reply) {
    GVariant* value = NULL;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      text = g_strdup(g_variant_get_string(value, NULL));
    }
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  return text ? text : g_strdup("");
}

/* The names of the objects that label this one, joined by spaces. */
static char* label_of(const char* name, const char* path) {
  GString* label = g_string_new("");
  GVariant* relations =
      call(name, path, "org.a11y.atspi.Accessible", "GetRelationSet", NULL, "(a(ua(so)))");
  if (!relations) return g_string_free(label, FALSE);
  GVariantIter* iter = NULL;
  GVariantIter* targets = NULL;
  guint32 type = 0;
  g_variant_get(relations, "(a(ua(so)))", &iter);
  while (g_variant_iter_next(iter, "(ua(so))", &type, &targets)) {
    const char* target_name = NULL;
    const char* target_path = NULL;
    while (g_variant_iter_next(targets, "(&s&o)", &target_name, &target_path)) {
      if (type != kLabelledBy) continue;
      char* text = name_of(target_name, target_path);
      if (*text) g_string_append_printf(label, "%s%s", label->len ? " " : "", text);
      g_free(text);
    }
    g_variant_iter_free(targets);
  }
  g_variant_iter_free(iter);
  g_variant_unref(relations);
  return g_string_free(label, FALSE);
}

static void walk(const char* name, const char* path, int depth) {
  if (depth > 64) return;
  char* text = name_of(name, path);
  if (!*text) {
    g_free(text);
    text = label_of(name, path);
  }
  if (*text) printf("%s\n", text);
  g_free(text);
  GVariant* children =
      call(name, path, "org.a11y.atspi.Accessible", "GetChildren", NULL, "(a(so))");
  if (!children) return;
  GVariantIter* iter = NULL;
  const char* child_name = NULL;
  const char* child_path = NULL;
  g_variant_get(children, "(a(so))", &iter);
  while (g_variant_iter_next(iter, "(&s&o)", &child_name, &child_path)) {
    if (strcmp(child_name, name) == 0) walk(child_name, child_path, depth + 1);
  }
  g_variant_iter_free(iter);
  g_variant_unref(children);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PID\n", argv[0]);
    return 2;
  }
  const guint32 pid = (guint32)strtoul(argv[1], NULL, 10);
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!session) return 1;
  GVariant* address = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", NULL,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
  if (!address) return 1;
  const char* text = NULL;
  g_variant_get(address, "(&s)", &text);
  bus = g_dbus_connection_new_for_address_sync(text,
                                               G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION,
                                               NULL, NULL, NULL);
  if (!bus) return 1;
  GVariant* apps = call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                        "org.a11y.atspi.Accessible", "GetChildren", NULL, "(a(so))");
  if (!apps) return 1;
  GVariantIter* iter = NULL;
  const char* name = NULL;
  const char* path = NULL;
  g_variant_get(apps, "(a(so))", &iter);
  while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
    GVariant* owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
    guint32 owner_pid = 0;
    if (owner) {
      g_variant_get(owner, "(u)", &owner_pid);
      g_variant_unref(owner);
    }
    if (owner_pid == pid) walk(name, path, 0);
  }
  return 0;
}
