// Baseline for the start-up and memory benchmark: the least a WebKitGTK
// program needs to show one page in a window of the program's size. The
// program's own cost is measured against this, so it stays minimal on purpose.
//
//   kv_bare_window DATA_FOLDER URL
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace {

struct Args {
  const char* data_folder;
  const char* url;
};

void activate(GtkApplication* app, gpointer user_data) {
  const auto* args = static_cast<const Args*>(user_data);
  char* data_dir = g_build_filename(args->data_folder, "data", nullptr);
  char* cache_dir = g_build_filename(args->data_folder, "cache", nullptr);
  WebKitNetworkSession* session = webkit_network_session_new(data_dir, cache_dir);
  g_free(data_dir);
  g_free(cache_dir);

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_title(GTK_WINDOW(window), "Bare window");
  auto* view = static_cast<GtkWidget*>(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
  g_object_unref(session);  // the web view holds its own reference
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), args->url);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_FOLDER URL\n", argv[0]);
    return 2;
  }
  Args args{argv[1], argv[2]};
  // Non-unique: a leftover instance on the same bus must never take over a run.
  GtkApplication* app = gtk_application_new("com.kestrovane.BareWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), &args);
  // Only argv[0]: the folder and URL are ours, not files for GApplication to open.
  int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
