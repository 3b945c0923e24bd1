/* The desktop's Settings portal, as far as the light or dark preference
 * goes: owns org.freedesktop.portal.Desktop on the session bus and answers
 * ReadOne and Read for org.freedesktop.appearance color-scheme, first with
 * SCHEME. With "hold" it keeps every read unanswered until the line
 * "answer" comes on standard input (a slow portal). Each other line (a
 * number) becomes the new value, announced with SettingChanged. With
 * "no-settings" it owns the name but offers no Settings interface (a desktop
 * without one), and the line "count" prints "reads N": the calls to that
 * interface so far. Prints "owned" once the name is its own, and a line for
 * each line it acted on. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GDBusConnection* bus;
static guint32 scheme;
static gboolean holding;
static GPtrArray* held;
static gint settings_calls;

static const char xml[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

/* What the portal offers in "no-settings" mode: another of its interfaces. */
static const char other_xml[] =
    "<node><interface name='org.freedesktop.portal.OpenURI'>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

/* Counts calls to the Settings interface, answered or not; runs on GDBus's
 * worker thread. */
static GDBusMessage* count_calls(GDBusConnection* connection, GDBusMessage* message,
                                 gboolean incoming, gpointer data) {
  (void)connection, (void)data;
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.portal.Settings") == 0) {
    g_atomic_int_inc(&settings_calls);
  }
  return message;
}

static void answer(gpointer data, gpointer unused) {
  (void)unused;
  GDBusMethodInvocation* invocation = data;
  const char* ns = NULL;
  const char* key = NULL;
  g_variant_get(g_dbus_method_invocation_get_parameters(invocation), "(&s&s)", &ns, &key);
  if (strcmp(ns, "org.freedesktop.appearance") != 0 || strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
  } else if (strcmp(g_dbus_method_invocation_get_method_name(invocation), "Read") == 0) {
    /* Read wraps the value in one more variant. */
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
  } else {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(v)", g_variant_new_uint32(scheme)));
  }
}

static void on_call(GDBusConnection* connection, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)method, (void)parameters,
      (void)data;
  if (holding) {
    g_ptr_array_add(held, invocation);
  } else {
    answer(invocation, NULL);
  }
}

static GVariant* on_get(GDBusConnection* connection, const char* sender, const char* path,
                        const char* interface, const char* property, GError** error,
                        gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)property, (void)error,
      (void)data;
  return g_variant_new_uint32(2);
}

static gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition, (void)data;
  char* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) exit(0);
  if (g_str_has_prefix(line, "count")) {
    g_free(line);
    printf("reads %d\n", g_atomic_int_get(&settings_calls));
    fflush(stdout);
    return TRUE;
  }
  if (g_str_has_prefix(line, "answer")) {
    g_free(line);
    holding = FALSE;
    g_ptr_array_foreach(held, answer, NULL);
    g_ptr_array_set_size(held, 0);
    printf("answered\n");
    fflush(stdout);
    return TRUE;
  }
  scheme = (guint32)strtoul(line, NULL, 10);
  g_free(line);
  g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.Settings", "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                              g_variant_new_uint32(scheme)),
                                NULL);
  g_dbus_connection_flush_sync(bus, NULL, NULL);
  printf("changed %u\n", scheme);
  fflush(stdout);
  return TRUE;
}

int main(int argc, char** argv) {
  const char* mode = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 ||
      (argc == 3 && strcmp(mode, "hold") != 0 && strcmp(mode, "no-settings") != 0)) {
    fprintf(stderr, "usage: %s SCHEME [hold|no-settings]\n", argv[0]);
    return 2;
  }
  scheme = (guint32)strtoul(argv[1], NULL, 10);
  holding = strcmp(mode, "hold") == 0;
  const gboolean no_settings = strcmp(mode, "no-settings") == 0;
  held = g_ptr_array_new();
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!bus) return 1;
  g_dbus_connection_add_filter(bus, count_calls, NULL, NULL);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(no_settings ? other_xml : xml, NULL);
  static const GDBusInterfaceVTable vtable = {on_call, on_get, NULL, {0}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                    &vtable, NULL, NULL, NULL);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, NULL, NULL);
  guint32 result = 0;
  if (reply) g_variant_get(reply, "(u)", &result);
  if (result != 1) return 1;
  g_io_add_watch(g_io_channel_unix_new(0), G_IO_IN | G_IO_HUP, on_line, NULL);
  printf("owned\n");
  fflush(stdout);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
