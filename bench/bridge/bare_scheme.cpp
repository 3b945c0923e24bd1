// Baseline for the command bridge benchmark: the least a WebKitGTK program
// needs to answer a page's POST fetch() on a custom scheme. One scheme serves
// the benchmark page, a second one answers every POST with the same small
// JSON value, as the program's asset and IPC schemes do. The page's figures
// come back over a script message and are printed as one line of JSON.
//
//   kv_bare_scheme [--no-compositing] PAGE_FILE [FRAGMENT]
//
// --no-compositing gives the web view WebKit's hardware-acceleration policy
// "never", as the program chooses for itself where GL is a software
// rasteriser (Xvfb, the benchmark's display): without it the bare web
// process alone would composite on llvmpipe, and the two hosts would differ
// by more than the bridge.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <string>

namespace {

constexpr char kReply[] = "\"0.1.0\"";

struct Args {
  const char* page_file;
  std::string url;
  bool no_compositing = false;
};

void finish(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body,
            bool marked = false) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // The page's origin is the other scheme: without this header fetch() fails.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (marked) {
    // The answer headers of the program's bridge, for requests shaped like its calls.
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "KV-Response");
    soup_message_headers_append(headers, "KV-Response", "ok");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void serve_page(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* args = static_cast<const Args*>(user_data);
  gchar* text = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(args->page_file, &text, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish(request, 200, "text/html", g_bytes_new_take(text, length));
}

// Reads the whole body, as the program does before it calls a command, and
// answers with the fixed value; a request carrying the bridge's id header is
// answered with the bridge's mark as well.
void serve_ipc(WebKitURISchemeRequest* request, gpointer) {
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) {
    finish(request, 405, "text/plain", g_bytes_new_static("", 0));
    return;
  }
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[65536];
    gsize total = 0;
    gssize n;
    while ((n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
      total += static_cast<gsize>(n);
    }
    g_object_unref(body);
    (void)total;
  }
  SoupMessageHeaders* sent = webkit_uri_scheme_request_get_http_headers(request);
  const bool marked = sent && soup_message_headers_get_one(sent, "KV-Callback");
  finish(request, 200, "application/json", g_bytes_new_static(kReply, sizeof kReply - 1), marked);
}

void on_report(WebKitUserContentManager*, JSCValue* value, gpointer app) {
  char* text = jsc_value_to_string(value);
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  g_application_quit(G_APPLICATION(app));
}

void activate(GtkApplication* app, gpointer user_data) {
  auto* args = static_cast<Args*>(user_data);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bareapp", serve_page, args, nullptr);
  webkit_web_context_register_uri_scheme(context, "bareipc", serve_ipc, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bareapp");
  webkit_security_manager_register_uri_scheme_as_secure(security, "bareipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bareipc");

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  if (args->no_compositing) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, "bench", nullptr);
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_report), app);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, args->url.c_str());
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool no_compositing = argc > 1 && std::string(argv[1]) == "--no-compositing";
  if (no_compositing) first = 2;
  const int rest = argc - first;
  if (rest != 1 && rest != 2) {
    std::fprintf(stderr, "usage: %s [--no-compositing] PAGE_FILE [FRAGMENT]\n", argv[0]);
    return 2;
  }
  Args args{
      argv[first],
      std::string("bareapp://localhost/") + (rest == 2 ? "#" + std::string(argv[first + 1]) : ""),
      no_compositing};
  // Non-unique: a leftover instance on the same bus must never take over a run.
  GtkApplication* app = gtk_application_new("com.kestrovane.BareScheme", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), &args);
  int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
